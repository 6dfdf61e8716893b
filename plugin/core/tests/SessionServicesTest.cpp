/*
 * Checks three helpers without starting a viewer: the client session that forwards the containers
 * of the user session, the watcher that tracks whether Tab is held, and the selection with its
 * mode flags. Each is built directly, with null where a collaborator would go, and observed
 * through its getters and signal spies. The steps within a test build on one another, so their
 * order matters.
 */
#include <LumerisPlugin/KeyPressWatcher.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(LumerisPluginSession, ForwardsTheContainersOfTheUserSession) {
  kv::client::Session session;
  // Before initialize() there is no user session to ask, so lookups give null and removals give
  // false.
  EXPECT_EQ(session.getContainer("x"), nullptr) << "before initialize";
  EXPECT_FALSE(session.removeContainer("x"));
  session.initialize(nullptr);
  // Registered before the spies are made, since a spy can only record arguments whose type the
  // meta-object system knows.
  qRegisterMetaType<kv::asset::tContainerId>("kv::asset::tContainerId");
  QSignalSpy created(&session, &kv::client::Session::taskCreated);
  QSignalSpy added(&session, &kv::client::Session::containerAdded);
  QSignalSpy removed(&session, &kv::client::Session::taskRemoved);
  QSignalSpy cleared(&session, &kv::client::Session::clearTask);

  auto* container = new kv::asset::Container();
  // A copy of the id, so it can still be looked up once the container has been removed.
  const kv::asset::tContainerId id = container->getContainerId();
  ASSERT_TRUE(session.editAssetSession()->addContainer(container, -1));
  EXPECT_EQ(created.count(), 1);
  EXPECT_EQ(added.count(), 1);
  EXPECT_EQ(session.getContainer(id), container);
  EXPECT_TRUE(session.removeContainer(id));
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(session.getContainer(id), nullptr);

  // A new session loads what the user session holds; the new-session
  // action empties it first.
  ASSERT_TRUE(session.editAssetSession()->addContainer(new kv::asset::Container(), -1));
  session.newSession();
  // clearTask is sent even though the container stays: listeners drop what they show, then the
  // session is loaded again.
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_EQ(session.editAssetSession()->getContainers().size(), 1u);
  EXPECT_NE(session.getSessionSettingsModel(), nullptr);
}

TEST(LumerisPluginKeyPressWatcher, FollowsTabOutsideEditorsWithoutAutoRepeat) {
  QWidget widget;
  QLineEdit edit;
  QSpinBox spin;
  QDoubleSpinBox doubleSpin;
  kv::client::KeyPressWatcher watcher(nullptr);
  // The rows share one watcher and run in order, so pressedAfter is the state left by all steps so
  // far. Tab goes down at "Tab" and stays down through the repeated release, the release with
  // count 2 and the one in the line edit; only the plain release lifts it. The repeated press that
  // follows is swallowed but does not set it again.
  const struct {
    const char* name;
    QWidget* target;
    QEvent::Type type;
    int key;
    bool autoRepeat;
    ushort count;
    bool pressedAfter;
    bool consumed;
  } steps[] = {
      {"other key", &widget, QEvent::KeyPress, Qt::Key_A, false, 1, false, false},
      {"Tab in a line edit", &edit, QEvent::KeyPress, Qt::Key_Tab, false, 1, false, false},
      {"Tab in a spin box", &spin, QEvent::KeyPress, Qt::Key_Tab, false, 1, false, false},
      {"Tab in a double spin box", &doubleSpin, QEvent::KeyPress, Qt::Key_Tab, false, 1, false,
       false},
      {"Tab", &widget, QEvent::KeyPress, Qt::Key_Tab, false, 1, true, true},
      {"repeated release", &widget, QEvent::KeyRelease, Qt::Key_Tab, true, 1, true, true},
      {"release of two", &widget, QEvent::KeyRelease, Qt::Key_Tab, false, 2, true, true},
      {"release in a line edit", &edit, QEvent::KeyRelease, Qt::Key_Tab, false, 1, true, false},
      {"release", &widget, QEvent::KeyRelease, Qt::Key_Tab, false, 1, false, true},
      {"repeated press", &widget, QEvent::KeyPress, Qt::Key_Tab, true, 1, false, true},
      {"Tab again", &widget, QEvent::KeyPress, Qt::Key_Tab, false, 1, true, true},
  };
  for (const auto& step : steps) {
    QKeyEvent event(step.type, step.key, Qt::NoModifier, QString(), step.autoRepeat, step.count);
    // A consumed Tab never reaches the widget, so it cannot move the focus.
    const bool handled = QApplication::sendEvent(step.target, &event);
    EXPECT_EQ(watcher.isTabPressed(), step.pressedAfter) << step.name;
    // Checked only for consumed steps: in the others the widget itself may accept the key, so the
    // result says nothing about the watcher.
    if (step.consumed) EXPECT_TRUE(handled) << step.name;
  }
  // The last row left Tab pressed, so the change to false can only come from this event.
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QApplication::sendEvent(qApp, &deactivate);
  EXPECT_FALSE(watcher.isTabPressed()) << "the release is lost with the focus";
}

TEST(LumerisPluginSelection, KeepsTheModeFlagsAndSignalsEachSync) {
  kv::client::Selection selection(nullptr);
  QSignalSpy done(&selection, &kv::client::Selection::selectionSyncDone);
  EXPECT_TRUE(selection.isEmpty());
  kv::tGIIDVector ids;
  ids.insert(kv::BuildSource, 7);
  // Only its address matters, as a mark for who asked for the selection.
  int requester = 0;
  selection.setSelection(ids, kv::client::Selection::GoTo | kv::client::Selection::GhostOthers,
                         &requester);
  EXPECT_FALSE(selection.isEmpty());
  EXPECT_TRUE(selection.isGoTo());
  EXPECT_TRUE(selection.isGhostOthers());
  EXPECT_FALSE(selection.isNoSelectedBit());
  ASSERT_EQ(done.count(), 1);
  // The signal does not carry &requester here, although that was passed with the call.
  EXPECT_EQ(done.at(0).at(0).value<void*>(), nullptr)
      << "the tag of the last synchronisation started: none yet";

  selection.clearSelection(nullptr);
  EXPECT_TRUE(selection.isEmpty());
  EXPECT_EQ(selection.getMode(), 0);
  // Clearing counts as a synchronisation too and sends the signal again.
  EXPECT_EQ(done.count(), 2);
  selection.setSelection(ids, kv::client::Selection::NoSelectedBit, nullptr);
  EXPECT_TRUE(selection.isNoSelectedBit());
  EXPECT_FALSE(selection.isGoTo());

  // No build open: no solver, so a filter selects nothing and says so.
  EXPECT_EQ(selection.getUseCaseSolver(), nullptr);
  // The requested mode does not matter either: without a solver the call returns false before
  // touching the ids set above.
  EXPECT_FALSE(selection.selectFromFilter(nullptr, nullptr, nullptr, kv::client::Selection::GoTo,
                                          &requester));
  EXPECT_FALSE(selection.isEmpty()) << "the selection stays as it was";
  // Has to work with no solver held, as is the case here.
  selection.releaseUseCaseSolver();
}

} // namespace
