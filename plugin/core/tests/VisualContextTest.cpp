// The active visual context following the active task's layers, colour
// buckets and export buckets through the context.
#include "ContextFixture.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/ContentLookup.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <KevraneDBAdapter/GuiScriptCustomizer.h>

#include <TaskCore/ConfContext.h>

#include <TaskCore/FilterSolver.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using lumerisplugintest::ContextFixture;

// Adds one active visual context, "vc", to ContextFixture. The tests drive it in two ways: through
// `context`, by naming the active task and its models, and through `visual`, by calling its
// handlers directly with ids the normal path would not pass.
class VisualContext_ : public ContextFixture {
protected:
  void SetUp() override {
    ContextFixture::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use `visual`
    // without checking it for null.
    ASSERT_TRUE(context->createVisualContext("vc"));
    context->setActiveVisualContextId("vc");
    visual = context->editActiveVisualContext();
    ASSERT_NE(visual, nullptr);
  }

  /// Follows the task's three models.
  void follow(const Task& task) {
    // The task comes first because the three ids after it name contents of that task's container.
    context->setActiveTask(task.id);
    context->setActiveVisibility(task.visibility->getContentId(), false);
    context->setActiveColorsModel(task.colors->getContentId(), false);
    context->setActiveExportsModel(task.exports->getContentId());
  }

  // Counts how often the group's filter solver asks for an immediate update from now on. A start
  // made before the spy exists is not counted. The spy is returned by pointer because a QObject
  // can be neither copied nor moved.
  static std::unique_ptr<QSignalSpy> starts(kv::client::ObjectGroupModel* group) {
    return std::make_unique<QSignalSpy>(
        group->editFilterSolver(), &kv::client::AsyncDocument::asyncDocumentStartImmediateUpdate);
  }

  // Not owned. Set in SetUp from the context's active visual context.
  kv::client::VisualContext* visual = nullptr;
};

TEST_F(VisualContext_, LayersGoToTheVisibilityContextWithTheirExclusionFlag) {
  Task task = addTask(2);
  const auto layers = task.container->getContentsOfType<kv::client::LayerModel>();
  ASSERT_EQ(layers.size(), 2u);
  // The states are set before the task is followed, so the flags checked below come from following
  // it and not from a later change.
  layers.front()->setVisualState(2);
  layers.back()->setVisualState(1);
  follow(task);
  EXPECT_EQ(visual->getListenedVisibilityModel(), task.visibility);
  const auto& solvers = context->getVisibilityContext()->getSolvers();
  ASSERT_EQ(solvers.size(), 2u);
  // The solvers keep the order of the layers: the front one belongs to the layer with state 2, the
  // back one to the layer with state 1.
  EXPECT_EQ(solvers.front().solver, layers.front()->getFilterSolver());
  EXPECT_TRUE(solvers.front().excluded) << "visual state 2";
  EXPECT_FALSE(solvers.back().excluded);
  EXPECT_FALSE(context->getVisibilityContext()->isInitWithAllInstanced());
  EXPECT_EQ(layers.front()->getFilterSolver()->getConfContext(), context->getConfContext());
  // Unlike a layer, a colour or export bucket does get the visibility context on its solver; the
  // next test checks that.
  EXPECT_EQ(layers.front()->getFilterSolver()->getVisibilityContext(), nullptr)
      << "layers make the visibility";

  // A layer that goes leaves the list; an empty model starts from every
  // instance.
  for (int index = 1; index >= 0; --index)
    ASSERT_TRUE(task.visibility->remove(static_cast<unsigned>(index)));
  // The loop removed index 1 and then 0, from the back, so no removal shifted an index still to be
  // used.
  EXPECT_TRUE(context->getVisibilityContext()->getSolvers().empty());
  EXPECT_TRUE(context->getVisibilityContext()->isInitWithAllInstanced());
}

TEST_F(VisualContext_, AnAddedColourBucketIsSolvedAnAddedExportBucketIsNot) {
  Task task = addTask();
  follow(task);
  EXPECT_EQ(task.color->getFilterSolver()->getVisibilityContext(), context->getVisibilityContext());
  EXPECT_EQ(task.exportBucket->getFilterSolver()->getVisibilityContext(),
            context->getVisibilityContext());

  // The order matters here: the buckets are made, then the spies are put on their solvers, and
  // only then do the ids go into the followed models. The counts therefore cover what the listing
  // itself sets off.
  auto* color = add(task, new kv::client::ColorBucketModel());
  auto* exported = add(task, new kv::client::ExportBucketModel());
  const auto colorStarts = starts(color);
  const auto exportStarts = starts(exported);
  // Following the same model again must not double its connections.
  visual->listenColorsModel();
  // With the model listened to twice, a doubled connection would handle this one id twice and give
  // a count of 2.
  task.colors->push_back(color->getContentId());
  task.exports->push_back(exported->getContentId());
  EXPECT_EQ(colorStarts->count(), 1);
  EXPECT_EQ(exportStarts->count(), 0);
  // No solve was started for the export bucket, but it has been tied to the visibility context all
  // the same.
  EXPECT_EQ(exported->getFilterSolver()->getVisibilityContext(), context->getVisibilityContext());
}

TEST_F(VisualContext_, ModelsAndContentsOfAnotherKindOrGoneAreLeftAlone) {
  Task task = addTask();
  context->setActiveTask(task.id);
  // An id that names a layer, not a colours model, and one that names nothing.
  context->setActiveColorsModel(task.layer->getContentId(), false);
  // The id does name a content of the active task, so the lookup has to check the kind as well as
  // the id and end with no model.
  EXPECT_EQ(visual->getListenedColorsModel(), nullptr);
  context->setActiveExportsModel("missing");
  EXPECT_EQ(visual->getListenedExportsModel(), nullptr);

  follow(task);
  ASSERT_EQ(visual->getListenedColorsModel(), task.colors);
  // The handlers are called directly, since neither id would arrive this way from a model of the
  // right kind.
  visual->onColorAdded(task.layer->getContentId()); // a layer is a colour bucket too
  visual->onLayerAdded(task.color->getContentId()); // but a colour bucket is no layer
  EXPECT_EQ(task.color->getFilterSolver()->getConfContext(), context->getConfContext());
  // Removing a content from its container destroys it, so `task.colors` must not be dereferenced
  // from here on.
  ASSERT_TRUE(task.container->removeContent(task.colors->getContentId()));
  EXPECT_EQ(visual->getListenedColorsModel(), nullptr) << "forgotten when destroyed";
  ASSERT_TRUE(task.container->removeContent(task.visibility->getContentId()));
  EXPECT_EQ(visual->getListenedVisibilityModel(), nullptr);
  visual->onVisibilityModelContentChanged(); // its id names nothing now

  // The task's container leaves the session: nothing is looked up.
  ASSERT_TRUE(session->removeContainer(task.id));
  // The active task id now names no container in the session. Both calls only have to return,
  // which is why the test ends without a further check.
  visual->listenExportsModel();
  visual->onExportAdded("x");
  SUCCEED();
}

TEST_F(VisualContext_, AMissingAggregatedContentFailsTheLookUp) {
  Task task = addTask();
  std::vector<kv::asset::Content*> contents;
  EXPECT_EQ(kv::client::getContentAndDependencies<kv::client::ColorsModel>(
                *task.container, task.colors->getContentId(), nullptr, &contents),
            task.colors);
  // The contents come with the model itself first and the buckets it lists after it.
  EXPECT_EQ(contents, (std::vector<kv::asset::Content*>{task.colors, task.color}));
  // The list keeps the id of a bucket its container no longer holds.
  ASSERT_TRUE(task.container->removeContent(task.color->getContentId()));
  EXPECT_EQ(kv::client::getContentAndDependencies<kv::client::ColorsModel>(
                *task.container, task.colors->getContentId(), nullptr, &contents),
            nullptr);
  // The vector still held the model and the bucket from the first call, so a failed lookup has to
  // empty it, not just leave it alone.
  EXPECT_TRUE(contents.empty());
  // Following that model skips the dangling id.
  follow(task);
  // Following is more lenient than the lookup above: the same model with the same dangling id
  // gives null there but is still listened to here.
  EXPECT_EQ(visual->getListenedColorsModel(), task.colors);
}

TEST(LumerisPluginVisualContext, ActiveConfigurationsAreDeclaredToTheProjectScript) {
  lumerisplugintest::StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  kv::client::GuiScriptCustomizer* script = viewer.plugin->editScriptCustomizer();
  // The script is a minimal one with two functions and no `sConfContext` of its own, so the
  // variable read below has to come from the visual context.
  ASSERT_TRUE(script->initializeScriptCustomizer(
      QStringLiteral("function version_getVersion() { return 7; }\nfunction "
                     "idcard_compute(branches) { return 0; }\n")));
  kv::client::Context* context = viewer.plugin->editContext();
  ASSERT_TRUE(context->createVisualContext("vc"));
  context->setActiveVisualContextId("vc");
  context->editConfContext()->setActiveConfs({"c2", "c10"});
  context->editActiveVisualContext()->onConfContextChanged();
  // The order is kept as given. Sorting the names as text would put "c10" before "c2", so this
  // pair would show it.
  EXPECT_EQ(script->getGlobalVariables().value(QStringLiteral("sConfContext")).toStringList(),
            (QStringList{"c2", "c10"}));
  // Taken out while the viewer and its script are still alive, as `viewer` only goes at the end of
  // the test.
  EXPECT_TRUE(context->removeVisualContext("vc"));
}

} // namespace
