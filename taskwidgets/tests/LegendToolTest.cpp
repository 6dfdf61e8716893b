// The legend tool over a real legend of a task container: the form follows
// the legend, user edits write into it, and showing writes nothing.

#include <LumerisWidgets/LegendTool.h>
#include <LumerisWidgets/PopupToolContainer.h>

#include "WidgetsTestSupport.h"

#include <TaskCore/LegendModel.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTranslator>
#include <QWheelEvent>

#include <qzGlView/qzComboBox.h>

namespace {

using kv::client::LegendModel;

// A font this machine has installed.
const QString kInstalledFamily = QStringLiteral("DejaVu Sans");

/// The colour dialog answers the colour the test sets; an invalid colour
/// stands for a cancelled dialog, which answers the initial colour.
class TestLegendTool : public kv::client::LegendTool {
public:
  using LegendTool::LegendTool;
  QColor mAnswer;
  // Counts the calls, so a test can tell that no dialog was asked for at all.
  int mDialogs = 0;

protected:
  QColor chooseColor(const QColor& initial) override {
    ++mDialogs;
    return mAnswer.isValid() ? mAnswer : initial;
  }
};

// Gives each test a legend with all three items switched on and a tool that isn't bound to it yet;
// a test calls bind() when it wants the form filled.
class LegendToolTest : public widgettest::SessionFixture {
protected:
  void SetUp() override {
    makeTask(0);
    mContext.mActiveTaskId = taskId();
    mLegend = contenttest::Add(*mContainer, new LegendModel());
    // The three flags together make 7. Without LEGEND_COLOR the value is 3, which the display test
    // relies on.
    mLegend->setLegendConfiguration(LegendModel::LEGEND_TITLE | LegendModel::LEGEND_DESCRIPTION |
                                    LegendModel::LEGEND_COLOR);
    LegendModel::Parameters title;
    title.fontFamily = kInstalledFamily;
    title.fontSize = 30;
    title.fontColor = QColor(10, 20, 30, 255);
    title.anchors = LegendModel::ANCHOR_TOP | LegendModel::ANCHOR_LEFT;
    mLegend->setParameters(LegendModel::LEGEND_TITLE, title);
    // The colour item differs from the title only in its size, 12 against 30, so the size field
    // tells which of the two the form is showing.
    LegendModel::Parameters colors = title;
    colors.fontSize = 12;
    mLegend->setParameters(LegendModel::LEGEND_COLOR, colors);
    mTool = std::make_unique<TestLegendTool>(&mServices, "legend", "Legend");
  }

  template <class T> T* child(const char* name) {
    return mTool->findChild<T*>(QString::fromLatin1(name));
  }
  // Index 0 is the title, 1 the description and 2 the colour item.
  void chooseItem(int index) { child<qz::qzComboBox>("itemCombobox")->setCurrentIndex(index); }
  // Emits the signal the tool listens to. The active task id was set in SetUp, so the legend's
  // content id is all that is passed here.
  void bind() { emit mContext.activeLegendIdChanged(mLegend->getContentId()); }

  LegendModel* mLegend = nullptr;
  std::unique_ptr<TestLegendTool> mTool;
};

// A translation that renames every text it is asked for.
class RenamingTranslator : public QTranslator {
public:
  // A QTranslator with nothing loaded reports itself empty, and installTranslator() returns false
  // for an empty one.
  bool isEmpty() const override { return false; }
  QString translate(const char*, const char* source, const char*, int) const override {
    return QStringLiteral("renamed ") + QString::fromUtf8(source);
  }
};

// Style-sheet classes are selectors, not texts: a translation renames the
// labels and leaves every class as the style sheets name it.
TEST_F(LegendToolTest, StyleClassesAreNotTranslated) {
  RenamingTranslator translator;
  ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
  // The fixture's own tool was built before the translator was installed, so a new one is needed.
  // Both widgets are built while the translator is active, and it is removed before the checks so
  // that it can't affect other tests.
  TestLegendTool tool(&mServices, "legend", "Legend");
  kv::client::PopupToolContainer popup;
  QCoreApplication::removeTranslator(&translator);
  int classes = 0;
  bool labelTranslated = false;
  for (QWidget* root : {static_cast<QWidget*>(&tool), static_cast<QWidget*>(&popup)}) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren() leaves out the root itself, which may carry a class too.
    widgets.append(root);
    for (const QWidget* widget : widgets) {
      // The property may hold one string or a list; toStringList() turns a single string into a
      // list of one and an unset property into an empty list.
      for (const QString& name : widget->property("class").toStringList()) {
        ++classes;
        EXPECT_FALSE(name.startsWith("renamed")) << widget->objectName().toStdString() << " " << name.toStdString();
      }
      if (const auto* label = qobject_cast<const QLabel*>(widget))
        labelTranslated = labelTranslated || label->text().startsWith("renamed");
    }
  }
  // These two checks keep the loop from passing for nothing: classes must have been found, and at
  // least one renamed label shows that the translator was in use during construction.
  EXPECT_GE(classes, 8);
  EXPECT_TRUE(labelTranslated);
}

TEST_F(LegendToolTest, ShowsTheItemAndGreysTheCommentsRows) {
  bind();
  EXPECT_EQ(child<QFontComboBox>("fontComboBox")->currentFont().family(), kInstalledFamily);
  EXPECT_EQ(child<QSpinBox>("fontSizeSpin")->value(), 30);
  EXPECT_EQ(child<QPushButton>("textColorButton")->styleSheet(),
            QStringLiteral("background-color: rgba(10,20,30,255);"));
  EXPECT_TRUE(child<QPushButton>("topLeftAnchorButton")->isChecked());

  // The description has no font, colour or position to edit, so those rows are disabled while its
  // display switch stays usable.
  chooseItem(1);
  const char* rows[] = {"fontFamilyFrame", "fontSizeFrame", "fontColorFrame", "backgroundFrame",
                        "positionFrame"};
  for (const char* row : rows) EXPECT_FALSE(child<QWidget>(row)->isEnabled()) << row;
  EXPECT_TRUE(child<QCheckBox>("displayCheckBox")->isEnabled());
  // Both colour buttons fall back to a translucent white in place of the title's colours.
  for (const char* button : {"textColorButton", "backgroundButton"})
    EXPECT_EQ(child<QPushButton>(button)->styleSheet(),
              QStringLiteral("background-color: rgba(255,255,255,64);"));

  chooseItem(2);
  for (const char* row : rows) EXPECT_TRUE(child<QWidget>(row)->isEnabled()) << row;
  EXPECT_EQ(child<QSpinBox>("fontSizeSpin")->value(), 12);
}

TEST_F(LegendToolTest, DisplaySwitchClearsOnlyTheCurrentItemsFlag) {
  bind();
  chooseItem(2);
  child<QCheckBox>("displayCheckBox")->setChecked(false);
  // Only the flag of the item at index 2 goes: 7 becomes 3, and checking the box again restores 7.
  EXPECT_EQ(int(mLegend->getLegendConfiguration()), 3);
  child<QCheckBox>("displayCheckBox")->setChecked(true);
  EXPECT_EQ(int(mLegend->getLegendConfiguration()), 7);
}

TEST_F(LegendToolTest, AnchorAndColourEditsWriteTheCurrentItem) {
  bind();
  // The title starts at top left, so the click has to replace that anchor, not add to it.
  child<QPushButton>("bottomLeftAnchorButton")->click();
  EXPECT_EQ(mLegend->getParameters(LegendModel::LEGEND_TITLE).anchors, 20);
  // Counts over all anchor buttons, found by their style class, to show that the top left one was
  // released.
  int checked = 0;
  for (QPushButton* button : mTool->findChildren<QPushButton*>())
    if (button->property("class").toString() == QStringLiteral("anchorButton") &&
        button->isChecked())
      ++checked;
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(child<QPushButton>("bottomLeftAnchorButton")->isChecked());

  mTool->mAnswer = QColor(200, 100, 50);
  child<QPushButton>("backgroundButton")->click();
  EXPECT_EQ(mLegend->getParameters(LegendModel::LEGEND_TITLE).backgroundColor,
            QColor(200, 100, 50));

  // A cancelled dialog writes the parameters unchanged.
  const LegendModel::Parameters before = mLegend->getParameters(LegendModel::LEGEND_TITLE);
  // An invalid answer makes chooseColor return the initial colour. The spy is created after the
  // earlier edits, so it counts this click alone.
  mTool->mAnswer = QColor();
  QSignalSpy written(mLegend, &LegendModel::parametersChanged);
  child<QPushButton>("textColorButton")->click();
  EXPECT_EQ(written.count(), 1);
  EXPECT_TRUE(mLegend->getParameters(LegendModel::LEGEND_TITLE) == before);

  child<QSpinBox>("fontSizeSpin")->setValue(40);
  EXPECT_EQ(mLegend->getParameters(LegendModel::LEGEND_TITLE).fontSize, 40);
}

TEST_F(LegendToolTest, ShowingALegendItCannotShowExactlyWritesNothing) {
  // The form can't reproduce this family and size, so filling it leaves the widgets with other
  // values. Their change signals must not carry those values back into the legend.
  LegendModel::Parameters odd = mLegend->getParameters(LegendModel::LEGEND_TITLE);
  odd.fontFamily = QStringLiteral("No Such Family Installed");
  odd.fontSize = 300;
  mLegend->setParameters(LegendModel::LEGEND_TITLE, odd);
  // The spies are in place before bind(), so a write during the first fill would be counted as
  // well as one caused by switching items.
  QSignalSpy modified(mLegend, &kv::asset::Content::contentModified);
  QSignalSpy written(mLegend, &LegendModel::parametersChanged);
  bind();
  chooseItem(2);
  // Going away and back fills the form from the odd title a second time.
  chooseItem(0);
  EXPECT_EQ(modified.count(), 0);
  EXPECT_EQ(written.count(), 0);
  EXPECT_TRUE(mLegend->getParameters(LegendModel::LEGEND_TITLE) == odd);
}

// An id that matches no legend leaves the last values on display, here size 30, but cuts the form
// off from the legend it showed before.
TEST_F(LegendToolTest, UnknownLegendLeavesTheFormAndEditsDoNothing) {
  bind();
  mContext.mActiveTaskId = taskId();
  emit mContext.activeLegendIdChanged(QByteArrayLiteral("no-such-legend"));
  EXPECT_EQ(child<QSpinBox>("fontSizeSpin")->value(), 30);
  QSignalSpy written(mLegend, &LegendModel::parametersChanged);
  child<QPushButton>("bottomAnchorButton")->click();
  child<QCheckBox>("displayCheckBox")->setChecked(false);
  child<QPushButton>("textColorButton")->click();
  EXPECT_EQ(written.count(), 0);
  // The colour button has to give up before asking for a colour, not merely drop the answer.
  EXPECT_EQ(mTool->mDialogs, 0);
  EXPECT_EQ(int(mLegend->getLegendConfiguration()), 7);
}

TEST_F(LegendToolTest, WheelNeverChangesTheSize) {
  bind();
  auto* spin = child<QSpinBox>("fontSizeSpin");
  // An angle delta of 120 is one wheel notch, which would take a plain QSpinBox from 30 to 31.
  QWheelEvent wheel(QPointF(5, 5), spin->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent() delivers at once, so the value can be checked on the next line without running an
  // event loop.
  QApplication::sendEvent(spin, &wheel);
  EXPECT_EQ(spin->value(), 30);
  EXPECT_EQ(mLegend->getParameters(LegendModel::LEGEND_TITLE).fontSize, 30);
}

} // namespace
