// The plug-in's context over a real user session: the signal rules of its
// setters, the visual contexts it owns and the task area of the main window.
#include "ContextFixture.h"

#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <TaskCore/ConfContext.h>

#include <TaskCore/ObjectGroupModel.h>

#include <QFrame>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using kv::client::Context;
using kv::client::ContextInterface;
using lumerisplugintest::ContextFixture;

// Drives the plug-in's context through its setters and checks what it stores, which signals it
// emits and what it keeps when the session finishes loading or goes away. The first test is a
// table: each row pairs a setter with its getter and a spy factory, and one loop puts every row
// through the same three calls. The other tests create visual contexts and tasks, select them by
// id and turn the event loop where the context announces changes late. The fixture gives each test
// a fresh context, but the rows of the table share one.
struct SetterRow {
  const char* name;
  std::function<void(Context&, const QByteArray&)> set;
  std::function<std::unique_ptr<QSignalSpy>(Context&)> spy;
  std::function<QByteArray(Context&)> get;
  int emitsForTwoEqualCalls;
};

// Keeps the signal now and makes the spy later, when the loop has a context to attach it to. A spy
// can't be copied, so it is handed over in a unique_ptr.
template <typename Signal>
std::function<std::unique_ptr<QSignalSpy>(Context&)> spyOn(Signal signal) {
  return [signal](Context& context) { return std::make_unique<QSignalSpy>(&context, signal); };
}

using Context_ = ContextFixture;

// Two calls with "a" give two signals for the task and one for every other setter, which ignores
// an id equal to the stored one.
TEST_F(Context_, SettersSignalOnlyAChangeButTheTaskAlways) {
  // Setters with a second argument get a fixed value for it, so the id is all that varies between
  // calls. The last number in a row is the signal count after two equal calls.
  const SetterRow rows[] = {
      {"task", [](Context& c, const QByteArray& id) { c.setActiveTask(id); },
       spyOn(&ContextInterface::activeTaskChanged), [](Context& c) { return c.getActiveTaskId(); },
       2},
      {"object group", [](Context& c, const QByteArray& id) { c.setActiveObjectGroup(id); },
       spyOn(&ContextInterface::activeObjectGroupChanged),
       [](Context& c) { return c.getActiveObjectGroupId(); }, 1},
      {"visibility", [](Context& c, const QByteArray& id) { c.setActiveVisibility(id, true); },
       spyOn(&ContextInterface::activeVisibilityChanged),
       [](Context& c) { return c.getActiveVisibilityId(); }, 1},
      {"colours", [](Context& c, const QByteArray& id) { c.setActiveColorsModel(id, false); },
       spyOn(&ContextInterface::activeColorsModelChanged),
       [](Context& c) { return c.getActiveColorsModelId(); }, 1},
      {"exports", [](Context& c, const QByteArray& id) { c.setActiveExportsModel(id); },
       spyOn(&ContextInterface::activeExportsModelChanged),
       [](Context& c) { return c.getActiveExportsModelId(); }, 1},
      {"cut planes", [](Context& c, const QByteArray& id) { c.setActiveCutPlanesId(id); },
       spyOn(&ContextInterface::activeCutPlanesIdChanged),
       [](Context& c) { return c.getActiveCutPlanesId(); }, 1},
      {"editing cut plane", [](Context& c, const QByteArray& id) { c.setEditingCutPlaneId(id); },
       spyOn(&ContextInterface::editingCutPlaneIdChanged),
       [](Context& c) { return c.getEditingCutPlaneId(); }, 1},
      {"annotation", [](Context& c, const QByteArray& id) { c.setActiveAnnotationId(id, false); },
       spyOn(&ContextInterface::activeAnnotationIdChanged),
       [](Context& c) { return c.getActiveAnnotationId(); }, 1},
      {"camera", [](Context& c, const QByteArray& id) { c.setActiveCameraId(id, false); },
       spyOn(&ContextInterface::activeCameraIdChanged),
       [](Context& c) { return c.getActiveCameraId(); }, 1},
      {"applicable configuration",
       [](Context& c, const QByteArray& id) { c.setActiveApplicableConfId(id); },
       spyOn(&ContextInterface::activeApplicableConfIdChanged),
       [](Context& c) { return c.getActiveApplicableConfId(); }, 1},
      {"legend", [](Context& c, const QByteArray& id) { c.setActiveLegendId(id); },
       spyOn(&ContextInterface::activeLegendIdChanged),
       [](Context& c) { return c.getActiveLegendId(); }, 1},
      {"visual context", [](Context& c, const QByteArray& id) { c.setActiveVisualContextId(id); },
       spyOn(&ContextInterface::activeVisualContextChanged),
       [](Context& c) { return c.getActiveVisualContextId(); }, 1},
  };
  // Ids stay set from row to row: from the second row on, the active task is the three-byte id,
  // which names no task because this test adds none.
  for (const SetterRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The spy has to exist before the first call, or the one signal that most rows expect would be
    // missed.
    const std::unique_ptr<QSignalSpy> spy = row.spy(*context);
    row.set(*context, "a");
    row.set(*context, "a");
    EXPECT_EQ(spy->count(), row.emitsForTwoEqualCalls);
    EXPECT_EQ(row.get(*context), QByteArray("a"));
    // A NUL byte is part of the id: "a" and "a\0b" differ.
    row.set(*context, QByteArray("a\0b", 3));
    // The length of 3 passed above keeps the NUL and the "b". Without it the array would end at
    // the NUL and equal "a", and the unique setters would stay silent. The total is now 3 for the
    // task and 2 for the others.
    EXPECT_EQ(spy->count(), row.emitsForTwoEqualCalls + 1);
    // The visual context's signal carries no id.
    if (!spy->last().isEmpty())
      EXPECT_EQ(spy->last().value(0).toByteArray(), row.get(*context))
          << "listeners see the stored value";
  }
}

// The camera call carries two values with a signal each, and either can change alone. The
// annotation call has one signal, tied to the id, so a listener that needs the mode has to read it
// from the getter.
TEST_F(Context_, CameraFlagAndAnnotationModeHaveTheirOwnRules) {
  QSignalSpy drawing(context.get(), &ContextInterface::allowDrawingEditChanged);
  QSignalSpy cameras(context.get(), &ContextInterface::activeCameraIdChanged);
  QSignalSpy annotations(context.get(), &ContextInterface::activeAnnotationIdChanged);
  context->setActiveCameraId("c", false);
  ASSERT_EQ(cameras.count(), 1);
  EXPECT_EQ(drawing.count(), 0) << "the flag was already false";
  context->setActiveCameraId("c", true);
  EXPECT_EQ(drawing.count(), 1);
  EXPECT_EQ(drawing.last().value(0).toBool(), true);
  EXPECT_EQ(cameras.count(), 1) << "same id: only the flag is announced";
  EXPECT_TRUE(context->isDrawingEditAllowed());

  context->setActiveAnnotationId("n", false);
  context->setActiveAnnotationId("n", true);
  EXPECT_EQ(annotations.count(), 1) << "a new mode alone is silent";
  EXPECT_TRUE(context->getActiveAnnotationMode());
}

TEST_F(Context_, EveryActiveTaskRecomputesTheActiveVisibility) {
  Task task = addTask();
  // The setter below accepts any id, as the table shows with "a", so a visual context has to be
  // created under that id for the edit calls to find one.
  ASSERT_TRUE(context->createVisualContext("vc"));
  context->setActiveVisualContextId("vc");
  context->setActiveTask(task.id);
  context->setActiveVisibility(task.visibility->getContentId(), false);
  // Lets the announcements caused by the setup go out before the spy exists, so that they aren't
  // counted.
  settle();
  QSignalSpy recomputed(context->editVisibilityContext(),
                        &kv::client::VisibilityContext::invalidated);
  // The same task is set twice more, each time followed by its own event loop turns. Announcements
  // go out once per turn, so without the settle in between the two could merge and the count would
  // be 1.
  context->setActiveTask(task.id);
  settle();
  context->setActiveTask(task.id);
  settle();
  EXPECT_EQ(recomputed.count(), 2);
}

TEST_F(Context_, ClearingKeepsTheVisualContextAndFinalizingDeletesThem) {
  Task task = addTask();
  ASSERT_TRUE(context->createVisualContext("vc"));
  EXPECT_FALSE(context->createVisualContext("vc")) << "the first one stays";
  // The address is kept to show later that the same object survives the clearing, which comparing
  // ids alone couldn't tell.
  const kv::client::VisualContextInterface* first = context->getVisualContext("vc");
  context->setActiveVisualContextId("vc");
  context->setActiveTask(task.id);
  context->setActiveVisibility(task.visibility->getContentId(), true);
  context->setActiveCutPlanesId("cp");
  context->setEditingCutPlaneId("ecp");
  context->setActiveLegendId("lg");
  context->setActiveAnnotationId("an", true);
  QSignalSpy tasks(context.get(), &ContextInterface::activeTaskChanged);

  // Emitted by hand, with no load running. The checks follow without an event loop turn, so the
  // clearing has to happen inside the emit.
  emit session->loadingComplete();
  EXPECT_EQ(tasks.count(), 1);
  EXPECT_TRUE(context->getActiveTaskId().isEmpty());
  EXPECT_TRUE(context->getActiveVisibilityId().isEmpty());
  EXPECT_TRUE(context->getActiveCutPlanesId().isEmpty());
  EXPECT_TRUE(context->getActiveAnnotationId().isEmpty());
  EXPECT_FALSE(context->getActiveAnnotationMode());
  // The visual context, the cut plane being edited and the legend outlive a load, unlike the task
  // and the selections checked above.
  EXPECT_EQ(context->getActiveVisualContextId(), QByteArray("vc"));
  EXPECT_EQ(context->getVisualContext("vc"), first);
  EXPECT_EQ(context->getEditingCutPlaneId(), QByteArray("ecp"));
  EXPECT_EQ(context->getActiveLegendId(), QByteArray("lg"));

  // Deletes the visual contexts, so the pointer in first must not be used after this. The id "vc"
  // becomes free again: removing it fails until it has been created anew.
  context->finalizeContext();
  EXPECT_EQ(context->getVisualContext("vc"), nullptr);
  EXPECT_EQ(context->editConfContext(), nullptr) << "the active id names nothing any more";
  EXPECT_FALSE(context->removeVisualContext("vc"));
  EXPECT_TRUE(context->createVisualContext("vc"));
  EXPECT_TRUE(context->removeVisualContext("vc"));
}

TEST_F(Context_, OnlyTheActiveObjectGroupOfTheActiveTaskIsSwitchedOn) {
  Task task = addTask();
  context->setActiveTask(task.id);
  QSignalSpy groups(context.get(), &ContextInterface::activeObjectGroupChanged);
  context->setActiveObjectGroup(task.layer->getContentId());
  EXPECT_EQ(groups.count(), 1);
  // An id without a container is accepted as the active task. The group setter then finds nothing
  // to switch, yet still stores "g" and signals, which brings the count to 2.
  context->setActiveTask("no such task");
  context->setActiveObjectGroup("g");
  EXPECT_EQ(groups.count(), 2) << "without a container only the id changes";
}

// The plug-in's shut-down deletes the session a while before the context.
TEST_F(Context_, AContextOutlivingItsSessionSkipsIt) {
  Task task = addTask();
  context->setActiveTask(task.id);
  ASSERT_TRUE(context->createVisualContext("vc"));
  context->setActiveVisualContextId("vc");
  // Members are destroyed in reverse order, so the context would normally go before the session.
  // The reset forces the opposite order while a task and a visual context are still active.
  session.reset();

  QSignalSpy groups(context.get(), &ContextInterface::activeObjectGroupChanged);
  context->setActiveObjectGroup("g");
  EXPECT_EQ(groups.count(), 1);
  EXPECT_EQ(context->editSession(false), nullptr);
  EXPECT_EQ(context->editSession(true), nullptr);
  // Without a session there are no configurations to apply, and the list has to end up empty.
  context->applySessionConfigurations();
  EXPECT_TRUE(context->getConfContext()->getActiveConfs().empty());
  context->finalizeContext();
}

TEST_F(Context_, SessionConfigurationsGoToTheActiveConfigurationContextInOrder) {
  context->applySessionConfigurations(); // no visual context: nothing to do
  ASSERT_TRUE(context->createVisualContext("vc"));
  context->setActiveVisualContextId("vc");
  // Seeds a value so that the empty list below proves it was overwritten, not merely never filled.
  context->editConfContext()->setActiveConfs({"stale"});
  context->applySessionConfigurations();
  EXPECT_TRUE(context->getConfContext()->getActiveConfs().empty()) << "no settings model: none";

  auto* settings = new kv::client::SessionSettingsModel();
  ASSERT_TRUE(session->editAssetSession()->addContent(settings, nullptr, true));
  kv::client::ConfigurationList active;
  // A plain string sort would put "c10" before "c2", because '1' sorts before '2'. The expected
  // order rules that out.
  active.insert({"c2", QStringLiteral("Option 2"), QString()});
  active.insert({"c10", QStringLiteral("Option 10"), QString()});
  settings->setActiveConfigurations(active);
  context->applySessionConfigurations();
  EXPECT_EQ(context->getConfContext()->getActiveConfs(), (std::vector<std::string>{"c2", "c10"}));
}

TEST_F(Context_, TaskAreaShowsTheWidgetAndSurvivesOneDeletedByItsTask) {
  kv::client::KevraneWidget window(nullptr, nullptr);
  auto* area = new QFrame(&window);
  area->setObjectName(QStringLiteral("toolsFrame"));
  auto* layout = new QVBoxLayout(area);
  // The context gets only the window, so the named frame has to be reachable from it. Being
  // declared after the window, this context is also destroyed before it.
  Context withWindow(nullptr, session.get(), &window);

  auto* first = new QWidget;
  withWindow.setActiveTaskWidget(first);
  EXPECT_EQ(layout->indexOf(first), 0);
  EXPECT_FALSE(area->isHidden());
  delete first; // its task went first
  auto* second = new QWidget;
  // The previous widget is already deleted and the context wasn't told, so this call must not
  // touch it. The count of 1 shows that only the new widget is in the layout.
  withWindow.setActiveTaskWidget(second);
  EXPECT_EQ(layout->count(), 1);
  EXPECT_EQ(layout->indexOf(second), 0);
  EXPECT_EQ(withWindow.getActiveTaskWidget(), second);
  // Null empties and hides the area but leaves the widget alive, so the test deletes it at the
  // end.
  withWindow.setActiveTaskWidget(nullptr);
  EXPECT_TRUE(area->isHidden());
  EXPECT_EQ(layout->count(), 0);
  EXPECT_EQ(withWindow.getActiveTaskWidget(), nullptr);
  delete second;
}

} // namespace
