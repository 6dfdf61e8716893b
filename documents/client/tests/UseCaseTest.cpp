/*
 * Tests the use-case records and the solver that runs them. A solver hands a use case to its
 * backend, the backend notifies completion, and the answer reaches the caller through mergeWith.
 * The first test drives that path with a counting use case and a backend that answers inside the
 * start. The others need no solver: they fix the kind numbers, what a clone keeps, which
 * dependencies a record reports, how two answers merge, and which context gets started.
 */
#include <TaskCore/AttachedDocumentInfo.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/PartInstanceInfo.h>
#include <TaskCore/TaskCoreVersion.h>
#include <TaskCore/UseCaseGetAnnotation.h>
#include <TaskCore/UseCaseGetAnnotationViewTypes.h>
#include <TaskCore/UseCaseGetFilterContent.h>
#include <TaskCore/UseCaseGetGeometryInstances.h>
#include <TaskCore/UseCaseGetHierarchy.h>
#include <TaskCore/UseCaseGetPartInfo.h>
#include <TaskCore/UseCaseGetPartInstanceInfo.h>
#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/UseCaseSearchParts.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/VisibilityContext.h>

#include "QueryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kv::client;

// A use case that counts its live instances, so that a dropped result is
// seen to be deleted.
class CountedUseCase : public UseCaseInterface {
public:
  CountedUseCase() : UseCaseInterface(GetGeometryInstances) { ++sLive; }
  ~CountedUseCase() override { --sLive; }
  // The clone starts with mAnswers at 0 instead of copying it, so a count in a result can only
  // come from merged answers.
  UseCaseInterface* cloneUseCase() const override { return new CountedUseCase; }
  void mergeWith(UseCaseInterface* other) override {
    // SameKind yields null for a use case of another kind, and the merge then does nothing.
    if (auto* same = SameKind(*this, other)) mAnswers += same->mAnswers;
  }
  int mAnswers = 0;
  static int sLive;
};
int CountedUseCase::sLive = 0;

// A backend that answers at once, with what it saw of the input.
class AnsweringImplementation : public UseCaseSolverImplementationInterface {
public:
  using UseCaseSolverImplementationInterface::UseCaseSolverImplementationInterface;
  std::string getImplementationDebugString() const override { return "answering"; }
  // Hands over the error and the answer once. Both are cleared here, so a second collection
  // reports no error and merges nothing, and the error of one request does not show up in the
  // next.
  void appendResultInUseCase(UseCaseInterface* target, QString& error) override {
    error = mError;
    mError.clear();
    if (mAnswer) target->mergeWith(mAnswer.get());
    mAnswer.reset();
  }
  bool mSawInput = false;
  QString mError;

protected:
  // Answers synchronously: the input is read, cloned and marked before the completion is notified.
  // The notification has to stay last, because the solver may collect the answer from within that
  // call.
  void onStartImpl() override {
    const UseCaseInterface* input = getUseCaseSolver()->getInputUseCase();
    mSawInput = input != nullptr;
    mAnswer.reset(input->cloneUseCase());
    // A fresh clone counts 0, so the 1 tells a merged answer from a container that received
    // nothing.
    if (auto* counted = dynamic_cast<CountedUseCase*>(mAnswer.get())) counted->mAnswers = 1;
    notifyImplementationDone();
  }
  void onCancelImpl() override {}

private:
  std::unique_ptr<UseCaseInterface> mAnswer;
};

TEST(UseCaseSolverTest, RunsOneUseCaseAndHandsTheAnswerOverOnce) {
  UseCaseSolver solver(false);
  EXPECT_EQ(solver.getDebugIdString(), "UseCaseSolver");
  // The solver owns the backend once it is set, so the raw pointer is only for looking at it while
  // the solver lives.
  auto* backend = new AnsweringImplementation(&solver);
  solver.setImplementations({backend});
  EXPECT_EQ(solver.getDebugIdString(), "UseCaseSolver answering");
  // Set before the start because this backend completes inside startSolving; afterwards would be
  // too late for the first request.
  backend->mError = "late";
  // Refusing updates is ignored.
  solver.setAsyncDocumentAcceptUpdate(false);
  {
    // The question dies with this block, before the result is taken, which shows that the result
    // does not depend on the caller's object.
    CountedUseCase question;
    solver.startSolving(question);
    EXPECT_TRUE(backend->mSawInput);
    // The run is already over when startSolving returns, and the solver no longer points at the
    // question.
    EXPECT_EQ(solver.getInputUseCase(), nullptr);
  }
  EXPECT_EQ(solver.getLastError(), "late");
  std::unique_ptr<UseCaseInterface> answer = solver.getResult();
  ASSERT_NE(answer, nullptr);
  // A target starting at 0 merged with one answer of 1 gives 1; merging the answer twice would
  // give 2.
  EXPECT_EQ(static_cast<CountedUseCase&>(*answer).mAnswers, 1);
  // getResult gives ownership away, so a second call has nothing left to return.
  EXPECT_EQ(solver.getResult(), nullptr);
  answer.reset();
  // Zero covers the question, the backend's clone and the result: none of them outlives its use.
  EXPECT_EQ(CountedUseCase::sLive, 0);

  // A result never taken is deleted by the next request.
  CountedUseCase question;
  solver.startSolving(question);
  solver.startSolving(question);
  EXPECT_EQ(CountedUseCase::sLive, 2); // the question and one result
  // The backend cleared its error when the first answer was collected, so the earlier "late" must
  // not survive into these runs.
  EXPECT_TRUE(solver.getLastError().isEmpty());
  // Still 1, not 2: the second answer went into a new result and was not added to the one left
  // from the first request.
  EXPECT_EQ(static_cast<CountedUseCase&>(*solver.getResult()).mAnswers, 1);
}

TEST(UseCaseTest, KindsAndClones) {
  // The kind numbers are fixed one by one, so inserting or reordering an enumerator shows up here.
  EXPECT_EQ(UseCaseGetAnnotationViewTypes().getType(), 1);
  EXPECT_EQ(UseCaseSearchParts().getType(), 2);
  EXPECT_EQ(UseCaseGetGeometryInstances().getType(), 3);
  EXPECT_EQ(UseCaseGetPartInstances().getType(), 4);
  EXPECT_EQ(UseCaseGetPartInstanceInfo().getType(), 5);
  EXPECT_EQ(UseCaseGetPartInfo().getType(), 6);
  EXPECT_EQ(UseCaseGetAnnotation().getType(), 7);
  EXPECT_EQ(UseCaseGetHierarchy().getType(), 8);
  EXPECT_EQ(UseCaseGetFilterContent().getType(), 9);

  UseCaseGetGeometryInstances geometry;
  geometry.setUseCaseData(kv::tPartId(5, kv::BuildSource));
  std::unique_ptr<UseCaseInterface> clone(geometry.cloneUseCase());
  // This clone is an empty container of the same kind: the part id set above is not carried over.
  EXPECT_TRUE(static_cast<UseCaseGetGeometryInstances&>(*clone).getPid().isNull());

  UseCaseGetAnnotation annotation;
  kv::tPIIDVector instances;
  instances.insert(kv::BuildSource, 4);
  annotation.setInputData({1, 2}, instances, {3});
  clone.reset(annotation.cloneUseCase());
  EXPECT_TRUE(static_cast<UseCaseGetAnnotation&>(*clone).getViewIds().empty());
  EXPECT_TRUE(static_cast<UseCaseGetAnnotation&>(*clone).getPartInstances().isAllEmpty());

  VisibilityContext visibility;
  UseCaseSearchParts search;
  search.setSearchInfo("name=a", &visibility, nullptr, true, 50, {"f1", "f2"});
  EXPECT_EQ(search.getDependencies().visibilityContext, &visibility);
  clone.reset(search.cloneUseCase());
  auto& searchClone = static_cast<UseCaseSearchParts&>(*clone);
  // A search clone, unlike the two above, keeps its query, filters, limit and flag. It still drops
  // the context pointer, as the last check shows.
  EXPECT_EQ(searchClone.getQueryString(), "name=a");
  EXPECT_EQ(searchClone.getIdcardFilters(), (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(searchClone.getMaxResultCount(), 50);
  EXPECT_TRUE(searchClone.isLimitResultToVisibilityCtx());
  EXPECT_EQ(searchClone.getDependencies().visibilityContext, nullptr);
}

TEST(UseCaseTest, Dependencies) {
  VisibilityContext visibility;
  UseCaseGetHierarchy hierarchy;
  // A null solver is enough here, since the test looks only at the size and address of the list.
  // The entry counts although it is null.
  FilterSolver* solver = nullptr;
  const std::vector<const FilterSolver*> solvers{solver};
  hierarchy.setUseCaseData(solvers);
  kv::tPIIDVector leaves;
  hierarchy.setUseCaseData(leaves);
  // Setting the leaves afterwards does not withdraw the solvers from the dependencies, whereas
  // setting the visibility context below does.
  EXPECT_EQ(hierarchy.getDependencies().filterSolvers.size(), 1u);
  hierarchy.setUseCaseData(&visibility);
  EXPECT_TRUE(hierarchy.getDependencies().filterSolvers.empty());
  EXPECT_EQ(hierarchy.getDependencies().visibilityContext, &visibility);
  // These compare addresses: the record keeps pointers to the caller's containers, which must
  // therefore outlive its use of them. The solver list stays reachable here even though it no
  // longer counts as a dependency.
  EXPECT_EQ(hierarchy.getSrcSolvers(), &solvers);
  EXPECT_EQ(hierarchy.getSrcLeaves(), &leaves);

  // Moving a record takes its solvers and copies its pointers.
  UseCaseInterface::Dependenties from{solvers, &visibility, nullptr};
  UseCaseInterface::Dependenties to(std::move(from));
  EXPECT_EQ(to.filterSolvers.size(), 1u);
  EXPECT_EQ(from.visibilityContext, &visibility);
}

// Sorts with the record's own operator< and joins name and url of each document, so that an
// expected order reads as one string.
std::string Order(std::vector<AttachedDocumentInfo> documents) {
  std::sort(documents.begin(), documents.end());
  std::string out;
  for (const AttachedDocumentInfo& document : documents) out += document.name + document.url + " ";
  return out;
}

TEST(UseCaseTest, Records) {
  // Names sort in descending order, b before a. With equal names, the record with the later id and
  // url comes first.
  EXPECT_EQ(Order({{"1", "a", "", "", "u", 0}, {"2", "b", "", "", "u", 0}}), "bu au ");
  EXPECT_EQ(Order({{"1", "a", "", "", "u1", 0}, {"2", "a", "", "", "u2", 0}}), "au2 au1 ");
  EXPECT_EQ(AttachedDocumentInfo().toJson(), R"({"desc":"","mime-type":"","name":"","ts":0,"url":""})");
  // The id "i" does not appear in the JSON, and the keys come in alphabetical order.
  EXPECT_EQ((AttachedDocumentInfo{"i", "n", "d", "text/plain", "http://x", 7}.toJson()),
            R"({"desc":"d","mime-type":"text/plain","name":"n","ts":7,"url":"http://x"})");
  const PartInstanceInfo info;
  // A squared length cannot be negative, so -1 is distinguishable from the 0 of a box without
  // extent.
  EXPECT_EQ(info.obbDiagonalSquared, -1.0f);
  EXPECT_FALSE(info.isLeaf);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(info.box.Extent[i], 0.0f);
    // The default axes are zero vectors, not a unit basis, so a default box gives no usable
    // directions.
    EXPECT_EQ(info.box.Axis[i], Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
  }
  EXPECT_EQ(std::string(TaskCore::Version::GetDescStringMajorMinorReleaseRevisionDate()), "3.2.18.237 2026-6");
  EXPECT_EQ(std::string(TaskCore::Version::GetDescStringMajorMinorReleaseRevision(true)), "3.2.18.237");
}

kv::tPartId Part(std::uint32_t id) { return kv::tPartId(id, kv::BuildSource); }

TEST(UseCaseTest, Merging) {
  // Part information: an empty container takes the maps over; a later
  // answer adds only the ids it does not hold.
  UseCaseGetPartInfo container, first, second;
  first.getPartInfoResult()[Part(1)] = {{"v", 1}};
  second.getPartInfoResult()[Part(1)] = {{"v", 2}};
  second.getPartInfoResult()[Part(2)] = {{"v", 3}};
  // The container is empty and takes the whole map, leaving the first answer empty. Of the second
  // answer it then adds part 2 but keeps its own entry for part 1, so "v" stays 1 and not 2.
  container.mergeWith(&first);
  EXPECT_TRUE(first.getPartInfoResult().empty());
  container.mergeWith(&second);
  EXPECT_EQ(container.getPartInfoResult().size(), 2u);
  EXPECT_EQ(container.getPartInfoResult()[Part(1)]["v"], 1);

  // Identity cards: 2 + 3 records, the first answer's first.
  UseCaseGetPartInstanceInfo cards, more;
  cards.getPartInstanceInfoResult().resize(2);
  more.getPartInstanceInfoResult().resize(3);
  more.getPartInstanceInfoResult()[0].isLeaf = true;
  cards.mergeWith(&more);
  ASSERT_EQ(cards.getPartInstanceInfoResult().size(), 5u);
  // Index 2 is the first record after the two already there, so the flag set on the other side's
  // record 0 must arrive here.
  EXPECT_TRUE(cards.getPartInstanceInfoResult()[2].isLeaf);

  // View types: the map with fewer entries wins on a shared name.
  UseCaseGetAnnotationViewTypes types, answer;
  types.editResult().types = {{"A", 2}, {"B", 3}};
  answer.editResult().types = {{"A", 1}};
  types.mergeWith(&answer);
  // The answer has one entry against two, so its A of 1 replaces the 2, while B stays because only
  // one side has it.
  EXPECT_EQ(types.getResult().types, (QMap<QString, std::uint32_t>{{"A", 1}, {"B", 3}}));

  // Search: 3 hits and an error into 2 hits.
  UseCaseSearchParts hits, moreHits;
  hits.getPartResult().resize(2);
  moreHits.getPartResult().resize(3);
  moreHits.getPartResult().front().documentName = "third";
  moreHits.getSearchErrors().push_back("bad");
  hits.mergeWith(&moreHits);
  ASSERT_EQ(hits.getPartResult().size(), 5u);
  EXPECT_EQ(std::next(hits.getPartResult().begin(), 2)->documentName, "third");
  EXPECT_EQ(hits.getSearchErrors(), std::vector<std::string>{"bad"});
  EXPECT_TRUE(moreHits.getPartResult().empty());

  // Another kind changes neither side.
  UseCaseGetGeometryInstances geometry;
  geometry.getGiidResult().insert(kv::BuildSource, 9);
  // Tried in both directions, since each class has its own mergeWith and has to reject the other
  // kind itself.
  hits.mergeWith(&geometry);
  geometry.mergeWith(&hits);
  EXPECT_EQ(hits.getPartResult().size(), 5u);
  EXPECT_EQ(geometry.getGiidResult().getList(kv::BuildSource), std::vector<std::uint32_t>{9});
  // Merging a record with itself must neither double the list to 9, 9 nor empty it.
  geometry.mergeWith(&geometry);
  EXPECT_EQ(geometry.getGiidResult().getList(kv::BuildSource), std::vector<std::uint32_t>{9});
}

// Both fakes are deferred and never completed, so their counters show only which context was asked
// to compute. The record is declared after the contexts it points to and is destroyed before them.
TEST(UseCaseTest, FilterContentPreparesOneContext) {
  ConfContext conf;
  auto* confBackend = querytest::Attach<querytest::FakeConfImplementation>(conf);
  VisibilityContext visibility;
  auto* visibilityBackend = querytest::Attach<querytest::FakeVisibilityImplementation>(visibility);
  visibility.setConfContext(&conf);
  visibility.invalidateVisibilityContext();
  UseCaseGetFilterContent content;
  // With both contexts given, only the visibility context is started, although both are reported
  // as dependencies.
  content.setUseCaseData(nullptr, &visibility, &conf, nullptr);
  EXPECT_EQ(visibilityBackend->mStarts, 1);
  EXPECT_EQ(confBackend->mStarts, 0);
  EXPECT_EQ(content.getDependencies().visibilityContext, &visibility);
  EXPECT_EQ(content.getDependencies().confContext, &conf);
  // Without a visibility context, the configuration context is started directly, and the earlier
  // visibility dependency is dropped.
  content.setUseCaseData(nullptr, nullptr, &conf, nullptr);
  EXPECT_EQ(confBackend->mStarts, 1);
  EXPECT_EQ(content.getDependencies().visibilityContext, nullptr);
}

} // namespace
