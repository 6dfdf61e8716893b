#include <KalControlCenter/KalSettingsPanel.h>
#include <KalControlCenter/kalSpinBox.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace {

// The base with nothing to edit.
class EmptyPage : public kal::KalSettingsPanel {
public:
  using kal::KalSettingsPanel::KalSettingsPanel;
  void initializePanelWidgets() override {}
  bool hasModifications() override { return false; }
  bool applySettings() override { return false; }
  bool hasNonDefaultValues() override { return false; }
  void resetToDefaults() override {}
  bool cancelModifications() override { return false; }
};

// A page taller than its scroll area, with one box of each kind at the top.
struct ScrollPage {
  ScrollPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    box = new kal::kalSpinBox;
    box->setRange(0, 100);
    box->setValue(50);
    doubleBox = new kal::kalDoubleSpinBox;
    doubleBox->setRange(0.0, 10.0);
    doubleBox->setValue(5.0);
    other = new QLineEdit;
    layout->addWidget(other);
    layout->addWidget(box);
    layout->addWidget(doubleBox);
    layout->addSpacing(3000);
    area.setWidget(page);
    area.resize(200, 150);
    area.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
    // The window gives focus to its first box when shown: park it elsewhere.
    other->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }

  // One wheel notch down over the widget's centre, delivered where a real
  // one would be: to the widget under the pointer, then up the parents.
  void wheel(QWidget* widget) {
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QWidget* target = widget->childAt(local.toPoint()) ? widget->childAt(local.toPoint()) : widget;
    const QPointF targetLocal = target->mapFrom(widget, local.toPoint());
    QWheelEvent event(targetLocal, target->mapToGlobal(targetLocal.toPoint()), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only events from the window system travel up the parents (sendEvent
    // would mark it synthetic again).
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
  }

  QScrollArea area;
  QLineEdit* other;
  kal::kalSpinBox* box;
  kal::kalDoubleSpinBox* doubleBox;
};

TEST(KalControlCenterSpinBox, TheWheelScrollsThePageUntilTheBoxHasFocus) {
  ScrollPage page;
  QScrollBar* bar = page.area.verticalScrollBar();
  EXPECT_EQ(page.box->focusPolicy(), Qt::StrongFocus);
  ASSERT_EQ(bar->value(), 0);

  page.wheel(page.box);
  EXPECT_EQ(page.box->value(), 50);
  EXPECT_GT(bar->value(), 0);
  page.wheel(page.doubleBox);
  EXPECT_DOUBLE_EQ(page.doubleBox->value(), 5.0);

  bar->setValue(0);
  page.box->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(page.box->hasFocus());
  EXPECT_EQ(page.box->focusPolicy(), Qt::WheelFocus);
  page.wheel(page.box);
  EXPECT_EQ(page.box->value(), 49);
  EXPECT_EQ(bar->value(), 0);

  page.doubleBox->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(page.box->focusPolicy(), Qt::StrongFocus);
  page.wheel(page.box);
  EXPECT_EQ(page.box->value(), 49);
  EXPECT_GT(bar->value(), 0);
}

TEST(KalControlCenterSpinBox, MouseMovesDoNotReachAnUnfocusedBox) {
  ScrollPage page;
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(page.box->eventFilter(page.box, &move));
  EXPECT_FALSE(move.isAccepted());
  page.box->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  QMouseEvent again(QEvent::MouseMove, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(page.box->eventFilter(page.box, &again));
  EXPECT_TRUE(again.isAccepted());
  // Other events pass untouched.
  QEvent other(QEvent::ToolTip);
  EXPECT_FALSE(page.box->eventFilter(page.box, &other));
}

TEST(KalControlCenterPanel, NameCategoryAndSelector) {
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat);
  QWidget dialog;
  EmptyPage first(nullptr, settings, &dialog);
  EmptyPage second(nullptr, settings, &dialog);
  EXPECT_EQ(first.getPanelCategory(), kal::KalSettingsPanel::PanelCategoryOther);
  ASSERT_NE(first.getActionWidget(), nullptr);
  EXPECT_TRUE(first.getActionWidget()->isCheckable());
  EXPECT_FALSE(first.getActionWidget()->isChecked());
  EXPECT_TRUE(first.getPanelName().isEmpty());
  first.setPanelName(QStringLiteral("Renderer"));
  EXPECT_EQ(first.getActionWidget()->text(), QStringLiteral("Renderer"));
  first.setPanelCategory(kal::KalSettingsPanel::PanelCategoryMain);
  EXPECT_EQ(first.getPanelCategory(), kal::KalSettingsPanel::PanelCategoryMain);
  EXPECT_EQ(&first.getSettings(), &settings);
}

// The dialog moves each selector into its own button column; when that
// column goes first, the page must not delete the button a second time.
TEST(KalControlCenterPanel, ASelectorMovedIntoTheDialogMayDieFirst) {
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat);
  auto* buttons = new QWidget;
  auto* page = new EmptyPage(nullptr, settings);
  page->getActionWidget()->setParent(buttons);
  delete buttons;
  EXPECT_EQ(page->getActionWidget(), nullptr);
  page->setPanelName(QStringLiteral("Renderer"));
  EXPECT_EQ(page->getPanelName(), QStringLiteral("Renderer"));
  delete page;
}

} // namespace
