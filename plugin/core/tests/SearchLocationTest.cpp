// Locating search results over a build of the test cluster: the adapter's
// engine is connected, so the controller's solver and the selection's
// answer over PostgreSQL. The stand-in session schema lists two instance
// classes for every part (their leaves 1 and 2), and the build maps the
// part instances 1, 2, 3 to the geometry instances 10, 20, 30.
#include "ConnectedAdapter.h"
#include "QzLogCapture.h"

#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/Selection.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <list>
#include <memory>
#include <numeric>

namespace {

using kv::client::SearchResultCallout;
using kv::client::SearchResultController;
using kv::client::Selection;

// Drives a search result controller and a selection, joined as neighbours, through a connected
// engine and checks what locating parts and clicking call-outs leave in both. A part request goes
// to the controller, whose answer arrives later as a signal, and a click then passes one of the
// call-out targets on to the selection. Both helpers therefore wait in the event loop before a
// test reads results. The solvers are created once the adapter has connected and are released
// before it is torn down.
kv::tPIDVector Parts(std::vector<std::uint32_t> ids) {
  kv::tPIDVector list;
  list.editList(kv::BuildSource) = std::move(ids);
  return list;
}

class LumerisPluginSearchLocation : public plugintest::ConnectedAdapter {
protected:
  void SetUp() override {
    ConnectedAdapter::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check the
    // solvers would be created on an adapter that failed to start.
    if (HasFatalFailure()) return;
    mSelection.createUseCaseSolver();
    SearchResultController::Neighbours neighbours;
    neighbours.selection = &mSelection;
    mController.setNeighbours(neighbours);
    mController.createUseCaseSolver();
    kv::tGIIDVector geometry;
    std::list<kv::PartResult> results(1);
    mController.setSearchResults(results, geometry, false);
  }
  void TearDown() override {
    mController.releaseUseCaseSolver();
    mSelection.releaseUseCaseSolver();
    ConnectedAdapter::TearDown();
  }
  /// Locates the parts and waits for the answer to be merged.
  bool locate(std::vector<std::uint32_t> parts) {
    // The spy is connected before the request, so an answer signalled during the call itself is
    // counted too.
    QSignalSpy done(&mController, &SearchResultController::partInstancesSyncDone);
    mController.locateParts(Parts(std::move(parts)));
    return adaptertest::WaitFor([&] { return done.count() > 0; });
  }
  /// Runs a call-out action and waits for the selection it makes.
  bool click(SearchResultCallout::CallOutAction action, int index) {
    QSignalSpy synced(&mSelection, &Selection::selectionSyncDone);
    mController.onCallOutAction(action, index);
    return adaptertest::WaitFor([&] {
      // The signal's argument is the requester's tag, here the controller's address. A
      // synchronisation begun by somebody else, or one that leaves the selection empty, does not
      // end the wait.
      for (const QList<QVariant>& signal : synced)
        if (signal.at(0).value<void*>() == &mController && mSelection.getSelection().size(kv::BuildSource) > 0)
          return true;
      return false;
    });
  }

  Selection mSelection{nullptr};
  // Declared after the selection whose address it receives in SetUp, so it is destroyed first.
  SearchResultController mController;
};

TEST_F(LumerisPluginSearchLocation, ClassInstancesFromTheDatabaseSelectOnClick) {
  ASSERT_TRUE(locate({7}));
  EXPECT_EQ(mController.getDisplayState(), 2);
  EXPECT_EQ(mController.getLocatedGeometryInstances().getList(kv::BuildSource),
            (std::vector<std::uint32_t>{10, 20}));
  ASSERT_EQ(mController.getCalloutTargets().size(), 2u);
  EXPECT_TRUE(mSelection.isEmpty()) << "two class instances: none selected until a click";
  int located = 0, notDisplayable = 0;
  bool tooMany = false;
  mController.getInstanceCounts(kv::tPartId(7, kv::BuildSource), located, notDisplayable, tooMany);
  const auto& targets = mController.getCalloutTargets();
  EXPECT_EQ(std::uint64_t(located),
            targets[0]->partInstances.getAllSizeSum() + targets[1]->partInstances.getAllSizeSum());
  EXPECT_EQ(notDisplayable, 0);
  EXPECT_FALSE(tooMany);

  // Index 1 is the second call-out target, so the selection must hold that target's part instances
  // and not those of target 0.
  ASSERT_TRUE(click(SearchResultCallout::Select, 1));
  EXPECT_EQ(mSelection.getMode(), Selection::Replace);
  EXPECT_TRUE(mSelection.isSingleInstanceSelected());
  EXPECT_EQ(mSelection.getPartInstanceIds().getList(kv::BuildSource),
            targets[1]->partInstances.getList(kv::BuildSource));

  ASSERT_TRUE(click(SearchResultCallout::Center, 0));
  EXPECT_EQ(mSelection.getMode(), Selection::Replace | Selection::GoTo);
  EXPECT_TRUE(mSelection.isSingleInstanceSelected());
  EXPECT_EQ(mSelection.getPartInstanceIds().getList(kv::BuildSource),
            targets[0]->partInstances.getList(kv::BuildSource));
}

TEST_F(LumerisPluginSearchLocation, AFailedListingIsLoggedAndTheCacheStays) {
  ASSERT_TRUE(locate({7}));
  // Dropping the function makes the next listing fail in the database. Part 7 was listed before
  // the drop, part 8 is first asked for after it, and locate() must still see the done signal.
  ASSERT_EQ(run("DROP FUNCTION \"UserData_t\".getInstancesFromMetadataDocIds(int4[], bigint, bigint);"), "");
  qztest::LogCapture log;
  ASSERT_TRUE(locate({7, 8}));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to retrieve part instances ")) << "with the error text";
  EXPECT_EQ(mController.getLocatedGeometryInstances().getList(kv::BuildSource),
            (std::vector<std::uint32_t>{10, 20}))
      << "the cached part is still located";
  int located = 0, notDisplayable = 0;
  bool tooMany = false;
  mController.getInstanceCounts(kv::tPartId(8, kv::BuildSource), located, notDisplayable, tooMany);
  EXPECT_EQ(located, -1) << "the part the failed request asked for is not cached";
}

} // namespace
