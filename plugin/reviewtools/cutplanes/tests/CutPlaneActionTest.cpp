// The toolbar action over the test host's session and context, with the
// editor on the offscreen platform.
#include "CutPlaneTestHost.h"

#include <LumerisPlugin/CutPlaneAction.h>
#include <LumerisPlugin/CutPlaneManager.h>
#include <LumerisPlugin/CutPlaneWidget.h>

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using cutplanetest::CutPlaneTestHost;
using kv::client::CutPlaneAction;

/// The state's text; its icon follows the cutting flag (the pictures are
/// not part of the test's resources).
QString stateText(const CutPlaneAction& action) { return action.getStateVisualizationMap().value(0).first; }

// Members are destroyed in reverse order: the action and editor go before the main widget and the
// host they use. The editor is also a child of main, so it must be deleted first or main would
// delete it again.
struct CutPlaneActionTest : ::testing::Test {
  CutPlaneActionTest() {
    host.visibleBox.Center = Wm4::Vector3<float>(10, 20, 30);
    host.visibleBox.Extent[0] = host.visibleBox.Extent[1] = host.visibleBox.Extent[2] = 5.0f;
    main.resize(1000, 700);
    auto* central = new QWidget(&main);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setGeometry(0, 40, 1000, 600);
    button = new QWidget(&main);
    button->setObjectName(QStringLiteral("cutplaneaction"));
    button->setGeometry(500, 650, 40, 40);
    main.show();
    environment = host.environment();
    environment.mainWidget = [this] { return &main; };
    // Captures the fixture, not the editor, which does not exist yet; it is looked up when the
    // action calls this.
    environment.showEditor = [this] {
      editor->computeEditorPosition();
      editor->show();
    };
    editor = std::make_unique<kv::client::CutPlaneWidget>(nullptr, environment, &main);
    action = std::make_unique<CutPlaneAction>(nullptr, environment);
  }
  void trigger() {
    action->trigger();
    // Lets the editor's deferred positioning run before the checks.
    QApplication::processEvents();
  }
  // Asks the host each time, because a session loading replaces the plane.
  kv::client::CutPlaneModel* plane() const { return host.consultationPlane(); }

  CutPlaneTestHost host;
  QWidget main;
  QWidget* button = nullptr;
  kv::client::CutPlaneEnvironment environment;
  std::unique_ptr<kv::client::CutPlaneWidget> editor;
  std::unique_ptr<CutPlaneAction> action;
};

// Follows one full cycle: the cut, the centring, the editing id and the editor's place after the
// first trigger, then their end after the second.
TEST_F(CutPlaneActionTest, TheFirstTriggerCutsAndOpensTheSecondCloses) {
  EXPECT_EQ(action->objectName().isEmpty() ? action->getActionStdName() : action->getActionStdName(),
            QStringLiteral("cutplaneaction"));
  EXPECT_EQ(action->text(), QStringLiteral("Show the cut plane tool"));
  EXPECT_EQ(stateText(*action), QStringLiteral("uncut"));
  QSignalSpy looks(action.get(), &kal::kalAction::updateUi);
  trigger();
  EXPECT_TRUE(plane()->getIsCutting());
  EXPECT_EQ(looks.count(), 1) << "the look follows the cut";
  const QMatrix4x4& m = plane()->getTransformation();
  EXPECT_EQ(m.column(3), QVector4D(10, 20, 30, 1)) << "centred on the visible box";
  const QVector4D normal = m.column(0);
  // For a unit normal the absolute components add up to 1 only along a world axis; a diagonal one
  // would give more.
  EXPECT_EQ(std::abs(normal.x()) + std::abs(normal.y()) + std::abs(normal.z()), 1.0f) << "a world axis";
  EXPECT_EQ(host.context.getEditingCutPlaneId(), plane()->getContentId());
  EXPECT_TRUE(editor->isVisible());
  // The button's centre is 500 + 40 / 2 = 520, and the central widget ends at 40 + 600 = 640.
  EXPECT_EQ(editor->x(), 520 - 150);
  EXPECT_EQ(editor->y() + editor->height(), 640 - 3);

  trigger();
  EXPECT_TRUE(host.context.getEditingCutPlaneId().isEmpty());
  EXPECT_FALSE(editor->isVisible());
  EXPECT_FALSE(plane()->getIsCutting());
  // Counted since the spy was made: one update for the start of the cut, one for its end.
  EXPECT_EQ(looks.count(), 2);
}

// The frame's origin (3, 4, 5) differs from the visible box's centre (10, 20, 30), so any
// recentring would show. The second pass proves that a repeated trigger does not close the editor.
TEST_F(CutPlaneActionTest, AKeptPlaneIsOnlyOpened) {
  plane()->setProperty("keepActive", true);
  const QMatrix4x4 frame(0, 1, 0, 3, 0, 0, 1, 4, 1, 0, 0, 5, 0, 0, 0, 1);
  plane()->setTransformation(frame);
  for (int i = 0; i < 2; ++i) {
    trigger();
    EXPECT_EQ(host.context.getEditingCutPlaneId(), plane()->getContentId());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(plane()->getTransformation(), frame);
    EXPECT_FALSE(plane()->getIsCutting());
  }
}

// Switching the edit away from the task's plane must not stop its cut, as only consultation planes
// are stopped by the editor.
TEST_F(CutPlaneActionTest, ATaskPlaneInEditYieldsToTheConsultationPlane) {
  kv::client::CutPlanes* list = host.addActiveTask(1);
  auto* task = host.task->getContent<kv::client::CutPlaneModel>(list->getContentList().front());
  task->setIsCutting(true);
  host.context.setEditingCutPlaneId(task->getContentId());
  trigger();
  EXPECT_EQ(host.context.getEditingCutPlaneId(), plane()->getContentId());
  EXPECT_TRUE(task->getIsCutting()) << "the task's plane keeps its cut";
  EXPECT_TRUE(plane()->getIsCutting());
}

TEST_F(CutPlaneActionTest, TheConsultationPlaneIsLookedUpAgainAfterASessionLoading) {
  // An action made before the session: bound at the first trigger.
  kv::client::CutPlaneEnvironment early = environment;
  kv::client::Session* current = nullptr;
  // Captured by reference, so the action sees the session as soon as current is assigned.
  early.session = [&current] { return current; };
  CutPlaneAction before(nullptr, early);
  EXPECT_EQ(before.getConsultationCutPlane(), nullptr);
  current = host.session.get();
  before.trigger();
  EXPECT_EQ(before.getConsultationCutPlane(), plane());
  EXPECT_TRUE(plane()->getIsCutting());

  // A session loading replaces the consultation task and its plane.
  host.context.setEditingCutPlaneId(QByteArray());
  host.session->initialize(nullptr);
  // Announced by hand; the action is expected to drop the old plane and bind the new one on this
  // signal.
  emit host.session->loadingComplete();
  EXPECT_EQ(action->getConsultationCutPlane(), plane());
  // Made after the reload, so it counts only the update caused by the new plane's cut.
  QSignalSpy looks(action.get(), &kal::kalAction::updateUi);
  plane()->setIsCutting(true);
  EXPECT_EQ(looks.count(), 1) << "follows the new plane";
}

} // namespace
