// The configuration context, the visibility context and the visual context
// that owns both, with fake backends.

#include <TaskCore/ConfContext.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/VisibilityContext.h>
#include <TaskCore/VisualContextInterface.h>

#include "QueryTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

using kv::BuildSource;
using kv::client::ConfContext;
using kv::client::FilterSolver;
using kv::client::VisibilityContext;
using querytest::Attach;
using querytest::Completion;
using querytest::FakeConfImplementation;
using querytest::FakeSolverImplementation;
using querytest::FakeVisibilityImplementation;
using querytest::IdsOf;
using querytest::PumpQueued;
using querytest::PumpUntil;
using querytest::SignalLog;

// Walks one context through four computations: one that completes, one that is cancelled and one
// that fails, with a repeated request between them that must start none. The backend is a fake, so
// a computation ends only when complete() is called on it.
TEST(ConfContext, ActiveConfigurationsAndTheirComputation) {
  querytest::EnsureApplication();
  ConfContext conf;
  auto* backend = Attach<FakeConfImplementation>(conf);
  SignalLog log;
  log.listen(&conf, &ConfContext::confChanged, "conf");
  log.listen(&conf, &ConfContext::asyncDocumentUpdateDone, "done");

  conf.setActiveConfs({"A", "B"});
  backend->mGeometryInstances = IdsOf<kv::tGIIDVector>({4, 8});
  backend->complete();
  ASSERT_TRUE(PumpUntil([&] { return conf.isAsyncDocumentReady(); }));
  // The same names in the same order change nothing: the backend stays at one start and
  // confChanged at one emission.
  conf.setActiveConfs({"A", "B"});
  EXPECT_EQ(backend->mStarts, 1);
  EXPECT_EQ(log.count("conf"), 1);
  EXPECT_EQ(conf.getVisibleGiids().getList(BuildSource), (kv::client::IdList::tValues{4, 8}));
  EXPECT_TRUE(conf.isVisibleGiidsAvailable());
  EXPECT_EQ(conf.getDebugIdString(), "ConfContext fake");

  // Another order is another list; a cancel publishes nothing.
  conf.setActiveConfs({"B", "A"});
  EXPECT_EQ(backend->mStarts, 2);
  EXPECT_EQ(conf.getActiveConfs(), (std::vector<std::string>{"B", "A"}));
  // After the cancel asyncDocumentUpdateDone has been emitted twice, once for the completed run
  // and once for this one, while confChanged stays at one. A listener on the done signal therefore
  // can't take it to mean that there is a new list.
  conf.cancelAsyncDocumentUpdate();
  PumpQueued();
  EXPECT_EQ(log.count("conf"), 1);
  EXPECT_EQ(log.count("done"), 2);
  EXPECT_EQ(conf.getVisibleGiids().getList(BuildSource), (kv::client::IdList::tValues{4, 8}));

  // An error empties the visible list and still announces the change.
  conf.updateConfContext();
  // The fake hands over instance 1 together with the error, which shows that the result of a
  // failed run is dropped rather than published.
  backend->mGeometryInstances = IdsOf<kv::tGIIDVector>({1});
  backend->mError = "no such configuration";
  // The capture has to exist before complete(), because the error is logged during that call. The
  // checks below pump no events either, so the change is announced synchronously.
  qztest::LogCapture capture;
  backend->complete();
  EXPECT_EQ(log.count("conf"), 2);
  EXPECT_TRUE(conf.getVisibleGiids().isAllEmpty());
  EXPECT_FALSE(conf.isVisibleGiidsAvailable());
  EXPECT_TRUE(
      capture.has(qz::CRITICAL, "", "Error while updating conf context : no such configuration"));
}

TEST(VisibilityContext, InvalidationsAreAnnouncedOncePerTurn) {
  querytest::EnsureApplication();
  VisibilityContext context;
  auto* backend = Attach<FakeVisibilityImplementation>(context);
  SignalLog log;
  log.listen(&context, &VisibilityContext::invalidated, "invalidated");
  log.listen(&context, &VisibilityContext::visibilityDone, "done");

  // Nothing has invalidated the context yet, so preparing it finds it up to date and must not
  // start the backend.
  context.prepareForFiltering();
  EXPECT_EQ(backend->mStarts, 0);
  EXPECT_TRUE(context.isUpToDate());

  // Three invalidations in one turn of the event loop merge into one signal. The state itself is
  // stale at once; only the announcement waits for the loop.
  context.invalidateVisibilityContext();
  context.invalidateVisibilityContext();
  context.onConfContextChanged();
  EXPECT_FALSE(context.isUpToDate());
  PumpQueued();
  EXPECT_EQ(log.names(), std::vector<std::string>{"invalidated"});

  context.prepareForFiltering();
  // The second call finds the computation of the first still running and must not start another.
  // The context counts as up to date only once the backend has completed.
  context.prepareForFiltering();
  EXPECT_EQ(backend->mStarts, 1);
  EXPECT_FALSE(context.isUpToDate());
  backend->complete();
  EXPECT_TRUE(context.isUpToDate());
  ASSERT_TRUE(PumpUntil([&] { return log.count("done") == 1; }));
}

TEST(VisibilityContext, SolversAreFollowedUntilTheyGo) {
  querytest::EnsureApplication();
  VisibilityContext context;
  SignalLog log;
  log.listen(&context, &VisibilityContext::invalidated, "invalidated");
  auto kept = std::make_unique<FilterSolver>();
  auto gone = std::make_unique<FilterSolver>();
  // The solver gone is listed twice on purpose: its destruction has to remove both entries,
  // leaving only kept.
  context.setFilterSolvers({{kept.get(), false}, {gone.get(), true}, {gone.get(), true}}, false);
  EXPECT_FALSE(context.isInitWithAllInstanced());
  PumpQueued();
  context.prepareForFiltering();
  ASSERT_TRUE(context.isUpToDate());
  // The announcement caused by setting the solvers has been pumped by now. Clearing it lets the
  // later check on an empty log speak of the destruction alone.
  log.clear();

  gone.reset();
  ASSERT_EQ(context.getSolvers().size(), 1u);
  EXPECT_EQ(context.getSolvers().front().solver, kept.get());
  // Losing a solver makes the context stale, but quietly: no invalidated signal follows, even
  // after the queue is pumped.
  EXPECT_FALSE(context.isUpToDate());
  PumpQueued();
  EXPECT_TRUE(log.names().empty());

  // A request of a listed solver invalidates at once.
  context.prepareForFiltering();
  ConfContext conf;
  kept->setVisualContext(&conf, nullptr);
  kept->updateSolver(false);
  EXPECT_FALSE(context.isUpToDate());

  // Solvers no longer listed are no longer heard.
  context.setFilterSolvers({}, true);
  PumpQueued();
  context.prepareForFiltering();
  kept->setVisualContext(&conf, nullptr);
  // The earlier request is cancelled and a new one made, the same kind of call that invalidated
  // the context above. Staying up to date shows that the context has let go of kept.
  kept->cancelUpdateSolver();
  kept->updateSolver(false);
  EXPECT_TRUE(context.isUpToDate());
}

TEST(VisualContext, OwnsBothContextsTogether) {
  querytest::EnsureApplication();
  // A QPointer turns null when its object is destroyed, so the checks after the block prove that
  // the visual context deletes both contexts it handed out.
  QPointer<ConfContext> conf;
  QPointer<VisibilityContext> visibility;
  {
    kv::client::VisualContextInterface visual;
    conf = visual.editConfContext();
    visibility = visual.editVisibilityContext();
    EXPECT_EQ(visibility->getConfContext(), visual.getConfContext());
    EXPECT_EQ(visual.getVisibilityContext(), visibility.data());
  }
  EXPECT_TRUE(conf.isNull());
  EXPECT_TRUE(visibility.isNull());

  // A context that outlives its configuration context lets it go.
  VisibilityContext context;
  {
    ConfContext shortLived;
    context.setConfContext(&shortLived);
  }
  EXPECT_EQ(context.getConfContext(), nullptr);
}

TEST(VisibilityContext, SolversFollowTheVisibilityTheyWorkUnder) {
  querytest::EnsureApplication();
  kv::client::VisualContextInterface visual;
  VisibilityContext& context = *visual.editVisibilityContext();
  auto* visibilityBackend = Attach<FakeVisibilityImplementation>(context);
  // Gives a solver an empty root set to evaluate and a fake backend that counts its starts and
  // cancels.
  const auto newSolver = [](FilterSolver& solver) {
    solver.setRootFiler(static_cast<kv::client::FilterSet*>(FilterSolver::CreateFilter(
        kv::client::Filter::FilterType{kv::client::Filter::SetFilter, kv::client::Filter::RootSet},
        kv::client::Filter::FilterId(), false)));
    return Attach<FakeSolverImplementation>(solver);
  };
  // A layer makes the visibility; a colour bucket works under it.
  FilterSolver layer;
  FakeSolverImplementation* layerBackend = newSolver(layer);
  // The layer gets the configuration context but no visibility context: it feeds the visibility
  // and must not wait for it.
  layer.setVisualContext(visual.editConfContext(), nullptr);
  FilterSolver colours;
  FakeSolverImplementation* coloursBackend = newSolver(colours);
  // As the backend does: each evaluation first brings the visibility up to
  // date.
  coloursBackend->mOnStart = [&] { colours.editVisibilityContext()->prepareForFiltering(); };
  colours.setVisualContext(nullptr, &context);
  context.setFilterSolvers({{&layer, false}}, false);
  PumpQueued();
  // The first evaluation of the colours starts the visibility computation through mOnStart. When
  // that completes, the colours start again, hence the wait for a second start below.
  ASSERT_EQ(coloursBackend->mStarts, 1);
  EXPECT_EQ(visibilityBackend->mStarts, 1);
  visibilityBackend->complete();
  ASSERT_TRUE(PumpUntil([&] { return coloursBackend->mStarts == 2; }));
  coloursBackend->complete();
  PumpQueued();
  EXPECT_TRUE(colours.isAsyncDocumentReady());

  // The layer's new request invalidates the visibility: the colours
  // recompute over the recomputed visibility.
  layer.updateSolver(false);
  EXPECT_EQ(layerBackend->mStarts, 1);
  ASSERT_TRUE(PumpUntil([&] { return coloursBackend->mStarts == 3; }));
  EXPECT_EQ(visibilityBackend->mStarts, 2);
  EXPECT_FALSE(context.isUpToDate());
  visibilityBackend->complete();
  ASSERT_TRUE(PumpUntil([&] { return coloursBackend->mStarts == 4; }));
  // Of the four starts, the first and third met a stale visibility and were cancelled when it was
  // recomputed. The second completed and the fourth is still running.
  EXPECT_EQ(coloursBackend->mCancels, 2);
}
