// The visual-state menu writes through the real "UpdateAction" of a real
// action manager; the colour dialog is replaced by a chosen answer and the
// user settings are a real ini file in a temporary folder.

#include <LumerisWidgets/VisualStateMenu.h>

#include <TaskCore/UpdateAction.h>

#include <KalKernel/kalActionManager.h>

#include "WidgetsTestSupport.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>

namespace {

using kv::client::VisualStateMenu;

/// Answers the colour set by the test instead of running the dialog.
class Menu : public VisualStateMenu {
public:
  using VisualStateMenu::VisualStateMenu;
  // With mAnswer left invalid, its default, the initial colour comes back, like a dialog confirmed
  // unchanged.
  QColor askNewColor(const QColor& initial) override {
    ++mAsked;
    return mAnswer.isValid() ? mAnswer : initial;
  }
  void click(const char* name) { findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
  // Asks for the row's own hidden flag, because isVisible() would also be false whenever the menu
  // around the row is closed.
  bool rowShown(const char* name) const {
    return !findChild<QWidget*>(QString::fromLatin1(name))->isHidden();
  }
  QColor mAnswer;
  int mAsked = 0;
};

class SettingsServices : public contenttest::ActionServices {
public:
  // The pointer stays owned by mSettings and is null until SetUp has made the ini file's object.
  QSettings* getSettings() override { return mSettings.get(); }
  std::unique_ptr<QSettings> mSettings;
};

class VisualStateMenuTest : public widgettest::SessionFixture {
protected:
  // The action is built on the same manager it is then added to, and both stand before a test
  // makes its first menu. An assertion that fails here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(mDir.isValid());
    mSettingsServices.mSettings =
        std::make_unique<QSettings>(mDir.filePath("Settings.ini"), QSettings::IniFormat);
    mUpdate = std::make_unique<kv::client::UpdateAction>(&mSettingsServices.mManager);
    ASSERT_TRUE(mSettingsServices.mManager.addAction(mUpdate.get()));
    makeTask(1);
  }
  QUndoStack& undo() { return mSettingsServices.mManager.editUndoStack(); }

  // Members die in reverse order: the action goes before the manager it was built on, and the
  // settings object goes before the temporary folder that holds its file.
  QTemporaryDir mDir;
  SettingsServices mSettingsServices;
  // Pairs this fixture's own services with the base fixture's context. The base's mServices has a
  // different action manager, so a menu built on that one would leave undo() empty.
  kv::client::ServicesInterface mMenuServices{&mSettingsServices, nullptr, &mContext};
  std::unique_ptr<kv::client::UpdateAction> mUpdate;
};

// Unsetting changes two values, the colour to invalid and the state from 3 to 1, yet one undo must
// bring both back. The starting values are set directly on the layer and so add no step of their
// own.
TEST_F(VisualStateMenuTest, UnsetOnALayerIsOneUndoStep) {
  mLayers[0]->setColor(QColor("#112233"));
  mLayers[0]->setVisualState(3);
  Menu menu(&mMenuServices, false);
  menu.setObjectGroupId(&mSession, taskId(), id(0), false);
  menu.popup(QPoint(100, 100), 3, QColor("#112233"));
  menu.click("unsetColorButton");
  EXPECT_FALSE(mLayers[0]->getColor().isValid());
  EXPECT_EQ(mLayers[0]->getVisualState(), 1);
  EXPECT_EQ(undo().count(), 1);
  EXPECT_FALSE(menu.isVisible());
  undo().undo();
  EXPECT_EQ(mLayers[0]->getColor(), QColor("#112233"));
  EXPECT_EQ(mLayers[0]->getVisualState(), 3);
}

// With the list's id and a last argument of true, the click reaches the base colour. Here unset
// means the valid colour transparent, not an invalid one, and the base state stays 2 where a
// layer's would become 1.
TEST_F(VisualStateMenuTest, BaseColourModeWritesTransparentBaseOnly) {
  mVisibility->setBaseVisualState(2);
  Menu menu(&mMenuServices, false);
  menu.setObjectGroupId(&mSession, taskId(), listId(), true);
  menu.click("unsetColorButton");
  EXPECT_EQ(mVisibility->getBaseColor(), QColor(Qt::transparent));
  EXPECT_EQ(mVisibility->getBaseVisualState(), 2);
  EXPECT_EQ(undo().count(), 1);
}

TEST_F(VisualStateMenuTest, WithoutTaskNothingIsWrittenAndTheMenuHides) {
  Menu menu(&mMenuServices, false);
  menu.setObjectGroupId(&mSession, "no such task", id(0), false);
  menu.popup(QPoint(100, 100), 1, QColor());
  menu.click("color1Button");
  EXPECT_EQ(undo().count(), 0);
  EXPECT_FALSE(menu.isVisible());
}

TEST_F(VisualStateMenuTest, NewColourBecomesFirstAndIsStored) {
  Menu menu(&mMenuServices, false);
  menu.setObjectGroupId(&mSession, taskId(), id(0), false);
  const QStringList before = menu.getPreferredColors();

  // Choosing the colour that already heads the list changes neither the list nor the layer, so the
  // undo stack stays empty.
  menu.mAnswer = QColor(before.at(0));
  menu.click("newColorButton");
  EXPECT_EQ(menu.getPreferredColors(), before);
  EXPECT_EQ(undo().count(), 0);

  menu.mAnswer = QColor("#00ff00");
  menu.click("newColorButton");
  // The new colour pushes the others back: a, b, c, d becomes new, a, b, c, and the last one drops
  // out.
  const QStringList after{"#00ff00", before.at(0), before.at(1), before.at(2)};
  EXPECT_EQ(menu.getPreferredColors(), after);
  EXPECT_EQ(mSettingsServices.mSettings->value("preferredColor").toString(), after.join(';'));
  EXPECT_EQ(mLayers[0]->getColor(), QColor("#00ff00"));
  EXPECT_EQ(mLayers[0]->getVisualState(), 3);
  EXPECT_EQ(undo().count(), 1);

  // Another menu picks the stored list up at its next pop-up; a shorter
  // hand-written one is ignored.
  Menu other(&mMenuServices, true);
  other.popup(QPoint(100, 100), 1, QColor());
  EXPECT_EQ(other.getPreferredColors(), after);
  // Two entries instead of four: the menu keeps the list it had and does not fall back to its
  // first one.
  mSettingsServices.mSettings->setValue("preferredColor", "#000000;#ffffff");
  other.popup(QPoint(100, 100), 1, QColor());
  EXPECT_EQ(other.getPreferredColors(), after);
}

// One menu goes through three pop-ups, so rows hidden by an earlier state must also come back. The
// row of the current colour or state is the one left out.
TEST_F(VisualStateMenuTest, RowsFollowTheState) {
  Menu menu(&mMenuServices, true);
  // The style sheet is compared as text, so the case of the hex digits matters.
  const QString second = menu.getPreferredColors().at(1).toLower();
  menu.popup(QPoint(100, 100), 3, QColor(second));
  EXPECT_FALSE(menu.rowShown("color2Frame"));
  EXPECT_TRUE(menu.rowShown("color1Frame"));
  EXPECT_TRUE(menu.rowShown("color3Frame"));
  EXPECT_TRUE(menu.rowShown("color4Frame"));
  EXPECT_TRUE(menu.rowShown("unsetColorFrame"));
  auto* current = menu.findChild<QPushButton*>("currentButton");
  EXPECT_EQ(current->styleSheet(), QStringLiteral("background-color:%1;").arg(second));

  menu.popup(QPoint(100, 100), 1, QColor());
  EXPECT_FALSE(menu.rowShown("unsetColorFrame"));
  EXPECT_TRUE(menu.rowShown("ghostStateFrame"));
  EXPECT_TRUE(menu.rowShown("color2Frame"));
  menu.popup(QPoint(100, 100), 2, QColor());
  EXPECT_FALSE(menu.rowShown("ghostStateFrame"));
  EXPECT_EQ(current->property("class").toStringList().last(), QStringLiteral("ghostColorButton"));
}

TEST_F(VisualStateMenuTest, NearTheBottomItOpensHigher) {
  Menu menu(&mMenuServices, false);
  const int height = QGuiApplication::primaryScreen()->availableGeometry().height();
  // The offscreen platform adds a window-frame offset to what was asked,
  // which settles once the window exists.
  menu.popup(QPoint(100, 100), 1, QColor());
  menu.popup(QPoint(100, 100), 1, QColor());
  // The menu opens 17 left of and 21 above the given point, so (100, 100) asks for (83, 79).
  // Whatever the position differs by is the platform's share, taken off below.
  const QPoint offset = menu.pos() - QPoint(83, 79);
  menu.popup(QPoint(100, height - 5), 1, QColor());
  // Five pixels above the bottom the usual rule no longer applies: with a height of 800 and a size
  // hint of 200 the top is 568, not 774.
  EXPECT_EQ(menu.pos() - offset, QPoint(83, height - menu.sizeHint().height() - 32));
  menu.popup(QPoint(100, 300), 1, QColor());
  EXPECT_EQ(menu.pos() - offset, QPoint(83, 279));
}

TEST_F(VisualStateMenuTest, GhostIsOneStepWithoutMacro) {
  Menu menu(&mMenuServices, true);
  menu.setObjectGroupId(&mSession, taskId(), id(0), false);
  menu.click("ghostButton");
  EXPECT_EQ(mLayers[0]->getVisualState(), 2);
  EXPECT_EQ(undo().count(), 1);
}

} // namespace
