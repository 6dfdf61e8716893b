// The filter solver: the filters it makes, its root set, its contexts, and
// the one-step publication of what its implementations report.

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
using kv::client::Filter;
using kv::client::FilterSet;
using kv::client::FilterSolver;
using kv::client::VisibilityContext;
using querytest::Attach;
using querytest::Completion;
using querytest::FakeFilterImplementation;
using querytest::FakeSolverImplementation;
using querytest::IdsOf;
using querytest::PumpUntil;

namespace {

// The caller owns the set until a solver takes it as its root. The cast relies on CreateFilter
// returning a FilterSet for the set type, and the empty id asks for a fresh one.
FilterSet* NewRoot() {
  return static_cast<FilterSet*>(FilterSolver::CreateFilter(
      Filter::FilterType{Filter::SetFilter, Filter::RootSet}, Filter::FilterId(), false));
}

/// A solver over a root holding one literal filter, under a configuration
/// context, with one deferred implementation.
struct SolverFixture {
  SolverFixture() {
    querytest::EnsureApplication();
    solver.setRootFiler(NewRoot());
    leaf = FilterSolver::CreateFilter(Filter::FilterType{Filter::LiteralFilter}, Filter::FilterId(),
                                      false);
    solver.getRootFilter()->insertFilters(-1, leaf, false);
    backend = Attach<FakeSolverImplementation>(solver);
    // Without a context the solver would not start its implementation at all, so every test using
    // the fixture depends on this call.
    solver.setVisualContext(&conf, nullptr);
  }
  // Declared before the solver so that it is destroyed after it; the solver points at this context
  // for its whole life.
  ConfContext conf;
  FilterSolver solver;
  // Belongs to the root set it was inserted into, so it is valid only while that root exists and
  // must not be deleted here.
  Filter* leaf = nullptr;
  // Deferred: an update stays open until a test calls complete, which lets the tests look at the
  // solver between start and answer.
  FakeSolverImplementation* backend = nullptr;
};

} // namespace

TEST(FilterSolver, CreateFilterMakesFreshIdsAndTheAttributeSetsPair) {
  querytest::EnsureApplication();
  std::unique_ptr<Filter> made(FilterSolver::CreateFilter(
      Filter::FilterType{Filter::SetFilter, Filter::AttributeValuesSet}, Filter::FilterId(), true));
  auto* set = qobject_cast<FilterSet*>(made.get());
  ASSERT_NE(set, nullptr);
  // An empty id passed in is replaced by a generated one of 16 bytes, while a given id, as in the
  // second half of the test, is kept as it is.
  EXPECT_EQ(QByteArray(set->getFilterId()).size(), 16);
  ASSERT_EQ(set->getFilters().size(), 2u);
  // The order of the pair matters, since the filter set tests also pick the values filter from the
  // front and the has-field filter from the back. The second one starts inverted and active.
  const Filter* values = set->getFilters().front();
  const Filter* noValue = set->getFilters().back();
  EXPECT_EQ(values->getFilterType().mType, Filter::AttributeValuesFilter);
  EXPECT_EQ(noValue->getFilterType().mType, Filter::HasFieldFilter);
  EXPECT_FALSE(values->isInverted());
  EXPECT_TRUE(noValue->isInverted());
  EXPECT_TRUE(noValue->isFilterActive());
  EXPECT_NE(values->getFilterId(), noValue->getFilterId());
  EXPECT_NE(values->getFilterId(), set->getFilterId());
  EXPECT_TRUE(made->getImplementations().empty());

  const Filter::FilterId given(QByteArray("given"));
  std::unique_ptr<Filter> plain(
      FilterSolver::CreateFilter(Filter::FilterType{Filter::BoxFilter}, given, false));
  EXPECT_EQ(qobject_cast<FilterSet*>(plain.get()), nullptr);
  EXPECT_EQ(plain->getFilterId(), given);
}

TEST(FilterSolver, RootSetsAreOwnedAndReplaced) {
  querytest::EnsureApplication();
  FilterSolver solver;
  int changes = 0;
  QObject::connect(&solver, &FilterSolver::solverChanged, [&] { ++changes; });
  // The guarded pointer turns null when the set is destroyed, which is how the test sees who
  // deletes it and when.
  QPointer<FilterSet> first = NewRoot();
  solver.setRootFiler(first);
  // The same root again is kept.
  solver.setRootFiler(first);
  EXPECT_FALSE(first.isNull());
  // Setting the same root again must not destroy it, as replacing a root otherwise would, but it
  // is still announced, so two calls give two changes.
  EXPECT_EQ(changes, 2);
  solver.setRootFiler(nullptr);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(solver.getRootFilter(), nullptr);

  // A root destroyed by someone else is forgotten.
  FilterSet* second = NewRoot();
  solver.setRootFiler(second);
  // The solver has to notice this deletion, or it would return a dangling root and delete it a
  // second time in its own destructor.
  delete second;
  EXPECT_EQ(solver.getRootFilter(), nullptr);
}

TEST(FilterSolver, ContextsDecideWhetherItSolves) {
  querytest::EnsureApplication();
  FilterSolver solver;
  solver.setRootFiler(NewRoot());
  auto* backend = Attach<FakeSolverImplementation>(solver);
  solver.getRootFilter()->insertFilters(-1, new Filter(Filter::FilterId(), Filter::FilterType{1}),
                                        false);
  // There is a root with a filter and an implementation, but no context yet, so the update starts
  // nothing and the filter is not made ready either.
  solver.updateSolver(false);
  EXPECT_EQ(backend->mStarts, 0);
  EXPECT_EQ(solver.getDebugIdString(), "FilterSolver fake");
  EXPECT_TRUE(solver.getRootFilter()->getFilters().front()->isAsyncDocumentReady() == false);

  // A visibility context brings its own configuration context.
  kv::client::VisualContextInterface visual;
  ConfContext otherConf;
  // The configuration passed in loses to the one that belongs to the visibility context; otherConf
  // is used only later, when no visibility context is given.
  solver.setVisualContext(&otherConf, visual.editVisibilityContext());
  EXPECT_EQ(solver.getConfContext(), visual.getConfContext());
  EXPECT_EQ(solver.editVisibilityContext(), visual.getVisibilityContext());
  // The request for part instance ids holds only while the update is being started. It is checked
  // inside the start callback, because it is already false again when updateSolver returns.
  backend->mOnStart = [&] { EXPECT_TRUE(solver.shouldRetrievePIID()); };
  solver.updateSolver(true);
  EXPECT_EQ(backend->mStarts, 1);
  EXPECT_FALSE(solver.shouldRetrievePIID());
  backend->complete();
  ASSERT_TRUE(PumpUntil([&] { return solver.isAsyncDocumentReady(); }));

  // The same contexts again change nothing.
  solver.setVisualContext(visual.editConfContext(), visual.editVisibilityContext());
  // Had the repeated contexts counted as a change, the result would be out of date and the solver
  // no longer ready.
  EXPECT_TRUE(solver.isAsyncDocumentReady());
  // Destroyed contexts are forgotten.
  solver.setVisualContext(&otherConf, nullptr);
  EXPECT_EQ(solver.getVisibilityContext(), nullptr);
  {
    // The inner scope destroys the context while the solver still refers to it; afterwards the
    // solver must answer null rather than the old address.
    ConfContext shortLived;
    solver.setVisualContext(&shortLived, nullptr);
  }
  EXPECT_EQ(solver.getConfContext(), nullptr);
}

TEST(FilterSolver, AChangeDeepInTheTreeModifiesTheSolver) {
  SolverFixture fixture;
  auto* inner = new FilterSet(Filter::FilterId(), Filter::GenericSet);
  auto* innermost = new FilterSet(Filter::FilterId(), Filter::GenericSet);
  auto* deep = new Filter(Filter::FilterId(QByteArray("deep")), Filter::FilterType{6});
  innermost->insertFilters(-1, deep, false);
  inner->insertFilters(-1, innermost, false);
  fixture.solver.getRootFilter()->insertFilters(-1, inner, false);
  fixture.solver.updateSolver(false);
  // The solver has to be ready before the change, so that its not being ready afterwards can only
  // come from the change below.
  fixture.backend->complete();
  ASSERT_TRUE(PumpUntil([&] { return fixture.solver.isAsyncDocumentReady(); }));

  int changes = 0;
  QObject::connect(&fixture.solver, &FilterSolver::solverChanged, [&] { ++changes; });
  deep->setInverted(true);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(fixture.solver.isAsyncDocumentReady());
  // The sets were inserted after the context was given to the solver, and a filter three levels
  // down still finds it.
  EXPECT_EQ(deep->getInheritedConfContext(), &fixture.conf);
}

// Results appear only when both implementations have answered, and an error in either discards the
// results of both. On success the lists are merged and the counts added: {1, 3} and {2, 3} give
// {1, 2, 3}, with 3 kept once, and 10 and 20 triangles give 30. Errors are joined with a comma,
// e1,e2.
TEST(FilterSolver, ReportsArePublishedTogether) {
  struct Case {
    const char* name;
    QString firstError, secondError;
    kv::client::IdList::tValues published;
    std::uint64_t triangles;
    QString error;
  } cases[] = {
      {"both succeed", "", "", {1, 2, 3}, 30, ""},
      {"the first fails", "bad box", "", {}, 0, "bad box"},
      {"the second fails", "", "no session", {}, 0, "no session"},
      {"both fail", "e1", "e2", {}, 0, "e1,e2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolverFixture fixture;
    auto* first = new FakeSolverImplementation(&fixture.solver);
    auto* second = new FakeSolverImplementation(&fixture.solver);
    // These two take the place of the fixture's own backend, which the solver no longer waits for.
    fixture.solver.setImplementations({first, second});

    // A result published earlier stays until the next completion.
    fixture.solver.updateSolver(false);
    first->mGeometryInstances = IdsOf<kv::tGIIDVector>({9});
    first->complete();
    second->complete();
    ASSERT_EQ(fixture.solver.getResultsAsGIIDs().getList(BuildSource),
              kv::client::IdList::tValues{9});
    // The change puts the published result out of date, so that the next update really starts the
    // implementations again.
    fixture.leaf->setInverted(true);
    fixture.solver.updateSolver(false);

    first->mGeometryInstances = IdsOf<kv::tGIIDVector>({1, 3});
    first->mTriangleCount = 10;
    first->mPartInstanceCount = 1;
    first->mError = c.firstError;
    second->mGeometryInstances = IdsOf<kv::tGIIDVector>({2, 3});
    second->mPartInstances = IdsOf<kv::tPIIDVector>({4});
    second->mTriangleCount = 20;
    second->mPartInstanceCount = 1;
    second->mError = c.secondError;
    first->complete();
    // One of two answers is in, and the earlier result still stands; a partly merged list must not
    // be visible.
    EXPECT_EQ(fixture.solver.getResultsAsGIIDs().getList(BuildSource),
              kv::client::IdList::tValues{9});

    // Capturing starts just before the last answer, so the critical message, if there is one,
    // comes from the publication itself.
    qztest::LogCapture log;
    second->complete();
    EXPECT_EQ(fixture.solver.getResultsAsGIIDs().getList(BuildSource), c.published);
    EXPECT_EQ(fixture.solver.getResultsTrianglesCount(), c.triangles);
    // The sum of the two reported counts, 1 and 1, and not the length of the id list, which holds
    // just the single id 4.
    EXPECT_EQ(fixture.solver.getResultsPIIDsCount(), c.error.isEmpty() ? 2u : 0u);
    EXPECT_EQ(fixture.solver.getResultsAsPIIDs().isAllEmpty(), !c.error.isEmpty());
    EXPECT_FALSE(fixture.solver.isPIIDsAvailable());
    EXPECT_EQ(fixture.solver.getLastError(), c.error);
    EXPECT_EQ(log.has(qz::CRITICAL, "", "FilterSolver error " + c.error.toStdString()),
              !c.error.isEmpty());
  }
}

// Two late answers are tried: one given from inside the cancel call, and one sent afterwards under
// the tag of the cancelled start. Neither may publish the 5 or leave the solver updating.
TEST(FilterSolver, ACancelledRequestPublishesNothing) {
  SolverFixture fixture;
  fixture.solver.updateSolver(false);
  fixture.backend->mGeometryInstances = IdsOf<kv::tGIIDVector>({5});
  // Even an answer given while it cancels.
  fixture.backend->mOnCancel = [&] { fixture.backend->complete(); };
  fixture.solver.cancelUpdateSolver();
  EXPECT_EQ(fixture.backend->mCancels, 1);
  fixture.backend->completeUnder(fixture.backend->mStartedTag);
  EXPECT_TRUE(fixture.solver.getResultsAsGIIDs().isAllEmpty());
  EXPECT_FALSE(fixture.solver.isAsyncDocumentUpdating());
}

TEST(FilterSolver, AFilterStartedWhileTheSolverRefusesIsLogged) {
  SolverFixture fixture;
  fixture.solver.updateSolver(false);
  fixture.backend->complete();
  ASSERT_TRUE(PumpUntil([&] { return fixture.solver.isAsyncDocumentReady(); }));
  // The qualified call goes past the solver's own version and closes the solver alone. The leaf
  // still accepts updates, which creates the mismatch that is to be logged.
  fixture.solver.AsyncDocument::setAsyncDocumentAcceptUpdate(false);
  fixture.leaf->setInverted(true);
  qztest::LogCapture log;
  fixture.solver.updateSolver(false);
  // The leaf may still be updating or may already have finished with its signals waiting; either
  // one shows that it was started.
  EXPECT_TRUE(fixture.leaf->isAsyncDocumentUpdating() ||
              fixture.leaf->hasAsyncDocumentPendingSignals());
  EXPECT_TRUE(log.has(qz::CRITICAL, "", " Solver not update after Filter update"));
  EXPECT_EQ(fixture.backend->mStarts, 1);
}

TEST(FilterSolver, AConfigurationChangeRestartsTheSensitiveFiltersAndTheSolver) {
  SolverFixture fixture;
  auto* leafBackend = Attach<FakeFilterImplementation>(*fixture.leaf, Completion::Immediate);
  auto* confBackend =
      Attach<querytest::FakeConfImplementation>(fixture.conf, Completion::Immediate);
  (void)confBackend;
  fixture.solver.updateSolver(false);
  fixture.backend->complete();
  fixture.leaf->setSensitiveToConfiguration(true);
  ASSERT_TRUE(PumpUntil([&] { return fixture.solver.isAsyncDocumentReady(); }));
  // Taken as a baseline after the setup, because marking the leaf as sensitive may itself have
  // caused starts.
  const int leafStarts = leafBackend->mStarts;

  // No updateSolver call follows: the configuration change alone restarts the leaf once and the
  // solver once, bringing the backend from its first start to 2.
  fixture.conf.setActiveConfs({"C1"});
  EXPECT_EQ(leafBackend->mStarts, leafStarts + 1);
  EXPECT_EQ(fixture.backend->mStarts, 2);
}
