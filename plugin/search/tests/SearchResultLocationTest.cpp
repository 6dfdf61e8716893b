// Locating result parts: the controller asks its solver (answered from a
// table, PartInstanceTable.h) for the parts' class instances, selects them
// in a real selection and, run by the software engine's rendering context,
// places call-outs in a real graphics scene. Toasts and camera moves are
// recorded through the controller's neighbours: the overlay that shows
// toasts needs the viewer's declarative overlay, and the navigation manager
// the viewer's application, neither of which runs in these tests.
#include "PartInstanceTable.h"
#include "QzLogCapture.h"

#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/Selection.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using kv::client::PartInstanceClassResult;
using kv::client::SearchResultCallout;
using kv::client::SearchResultController;
using kv::client::Selection;
using V3 = Wm4::Vector3<float>;

// The view, the engine's context and its viewport all use this size, so projected positions and
// graphics scene coordinates agree and the optical axis lands on (400, 300).
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Fills only the build-source list of an id container. `List` appears nowhere in the parameters,
// so each call has to name it, as in Ids<kv::tGIIDVector>({10, 20}).
template <class List> List Ids(std::vector<std::uint32_t> ids) {
  List list;
  list.editList(kv::BuildSource) = std::move(ids);
  return list;
}

/// A class instance with part instances, geometry (none: not displayable)
/// and its box centred on `centre`.
PartInstanceClassResult Instance(std::uint32_t id, std::vector<std::uint32_t> parts,
                                 std::vector<std::uint32_t> geometry, V3 centre = V3(0, 0, 5)) {
  PartInstanceClassResult record;
  record.instanceClassId = kv::tPartInstanceClassId(id, kv::BuildSource);
  record.partInstances = Ids<kv::tPIIDVector>(std::move(parts));
  record.geometryInstances = Ids<kv::tGIIDVector>(std::move(geometry));
  record.box.Center = centre;
  return record;
}

kv::tPartId Part(std::uint32_t id) { return kv::tPartId(id, kv::BuildSource); }

// Sets up a controller with a real selection, view and engine, and with recorded toasts and camera
// moves. A test fills table->parts, calls locate() to send and answer the request, then frame() to
// let the controller place its call-outs, and reads the outcome through selectedParts() and
// shown(). The controller is declared after the selection, view and engine it works with, so it is
// destroyed before them.
class SearchResultLocation : public ::testing::Test {
protected:
  void SetUp() override {
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(kWidth, kHeight);
    // A widget over the top right corner, as the results list floats over
    // the view: with one registered the call-out area is built.
    panel = new QWidget(&view);
    panel->setGeometry(700, 0, 60, 40);
    view.show();
    QCoreApplication::processEvents();

    engine.setScene(new qz::qzScene());
    engine.setCameraNode(new qz::qzCameraNode(new qz::qzCamera()));
    engine.resizeContext({kWidth, kHeight});
    engine.setViewport({0, 0}, {kWidth, kHeight});
    qz::qzCamera* camera = engine.getCameraNode()->editCamera(true, true);
    // The camera stands at the origin and looks along +z, with +y up and +x to the right.
    camera->SetFrame(V3(0, 0, 0), V3(0, 0, 1), V3(0, 1, 0), V3(1, 0, 0));
    // At distance 1 the view spans -1 to 1 across and -0.75 to 0.75 upwards, the same 4:3 as 800
    // by 600. A point (x, 0, z) in front therefore appears at 400 + x / z * 400: (1, 0, 5) gives
    // 480.
    camera->SetFrustum(-1.0f, 1.0f, -0.75f, 0.75f, 1.0f, 1.0e6f);
    camera->updateMatrices();

    SearchResultController::Neighbours neighbours;
    neighbours.selection = &selection;
    neighbours.view = &view;
    neighbours.showToast = [this](const QString& text, int duration) {
      toasts.push_back(text);
      durations.push_back(duration);
    };
    neighbours.clearToast = [this] { ++clearedToasts; };
    neighbours.moveToCenterOfInterest = [this](const V3& point, int duration, bool keep) {
      moves.push_back({point, duration, keep});
    };
    controller.setNeighbours(neighbours);
    controller.registerOverlayWidget(panel);
    // MakeTableSolver also sets `table`, which the tests need from here on to fill in answers and
    // release them.
    controller.setUseCaseSolver(plugintest::MakeTableSolver(table));
    // Named variables, not temporaries, because setSearchResults exchanges their contents with the
    // controller's own. These results put the display state at 1.
    kv::tGIIDVector geometry = Ids<kv::tGIIDVector>({10, 20, 30});
    std::list<kv::PartResult> results(1);
    controller.setSearchResults(results, geometry, false);
  }

  /// Locates the parts and answers the request, if one started.
  void locate(std::vector<std::uint32_t> parts) {
    controller.locateParts(Ids<kv::tPIDVector>(std::move(parts)));
    // answer() is false when no request waits, as when all parts came from the cache; then there
    // is nothing to wait for. Otherwise the answer arrives through the event loop, which has to be
    // pumped until the display state has left 1.
    if (table->answer()) pump([&] { return !table->pending() && controller.getDisplayState() != 1; });
  }
  // Stops after 100 turns at the latest, so a condition that is never met ends in a failed
  // expectation and not in a hang. A predicate that stays false uses up all the turns, which gives
  // late notifications time to arrive.
  static void pump(const std::function<bool()>& done) {
    for (int turn = 0; turn < 100 && !done(); ++turn) QCoreApplication::processEvents();
  }
  // Placing call-outs needs the camera in the rendering context, so tests call this after locate()
  // and before looking at shown().
  void frame() { controller.updateController(engine.editRenderingContext()); }
  // The controller keeps hidden call-outs, so they are filtered out here. The order of getCallouts
  // is kept, which puts the nearest target first.
  std::vector<SearchResultCallout*> shown() const {
    std::vector<SearchResultCallout*> visible;
    for (SearchResultCallout* callout : controller.getCallouts())
      if (callout->isVisible()) visible.push_back(callout);
    return visible;
  }
  std::vector<std::uint32_t> selectedParts() const {
    return selection.getPartInstanceIds().getList(kv::BuildSource);
  }

  struct Move {
    V3 point;
    int duration;
    bool keepDistance;
  };

  QGraphicsScene graphics{0, 0, kWidth, kHeight};
  QGraphicsView view{&graphics};
  QWidget* panel = nullptr;
  qz::qzSoftwareRendererEngine engine;
  Selection selection{nullptr};
  SearchResultController controller;
  searchtest::PartInstanceTable* table = nullptr;
  std::vector<QString> toasts;
  std::vector<int> durations;
  int clearedToasts = 0;
  std::vector<Move> moves;
};

TEST_F(SearchResultLocation, ControllerOfTheEngine) {
  EXPECT_EQ(controller.getPriority(), 1000);
  // 1 means results are set but no parts are located yet; it becomes 2 after locating and 0 when
  // cleared or disabled.
  EXPECT_EQ(controller.getDisplayState(), 1);
  controller.setControllerEnabled(false);
  EXPECT_EQ(controller.getDisplayState(), 0) << "a disabled controller shows nothing";
  controller.setControllerEnabled(true);
  EXPECT_EQ(controller.getResultGeometryInstances().getList(kv::BuildSource), (std::vector<std::uint32_t>{10, 20, 30}));
  EXPECT_EQ(controller.getSearchResults().size(), 1u);
}

TEST_F(SearchResultLocation, CachedPartsAreAnsweredAtOnce) {
  table->parts[Part(4)].instanceClasses = {Instance(1, {100}, {10})};
  table->parts[Part(4)].geometryInstances = Ids<kv::tGIIDVector>({10});
  locate({4});
  ASSERT_EQ(table->requests.size(), 1u);
  EXPECT_EQ(table->requests[0], std::vector<std::uint32_t>{4});

  // The spies are created only now, so their counts leave out the first round, which filled the
  // cache.
  QSignalSpy begin(&controller, &SearchResultController::beginPartInstancesSync);
  QSignalSpy done(&controller, &SearchResultController::partInstancesSyncDone);
  QSignalSpy visibility(&controller, &SearchResultController::searchResultVisibilityChanged);
  controller.locateParts(Ids<kv::tPIDVector>({4}));
  EXPECT_EQ(begin.count(), 1);
  EXPECT_EQ(done.count(), 1) << "at once, from the cache";
  EXPECT_EQ(visibility.count(), 1);
  EXPECT_FALSE(table->pending());
  EXPECT_EQ(table->requests.size(), 1u) << "no second request";
  EXPECT_EQ(controller.getDisplayState(), 2);
  EXPECT_EQ(controller.getLocatedGeometryInstances().getList(kv::BuildSource), std::vector<std::uint32_t>{10});

  // Only the parts not cached are asked, once each, sorted.
  controller.locateParts(Ids<kv::tPIDVector>({9, 4, 7, 9}));
  // 4 is cached and 9 was given twice, which leaves 7 and 9 to ask for.
  ASSERT_EQ(table->requests.size(), 2u);
  EXPECT_EQ(table->requests[1], (std::vector<std::uint32_t>{7, 9}));
}

// A single class instance with geometry is selected and pointed at, several are only pointed at,
// and instances without geometry are selected, a shared part instance once: {102} and {100, 102}
// give {100, 102}.
TEST_F(SearchResultLocation, WhatIsSelectedAndPointedAt) {
  struct Case {
    const char* name;
    std::vector<PartInstanceClassResult> instances;
    std::vector<std::uint32_t> selected; // part instances; empty: none selected
    std::size_t callouts;
    bool toast;
  };
  std::vector<PartInstanceClassResult> many;
  // Instance i lies at distance 5 + i, so ids and distances rise together and the last, at 69, is
  // the farthest.
  for (std::uint32_t i = 0; i < 65; ++i) many.push_back(Instance(i + 1, {1000 + i}, {i + 1}, V3(0, 0, 5.0f + i)));
  std::vector<PartInstanceClassResult> sixtyFour(many.begin(), many.begin() + 64);
  const std::vector<Case> cases = {
      {"one class instance with geometry: its part instances, one call-out",
       {Instance(1, {100, 101}, {10})}, {100, 101}, 1, false},
      {"no geometry: every part instance selected, no call-out",
       {Instance(1, {102}, {}), Instance(2, {100, 102}, {})}, {100, 102}, 0, false},
      {"two with geometry: nothing selected, two call-outs",
       {Instance(1, {100}, {10}), Instance(2, {101}, {20})}, {}, 2, false},
      {"64: all pointed at, no toast", sixtyFour, {}, 64, false},
      {"65: the 64 nearest and the toast", many, {}, 64, true},
  };
  std::uint32_t part = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toasts.clear();
    clearedToasts = 0;
    // Each case uses a new part id; with the same one the cache would answer with the instances of
    // the case before.
    kv::client::PartInstanceResults& entry = table->parts[Part(part)];
    entry.instanceClasses = c.instances;
    for (const auto& record : c.instances) entry.geometryInstances.insertFromConst(record.geometryInstances);
    locate({part++});
    frame();
    EXPECT_EQ(selectedParts(), c.selected);
    EXPECT_EQ(shown().size(), c.callouts);
    EXPECT_EQ(controller.getDisplayState(), 2);
    if (c.toast) {
      ASSERT_EQ(toasts.size(), 1u);
      EXPECT_EQ(toasts[0], "Only the 64 nearest class instances (over 65) are located.");
      EXPECT_EQ(durations[0], 2500);
    } else {
      EXPECT_TRUE(toasts.empty());
      if (c.callouts > 1) EXPECT_EQ(clearedToasts, 1) << "a toast shown before goes";
    }
  }
  EXPECT_EQ(controller.getCallouts().size(), 64u) << "never more than 64 call-outs";
  // The 65 targets at 5, 6, ... in front: the nearest on top, the farthest
  // left out.
  std::vector<int> indices;
  for (SearchResultCallout* callout : shown()) indices.push_back(callout->getIndex());
  // Targets are numbered from 0, so index 64 is the 65th, the one left out.
  EXPECT_EQ(std::count(indices.begin(), indices.end(), 64), 0);
  EXPECT_FLOAT_EQ(controller.getCallouts()[0]->zValue(), 1.0f);
}

TEST_F(SearchResultLocation, ACalloutBehindTheCameraIsOnTheFreeAreaBorder) {
  // The first instance is 1 away and straight ahead; the second, behind and to the left, is about
  // 1.12 away (the root of 0.25 + 1), so it comes second.
  table->parts[Part(1)].instanceClasses = {Instance(1, {100}, {10}, V3(0, 0, 1)),
                                           Instance(2, {101}, {20}, V3(-0.5f, 0, -1))};
  table->parts[Part(1)].geometryInstances = Ids<kv::tGIIDVector>({10, 20});
  locate({1});
  frame();
  const auto callouts = shown();
  ASSERT_EQ(callouts.size(), 2u);
  EXPECT_EQ(callouts[0]->getIndex(), 0) << "the nearest first";
  EXPECT_DOUBLE_EQ(callouts[0]->pos().x(), 400);
  EXPECT_DOUBLE_EQ(callouts[0]->pos().y(), 300);
  EXPECT_EQ(callouts[0]->getDisc()->brush().color(), QColor(200, 32, 32));
  EXPECT_EQ(callouts[1]->getIndex(), 1);
  // The paler fill marks the target behind the camera; its call-out goes to the left border
  // because the target lies at negative x.
  EXPECT_EQ(callouts[1]->getDisc()->brush().color(), QColor(200, 120, 120));
  EXPECT_NEAR(callouts[1]->pos().x(), 16, 1e-3) << "on the inner edge of the left band";
}

TEST_F(SearchResultLocation, CalloutsFollowTheCameraOnlyWhenTheSceneSaysItMoved) {
  table->parts[Part(1)].instanceClasses = {Instance(1, {100}, {10}, V3(0, 0, 5)), Instance(2, {101}, {20}, V3(1, 0, 5))};
  table->parts[Part(1)].geometryInstances = Ids<kv::tGIIDVector>({10, 20});
  locate({1});
  qz::qzScene* scene = engine.getScene();
  // 0x14 combines the two bits that the loop below sets one at a time, 0x10 and 0x04.
  ASSERT_EQ(scene->getDirtinessFlags() & 0x14u, 0u) << "a still scene to begin with";
  // Newly located parts are placed even though neither bit is set.
  frame();
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_DOUBLE_EQ(shown()[0]->pos().x(), 400);

  // The camera moves to the right; until the scene says so, nothing moves.
  qz::qzCamera* camera = engine.getCameraNode()->editCamera(true, true);
  camera->SetFrame(V3(0.5f, 0, 0), V3(0, 0, 1), V3(0, 1, 0), V3(1, 0, 0));
  camera->updateMatrices();
  frame();
  EXPECT_DOUBLE_EQ(shown()[0]->pos().x(), 400);
  float x = 0.5f;
  for (std::uint32_t bit : {0x10u, 0x04u}) {
    SCOPED_TRACE(bit);
    scene->setDirty(bit, false, false);
    frame();
    ASSERT_EQ(shown().size(), 2u);
    const auto callouts = shown();
    // Looked up by index because the order by distance changes: from x = 0.5 both targets are
    // equally far, and from x = 1 the second is nearer.
    const auto first = std::find_if(callouts.begin(), callouts.end(), [](auto* c) { return c->getIndex() == 0; });
    ASSERT_NE(first, callouts.end());
    // The target stays at (0, 0, 5) while the camera goes right: x = 0.5 gives 360 and x = 1 gives
    // 320.
    EXPECT_NEAR((*first)->pos().x(), 400 - x / 5 * 400, 1e-3) << "the first target, left of the centre";
    // The next frame's flags alone.
    scene->Clean_Flags();
    x += 0.5f;
    camera->SetFrame(V3(x, 0, 0), V3(0, 0, 1), V3(0, 1, 0), V3(1, 0, 0));
    camera->updateMatrices();
  }
}

// The counts are of part instances, not class instances: part 1 has two with geometry (100, 101)
// and one without (102).
TEST_F(SearchResultLocation, InstanceCounts) {
  kv::client::PartInstanceResults& mixed = table->parts[Part(1)];
  mixed.instanceClasses = {Instance(1, {100, 101}, {10}), Instance(2, {102}, {})};
  mixed.geometryInstances = Ids<kv::tGIIDVector>({10});
  kv::client::PartInstanceResults& crowded = table->parts[Part(2)];
  // Every instance gets two ids of its own, from 1 and 2 up to 19999 and 20000, which makes 20000
  // part instances for the part.
  for (std::uint32_t i = 0; i < 10000; ++i) crowded.instanceClasses.push_back(Instance(i + 1, {i * 2 + 1, i * 2 + 2}, {i + 1}));
  crowded.geometryInstances = Ids<kv::tGIIDVector>({1, 2, 3});
  locate({1, 2});
  frame();

  struct Case {
    std::uint32_t part;
    int located, notDisplayable;
    bool tooMany;
  };
  for (const Case& c : {Case{1, 2, 1, false}, Case{2, 20000, 0, true}, Case{3, -1, -1, false}}) {
    // Starting from 7 shows that both numbers are written in each case, also with -1 for part 3,
    // which was never located.
    int located = 7, notDisplayable = 7;
    bool tooMany = false;
    controller.getInstanceCounts(Part(c.part), located, notDisplayable, tooMany);
    EXPECT_EQ(located, c.located) << c.part;
    EXPECT_EQ(notDisplayable, c.notDisplayable) << c.part;
    EXPECT_EQ(tooMany, c.tooMany) << c.part;
  }
  // Both targets come from part 1, so its class instance without geometry is listed as well.
  EXPECT_EQ(controller.getCalloutTargets().size(), 2u) << "the crowded part's instances are not stored";
  EXPECT_EQ(controller.getLocatedGeometryInstances().getList(kv::BuildSource), (std::vector<std::uint32_t>{1, 2, 3, 10}))
      << "its geometry still counts as located";
}

TEST_F(SearchResultLocation, ASolverErrorIsLoggedOnceAndTheCacheGoesOn) {
  table->parts[Part(1)].instanceClasses = {Instance(1, {100}, {10})};
  table->parts[Part(1)].geometryInstances = Ids<kv::tGIIDVector>({10});
  locate({1});
  qztest::LogCapture log;
  // From here on the table answers with this error, so part 2 below gets no instances; part 1
  // still comes from the cache.
  table->error = QString::fromUtf8("connexion refusée");
  locate({1, 2});
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to retrieve part instances connexion refusée"));
  EXPECT_EQ(controller.getLocatedGeometryInstances().getList(kv::BuildSource), std::vector<std::uint32_t>{10});

  // A second capture, because the first one already holds the message. The table's error is still
  // set, so a new request would log it again.
  qztest::LogCapture again;
  locate({1});
  EXPECT_FALSE(again.has(qz::CRITICAL, "", "Fail to retrieve part instances connexion refusée"))
      << "an answer from the cache reports no earlier error";
}

TEST_F(SearchResultLocation, CalloutClicksSelectCentreOrTurnTheCamera) {
  table->parts[Part(1)].instanceClasses = {Instance(1, {100}, {10}, V3(0, 0, 5)),
                                           Instance(2, {200, 201}, {20}, V3(1, 2, 8))};
  table->parts[Part(1)].geometryInstances = Ids<kv::tGIIDVector>({10, 20});
  locate({1});
  frame();
  ASSERT_EQ(shown().size(), 2u);
  QSignalSpy cleared(&selection, &Selection::selectionSyncDone);
  // Call-outs are hidden and not deleted when results are cleared, so this pointer stays usable to
  // the end of the test.
  SearchResultCallout* second = shown()[1];
  emit second->userAction(SearchResultCallout::Select, second->getIndex());
  EXPECT_EQ(selectedParts(), (std::vector<std::uint32_t>{200, 201}));
  ASSERT_GE(cleared.count(), 1);
  // The first argument names the requester; the controller passes itself, which sets its own
  // changes apart from those that must stop a request.
  EXPECT_EQ(cleared.last().at(0).value<void*>(), &controller) << "this controller asks";

  // The index in the signal counts, not the call-out's own: this is the call-out of target 1, yet
  // target 0's part instance is selected.
  emit second->userAction(SearchResultCallout::Center, 0);
  EXPECT_EQ(selectedParts(), std::vector<std::uint32_t>{100});

  emit second->userAction(SearchResultCallout::Reorient, 1);
  // The one recorded move is from Reorient, so neither Select nor Center moved the camera. It goes
  // to the centre of target 1's box.
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].point, V3(1, 2, 8));
  EXPECT_EQ(moves[0].duration, 350);
  EXPECT_TRUE(moves[0].keepDistance);

  // Indices beyond the targets (results changed under the call-out).
  for (int index : {-1, 2, 64}) {
    emit second->userAction(SearchResultCallout::Select, index);
    emit second->userAction(SearchResultCallout::Reorient, index);
  }
  EXPECT_EQ(selectedParts(), std::vector<std::uint32_t>{100});
  EXPECT_EQ(moves.size(), 1u);
  controller.clearResults(true);
  emit second->userAction(SearchResultCallout::Select, 0);
  EXPECT_EQ(moves.size(), 1u);
  EXPECT_TRUE(shown().empty()) << "cleared results hide the call-outs";
}

TEST_F(SearchResultLocation, ClearingOrAnotherSelectionStopsTheRequest) {
  // Called without locate(), which would answer at once; the request has to stay pending to be
  // stopped.
  controller.locateParts(Ids<kv::tPIDVector>({5}));
  ASSERT_TRUE(table->pending());
  selection.clearSelection(&selection); // another requester
  EXPECT_EQ(table->cancelled, 1);

  controller.locateParts(Ids<kv::tPIDVector>({6}));
  ASSERT_TRUE(table->pending());
  QSignalSpy visibility(&controller, &SearchResultController::searchResultVisibilityChanged);
  controller.clearController();
  EXPECT_EQ(table->cancelled, 2);
  EXPECT_EQ(visibility.count(), 1);
  EXPECT_EQ(controller.getDisplayState(), 0);
  EXPECT_TRUE(controller.getResultGeometryInstances().isAllEmpty());
  EXPECT_TRUE(controller.getSearchResults().empty());
  int located = 0, notDisplayable = 0;
  bool tooMany = true;
  controller.getInstanceCounts(Part(6), located, notDisplayable, tooMany);
  EXPECT_EQ(located, -1);

  // Without a solver (no build) nothing is asked.
  controller.releaseUseCaseSolver();
  // New results are set so that the missing solver is the one reason left for asking nothing.
  kv::tGIIDVector geometry = Ids<kv::tGIIDVector>({10});
  std::list<kv::PartResult> results(1);
  controller.setSearchResults(results, geometry, false);
  QSignalSpy begin(&controller, &SearchResultController::beginPartInstancesSync);
  controller.locateParts(Ids<kv::tPIDVector>({6}));
  EXPECT_EQ(begin.count(), 0);
  EXPECT_TRUE(results.empty()) << "the caller gets the cleared containers back";
}

// A stopped request still reports done (the cancel's notification), and a
// request that finished just before the results were cleared reports
// afterwards: neither may change what the controller shows or selects.
TEST_F(SearchResultLocation, AnAnswerAfterItsRequestStoppedChangesNothing) {
  table->parts[Part(4)].instanceClasses = {Instance(1, {100}, {10})};
  table->parts[Part(4)].geometryInstances = Ids<kv::tGIIDVector>({10});
  table->parts[Part(5)].instanceClasses = {Instance(2, {200}, {20})};
  // Part 4 is now cached, so the request for {4, 5} below asks for part 5 alone.
  locate({4});

  // Cancelled by another requester's selection: that selection stays.
  controller.locateParts(Ids<kv::tPIDVector>({4, 5}));
  ASSERT_TRUE(table->pending());
  selection.clearSelection(&selection);
  ASSERT_EQ(table->cancelled, 1);
  selection.setSelectionFromPartInstances(Ids<kv::tPIIDVector>({300}), Selection::Replace, &selection, false);
  QSignalSpy visibility(&controller, &SearchResultController::searchResultVisibilityChanged);
  pump([] { return false; });
  EXPECT_EQ(selectedParts(), std::vector<std::uint32_t>{300});
  EXPECT_EQ(visibility.count(), 0);

  // Cleared while in flight, or answered and cleared before the answer
  // was delivered: the state stays 0 and nothing is cached.
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "answered" : "in flight");
    kv::tGIIDVector geometry = Ids<kv::tGIIDVector>({10, 20});
    std::list<kv::PartResult> results(1);
    controller.setSearchResults(results, geometry, false);
    controller.locateParts(Ids<kv::tPIDVector>({5}));
    ASSERT_TRUE(table->pending());
    // The answer is released, but no events are processed before the results are cleared, so its
    // delivery comes too late.
    if (answered) ASSERT_TRUE(table->answer());
    controller.clearResults(true);
    // Signals from setting and clearing the results don't count here, only what the late answer
    // brings.
    visibility.clear();
    pump([] { return false; });
    EXPECT_EQ(controller.getDisplayState(), 0);
    EXPECT_EQ(visibility.count(), 0);
    int located = 0, notDisplayable = 0;
    bool tooMany = false;
    controller.getInstanceCounts(Part(5), located, notDisplayable, tooMany);
    // -1 means that part 5 isn't known: a cached answer would have given a count.
    EXPECT_EQ(located, -1);
  }
}

// Wide answers: parts of thousands of class instances without geometry,
// whose part instances arrive out of order and shared between parts. They
// are gathered and sorted once (merged one class instance at a time they
// took minutes).
TEST_F(SearchResultLocation, ManyClassInstancesWithoutGeometryAreSelectedOnce) {
  constexpr std::uint32_t kParts = 20;
  constexpr std::uint32_t kPerPart = 5000;
  std::vector<std::uint32_t> asked;
  for (std::uint32_t part = 0; part < kParts; ++part) {
    std::vector<PartInstanceClassResult>& records = table->parts[Part(part + 1)].instanceClasses;
    records.reserve(kPerPart);
    // Descending ids; the last part repeats the first part's.
    const std::uint32_t base = (part + 1 == kParts ? 0 : part) * kPerPart;
    // The unsigned counter is compared before it is decremented, so the body sees 4999 down to 0
    // and the loop ends there.
    for (std::uint32_t i = kPerPart; i-- > 0;) records.push_back(Instance(base + i, {base + i}, {}));
    asked.push_back(part + 1);
  }
  locate(asked);
  const std::vector<std::uint32_t> selected = selectedParts();
  // 20 parts give 100000 ids, but the last part repeats 0 to 4999, so 19 * 5000 = 95000 remain and
  // the largest is 94999.
  ASSERT_EQ(selected.size(), std::size_t(kParts - 1) * kPerPart);
  EXPECT_TRUE(std::is_sorted(selected.begin(), selected.end()));
  EXPECT_EQ(selected.front(), 0u);
  EXPECT_EQ(selected.back(), (kParts - 1) * kPerPart - 1);
  EXPECT_TRUE(controller.getLocatedGeometryInstances().isAllEmpty());
}

} // namespace
