// The selection over a build of the test cluster: the adapter's engine is
// connected, so its solver answers over PostgreSQL. The build maps the part
// instances 1, 2, 3 to the geometry instances 10, 20, 30.
#include "ConnectedAdapter.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Selection.h>

#include <KevraneDBAdapter/MetadataEngine.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/UseCaseSolver.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kv::client::Selection;
using Signal = std::pair<std::string, void*>;
using Signals = std::vector<Signal>;

// Sends requests to a selection and compares the signals it emits, their order and requester tags,
// and the geometry and part ids it holds afterwards. A log connected to the selection collects the
// signals of one request at a time, up to the end of its synchronisation. The fixture tests use a
// solver over a connected engine; the others use a selection without a solver and the one inside a
// started plug-in. Requesters are addresses of local variables, compared as tags and not read
// through.
void* const kReplayedParts = reinterpret_cast<void*>(std::uintptr_t(0xDEADBEEF));

kv::tGIIDVector Geometry(std::vector<std::uint32_t> ids) {
  kv::tGIIDVector list;
  list.editList(kv::BuildSource) = std::move(ids);
  return list;
}

kv::tPIIDVector Parts(std::vector<std::uint32_t> ids) {
  kv::tPIIDVector list;
  list.editList(kv::BuildSource) = std::move(ids);
  return list;
}

// Every signal of the selection, in order, with its requester.
class SignalLog {
public:
  // The connected functions keep the address of this log, so it has to stay where it is while the
  // selection can still emit.
  explicit SignalLog(Selection& selection) {
    QObject::connect(&selection, &Selection::selectionBeginSync, [this](void* r) { mSeen.emplace_back("begin", r); });
    QObject::connect(&selection, &Selection::selectionSyncDone, [this](void* r) {
      mSeen.emplace_back("done", r);
      // Counted apart from the list because the list is emptied for each request, while this
      // number keeps growing and can be compared with an earlier value.
      ++mDone;
    });
    QObject::connect(&selection, &Selection::geometricInstancesReady,
                     [this](void* r) { mSeen.emplace_back("geometry", r); });
    QObject::connect(&selection, &Selection::partReady, [this](void* r) { mSeen.emplace_back("parts", r); });
  }
  /// What the request sent until its synchronisation finished.
  Signals take(const std::function<void()>& request) {
    mSeen.clear();
    // Read before the request is made, so a synchronisation that finishes inside the call already
    // satisfies the wait.
    const int before = mDone;
    request();
    EXPECT_TRUE(adaptertest::WaitFor([&] { return mDone > before; }));
    // Moving leaves the member in an unspecified state, which is fine because the next call clears
    // it before recording.
    return std::move(mSeen);
  }

private:
  Signals mSeen;
  int mDone = 0;
};

// Gives each test a new selection with a solver, so no test starts with a remembered request or
// requester tag from another.
class LumerisPluginSelectionSolver : public plugintest::ConnectedAdapter {
protected:
  void SetUp() override {
    ConnectedAdapter::SetUp();
    if (HasFatalFailure()) return;
    mSelection.createUseCaseSolver();
  }
  void TearDown() override {
    // The solver is released while the adapter it answers through is still connected.
    mSelection.releaseUseCaseSolver();
    ConnectedAdapter::TearDown();
  }

  Selection mSelection{nullptr};
  // Built from the selection, so it must be declared after it.
  SignalLog mLog{mSelection};
};

TEST_F(LumerisPluginSelectionSolver, EachRequestSignalsInItsOrderWithItsRequester) {
  // Left without values because their addresses alone matter: each step gets a tag of its own.
  int a, b, c, d, e, f, g, h, i;
  struct Step {
    const char* name;
    std::function<void()> request;
    Signals expected;
    std::vector<std::uint32_t> geometry;
    std::vector<std::uint32_t> parts;
  };
  // The steps share one selection, so each starts from the ids and the tag left by the one before.
  // A request that begins no synchronisation still signals under the last tag begun: "one id"
  // passes &d but reports &b. It resolves no parts either, so the part ids stay {1, 3} although
  // the geometry is now {20}. In the toggle step, {20, 30} applied to {10, 30} adds 20 and takes
  // out 30, giving {10, 20}.
  const std::vector<Step> steps = {
      {"geometry alone: the tags of the last synchronisation started (none yet)",
       [&] { mSelection.setSelection(Geometry({10}), Selection::Replace, &a, false); },
       {{"geometry", nullptr}, {"done", nullptr}}, {10}, {}},
      {"geometry resolving parts", [&] { mSelection.setSelection(Geometry({10, 30}), Selection::Replace, &b, true); },
       {{"geometry", nullptr}, {"begin", &b}, {"parts", &b}, {"done", &b}}, {10, 30}, {1, 3}},
      {"the same set again changes nothing and begins nothing",
       [&] { mSelection.setSelection(Geometry({10, 30}), Selection::Replace, &c, true); },
       {{"geometry", &b}, {"done", &b}}, {10, 30}, {1, 3}},
      {"one id", [&] { mSelection.setSelection(Geometry({20}), Selection::Replace, &d, false); },
       {{"geometry", &b}, {"done", &b}}, {20}, {1, 3}},
      {"flags 3 on the only selected id clears: an empty result",
       [&] { mSelection.setSelection(Geometry({20}), Selection::Replace | Selection::PointPick, &e, true); },
       {{"geometry", &b}, {"begin", &e}, {"done", &e}}, {}, {}},
      {"part instances", [&] { mSelection.setSelectionFromPartInstances(Parts({1, 3}), Selection::Replace, &f, false); },
       {{"begin", &f}, {"geometry", &f}, {"done", &f}}, {10, 30}, {1, 3}},
      {"flags 2 toggles each id", [&] { mSelection.setSelection(Geometry({20, 30}), Selection::PointPick, &g, false); },
       {{"geometry", &f}, {"done", &f}}, {10, 20}, {1, 3}},
      {"filter",
       [&] { EXPECT_TRUE(mSelection.selectFromFilter(nullptr, nullptr, nullptr, Selection::Replace, &h)); },
       {{"begin", &h}, {"geometry", &h}, {"done", &h}}, {10, 20}, {1, 2}},
      {"clear", [&] { mSelection.clearSelection(&i); },
       {{"begin", &i}, {"geometry", &i}, {"parts", &i}, {"done", &i}}, {}, {}},
  };
  for (const Step& step : steps) {
    // take() returns once the step's done signal has arrived, so the id lists compared next are
    // those the request left behind.
    EXPECT_EQ(mLog.take(step.request), step.expected) << step.name;
    EXPECT_EQ(mSelection.getSelection().getList(kv::BuildSource), step.geometry) << step.name;
    EXPECT_EQ(mSelection.getPartInstanceIds().getList(kv::BuildSource), step.parts) << step.name;
  }
}

TEST_F(LumerisPluginSelectionSolver, AConfigurationChangeReplaysTheLastRequest) {
  int geometryRequester, partRequester;
  mLog.take([&] { mSelection.setSelection(Geometry({10}), Selection::Replace, &geometryRequester, true); });
  EXPECT_TRUE(mSelection.isSingleInstanceSelected());
  // The geometry signal comes before the new synchronisation begins and so still carries the
  // earlier requester. From "begin" onwards the tag is null.
  EXPECT_EQ(mLog.take([&] { mSelection.onConfContextChanged(); }),
            (Signals{{"geometry", &geometryRequester}, {"begin", nullptr}, {"parts", nullptr}, {"done", nullptr}}))
      << "geometry ids are selected again under a null requester";
  EXPECT_EQ(mSelection.getPartInstanceIds().getList(kv::BuildSource), (std::vector<std::uint32_t>{1}));

  mLog.take([&] { mSelection.setSelectionFromPartInstances(Parts({2, 3}), Selection::Replace, &partRequester, false); });
  EXPECT_FALSE(mSelection.isSingleInstanceSelected());
  // Part instances have to be solved before their geometry is known, so "begin" comes first here
  // and all three signals carry the replay's tag.
  EXPECT_EQ(mLog.take([&] { mSelection.onConfContextChanged(); }),
            (Signals{{"begin", kReplayedParts}, {"geometry", kReplayedParts}, {"done", kReplayedParts}}))
      << "part instances are solved again under 0xDEADBEEF";
  // The replay must reach the same geometry again: parts 2 and 3 map to 20 and 30.
  EXPECT_EQ(mSelection.getSelection().getList(kv::BuildSource), (std::vector<std::uint32_t>{20, 30}));

  // Clearing also drops the remembered request. The flag is connected after this has finished, so
  // the signals of the clear itself do not set it.
  mLog.take([&] { mSelection.clearSelection(nullptr); });
  bool signalled = false;
  QObject::connect(&mSelection, &Selection::selectionBeginSync, [&] { signalled = true; });
  QObject::connect(&mSelection, &Selection::geometricInstancesReady, [&] { signalled = true; });
  mSelection.onConfContextChanged();
  EXPECT_FALSE(signalled) << "nothing to replay after a clear";
}

TEST(LumerisPluginSelection, PartAndFilterRequestsNeedASolver) {
  // No solver is created for this selection. Requests that need one to find their geometry must
  // return false before they signal anything.
  Selection selection(nullptr);
  SignalLog log(selection);
  int requester;
  bool signalled = false;
  QObject::connect(&selection, &Selection::selectionBeginSync, [&] { signalled = true; });
  QObject::connect(&selection, &Selection::geometricInstancesReady, [&] { signalled = true; });
  EXPECT_FALSE(selection.setSelectionFromPartInstances(Parts({1}), Selection::Replace, &requester, true));
  EXPECT_FALSE(selection.selectFromFilter(nullptr, nullptr, nullptr, Selection::Replace, &requester));
  EXPECT_FALSE(signalled);
  // A geometry request resolving parts updates the ids and stops there.
  selection.setSelection(Geometry({5}), Selection::Replace, &requester, true);
  // The flag was still false after the two refused requests, so it is the geometry request that
  // has set it.
  EXPECT_TRUE(signalled);
  // The ids are read without waiting: a geometry request sets them during the call, and there is
  // no solver to answer later.
  EXPECT_EQ(selection.getSelection().getList(kv::BuildSource), (std::vector<std::uint32_t>{5}));
}

// The plug-in's selection follows the configuration context of the active
// visual context, and none when the active visual context has none.
TEST(LumerisPluginSelection, FollowsTheActiveVisualContextsConfigurationOnly) {
  lumerisplugintest::StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  Selection* selection = viewer.plugin->editSelection();
  kv::client::Context* context = viewer.plugin->editContext();
  ASSERT_TRUE(selection && context);
  ASSERT_TRUE(context->createVisualContext("followed"));
  context->setActiveVisualContextId("followed");
  kv::client::ConfContext* followed = context->editConfContext();
  ASSERT_NE(followed, nullptr);
  int requester;
  // Gives the selection a request to replay. Without one, a configuration change would emit
  // nothing and the test could not tell whether the context is followed.
  selection->setSelection(Geometry({10}), Selection::Replace, &requester, false);
  std::vector<void*> tags;
  // Connected after the request above, so the list holds tags from the replay alone.
  QObject::connect(selection, &Selection::geometricInstancesReady, [&](void* tag) { tags.push_back(tag); });
  emit followed->confChanged();
  // More than one tag would mean that the selection is connected to the same configuration context
  // more than once.
  EXPECT_EQ(tags.size(), 1u) << "replayed once";

  // An unknown id leaves the plug-in without a configuration context, while the former one still
  // exists and can emit. The selection must have been disconnected from it by then.
  context->setActiveVisualContextId("no such visual context");
  EXPECT_EQ(context->editConfContext(), nullptr);
  tags.clear();
  emit followed->confChanged();
  EXPECT_TRUE(tags.empty()) << "the former configuration context is not followed any more";
}

} // namespace
