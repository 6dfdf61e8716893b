/*
 * Runs the implementation factory on plain filters, on filter sets and on a use case solver, and
 * checks what it attaches to them. The filter tests call the factory and then read the list of
 * implementations on the filter, so no server takes part. The use case test registers an
 * implementation for one kind, starts a solver built by the factory, lets Qt deliver events and
 * takes the result. That registration is static state beyond the fixture, so the test that makes
 * it also removes it.
 */
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/UseCaseSolver.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

using kv::client::Filter;
using kv::client::FilterSet;
namespace factory = kv::client::implementationfactory;

// Implementations announce themselves to the manager; unconnected, it
// keeps their requests queued and runs nothing.
class Factory : public testing::Test {
protected:
  // Adds up the three stages, so a task still counts after it has moved from pending to running or
  // finalizing. A test compares two readings to see whether work was handed to the manager.
  std::uint64_t queued() const {
    std::uint64_t pending = 0, running = 0, finalizing = 0;
    mManager.getStatistics(pending, running, finalizing);
    return pending + running + finalizing;
  }
  // As a fixture member it exists before the test body starts and outlives the filters and solvers
  // the body creates on its stack.
  kv::kvimpl::FilterManager mManager;
};

TEST_F(Factory, FilterTypesOutsideTheTableGetNoImplementation) {
  // The list must stay empty. An entry holding a null pointer would fail here too.
  for (auto type : {Filter::NoFilter, Filter::FilterTypeValue(11)}) {
    Filter filter(Filter::FilterId("f"), Filter::FilterType{type, Filter::GenericSet});
    factory::CreateAndAddFilterImplementation(&filter);
    EXPECT_TRUE(filter.getImplementations().empty()) << type;
  }
  // The counterpart to the loop: a type the table does know gets one implementation, so the empty
  // lists above come from the types and not from a factory that does nothing.
  Filter box(Filter::FilterId("b"), Filter::FilterType{Filter::BoxFilter, Filter::GenericSet});
  factory::CreateAndAddFilterImplementation(&box);
  ASSERT_EQ(box.getImplementations().size(), 1u);
  EXPECT_NE(dynamic_cast<kv::kvimpl::FilterImplementationKevrane*>(box.getImplementations()[0]), nullptr);
}

// A set is implemented through its members, once each; a meta-block set
// is one filter of its own.
TEST_F(Factory, SetsAndTheirMembers) {
  FilterSet set(Filter::FilterId("s"), Filter::RootSet);
  // The raw pointers are read again after insertion. The checks hold only if the set keeps these
  // very objects and not copies of them.
  auto* first = new Filter(Filter::FilterId("1"), Filter::FilterType{Filter::LiteralFilter, Filter::GenericSet});
  auto* second = new Filter(Filter::FilterId("2"), Filter::FilterType{Filter::RangeFilter, Filter::GenericSet});
  set.insertFilters(-1, first, false);
  set.insertFilters(-1, second, false);
  factory::CreateAndAddFilterImplementation(&set);
  EXPECT_TRUE(set.getImplementations().empty());
  ASSERT_EQ(first->getImplementations().size(), 1u);
  ASSERT_EQ(second->getImplementations().size(), 1u);
  // The size alone would not show an implementation that was thrown away and built anew, so the
  // second call is also checked against this pointer.
  const auto* kept = first->getImplementations()[0];
  factory::CreateAndAddFilterImplementation(&set);
  EXPECT_EQ(first->getImplementations().size(), 1u);
  EXPECT_EQ(first->getImplementations()[0], kept);

  // The reverse of the root set above: here the set gets the implementation and its member gets
  // none.
  FilterSet block(Filter::FilterId("m"), Filter::MetaBlockSet);
  auto* member = new Filter(Filter::FilterId("3"), Filter::FilterType{Filter::LiteralFilter, Filter::GenericSet});
  block.insertFilters(-1, member, false);
  factory::CreateAndAddFilterImplementation(&block);
  EXPECT_EQ(block.getImplementations().size(), 1u);
  EXPECT_TRUE(member->getImplementations().empty());
}

// A use case that carries one string as both question and answer. Its default type is the kind
// KnownAnswer is registered for.
class Question : public kv::client::UseCaseInterface {
public:
  explicit Question(Type type = GetPartInfo) : UseCaseInterface(type) {}
  // The clone takes over the type only. Its mAnswer starts empty, whatever the source holds.
  UseCaseInterface* cloneUseCase() const override { return new Question(getType()); }
  void mergeWith(UseCaseInterface* other) override {
    // Appends, so "a" merged with "b" gives "ab". When SameKind yields null the answer stays as it
    // is.
    if (auto* same = SameKind(*this, other)) mAnswer += same->mAnswer;
  }
  std::string mAnswer;
};

// Answers in `prepare` without a statement.
class KnownAnswer : public kv::kvimpl::UseCaseImplInterface {
public:
  KnownAnswer() : UseCaseImplInterface(new Question) {}
  // Writes the answer into the use case handed to the base in the constructor: input "a" gives
  // "known:a". It assigns and does not append, so a second run leaves nothing of the first. The
  // casts are unchecked and rely on the test passing in Question objects only. Returning false
  // says that no statement has to follow.
  bool prepare(const kv::client::UseCaseInterface* input) override {
    static_cast<Question&>(*mUseCase).mAnswer = "known:" + static_cast<const Question*>(input)->mAnswer;
    return false;
  }
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface&, bool&, const kv::kvimpl::UseCaseServerIds&,
                      const std::string&) override {
    // Reached only if the false from `prepare` was not respected.
    ADD_FAILURE() << "no statement expected";
    return false;
  }
  void readResult(const kv::kvimpl::kvGenericResult&, kv::client::InstanceIdToGeomIdConverter&,
                  const of::ofGeometricDbCache&, const std::atomic<bool>&, std::string&) override {}
};

TEST_F(Factory, UseCasesAnsweredWithoutAStatement) {
  constexpr auto kKind = kv::client::UseCaseInterface::GetPartInfo;
  kv::kvimpl::UseCaseImplInterface::RegisterKind(kKind, [] { return static_cast<kv::kvimpl::UseCaseImplInterface*>(new KnownAnswer); });
  EXPECT_EQ(kv::kvimpl::CreateUseCaseImpl(0), nullptr);
  EXPECT_EQ(kv::kvimpl::CreateUseCaseImpl(10), nullptr);
  std::unique_ptr<kv::client::UseCaseSolver> solver(factory::CreateAndInitializeUseCaseSolver(false));
  ASSERT_EQ(solver->getImplementations().size(), 1u);
  EXPECT_EQ(solver->getImplementations()[0]->getImplementationDebugString(), "ServerId 0");
  // Read after the solver exists, so that only work caused by solving can change the number.
  const std::uint64_t before = queued();

  for (const char* input : {"a", "b"}) {
    Question question;
    question.mAnswer = input;
    solver->startSolving(question);
    // Delivers what is waiting in this thread's event queue. The test runs no event loop of its
    // own, so a result posted there would otherwise not arrive.
    QCoreApplication::processEvents();
    ASSERT_TRUE(solver->isAsyncDocumentReady());
    std::unique_ptr<kv::client::UseCaseInterface> answer = solver->getResult();
    ASSERT_NE(answer, nullptr);
    // The second run's answer replaces the first.
    EXPECT_EQ(static_cast<Question&>(*answer).mAnswer, std::string("known:") + input);
    EXPECT_TRUE(solver->getLastError().isEmpty());
  }
  // A use case of type 0 has no implementation: a blank answer at once.
  Question blank(kv::client::UseCaseInterface::Type(0));
  // Not empty on purpose: an answer that merely echoed the input would fail the check for an empty
  // string below.
  blank.mAnswer = "ignored";
  solver->startSolving(blank);
  QCoreApplication::processEvents();
  ASSERT_TRUE(solver->isAsyncDocumentReady());
  std::unique_ptr<kv::client::UseCaseInterface> answer = solver->getResult();
  ASSERT_NE(answer, nullptr);
  EXPECT_TRUE(static_cast<Question&>(*answer).mAnswer.empty());
  EXPECT_EQ(queued(), before); // no task was ever queued
  // Takes the kind out again, so KnownAnswer does not answer for it in later tests of the same
  // process.
  kv::kvimpl::UseCaseImplInterface::RegisterKind(kKind, nullptr);
}

} // namespace
