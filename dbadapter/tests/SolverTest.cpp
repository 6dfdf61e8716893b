/*
 * Checks how a tree of filter sets becomes the flat list of implementation and code pairs meant
 * for the solver, and how the solver's integer array is read back into part instance ids. The
 * flattening tests build trees from short strings and compare the outcome as text, so pairs and
 * error texts share one comparison. In a code, 1, 2 and 3 mean union, intersection and exclusion;
 * a set opened by the filter adds 512 and a set closed before it adds 4. The decoding tests feed
 * arrays written by hand and expect no ids after a refusal. The last test covers names derived
 * from class names.
 */
#include "SolverFilterFlattener.h"
#include "SolverResultReader.h"

#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <KevraneDBAdapter/TaskUseCaseSolver.h>

#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::client::Filter;
using kv::client::FilterSet;
using kv::kvimpl::FilterManager;
using kv::kvimpl::filtermgrprivate::SolverFilterFlattener;
using kv::kvimpl::filtermgrprivate::SolverResultReader;

// A small tree language: "F" a list filter (union), "F&" intersection,
// "F-" exclusion, "F~" type 0 (no adapter implementation); a set is
// "(...)", with "&"/"-" after it for its operator and "!" for inverted.
// Every leaf and set gets the name of its position ("a", "b", ...).
class Tree {
public:
  // The root is always a union; `rootOperator` overrides that.
  Tree(const std::string& text, Filter::FilterOperator rootOperator = Filter::Union) {
    mRoot = std::make_unique<FilterSet>(Filter::FilterId(QByteArray("root")), Filter::GenericSet);
    mRoot->setFilterOperator(rootOperator);
    std::size_t at = 0;
    parseInto(*mRoot, text, at);
    // Comes after parsing because the call on the root serves the filters already in the tree. One
    // inserted later needs a call of its own, as the meta-block test does.
    kv::client::implementationfactory::CreateAndAddFilterImplementation(mRoot.get());
    // Kept outside the tree. An inverted set is expressed by subtracting it from this filter:
    // "F(F)!" gives all:513 and then c:515, which is all minus c.
    mAll = std::make_unique<Filter>(Filter::FilterId(QByteArray("all")),
                                    Filter::FilterType{Filter::AllPartInstancesFilter, Filter::GenericSet});
    kv::client::implementationfactory::CreateAndAddFilterImplementation(mAll.get());
    mNames[SolverFilterFlattener::ImplementationOf(*mAll)] = "all";
  }

  // "name:code" per pair, or the error text.
  std::string flatten(const Filter* all = nullptr, bool useAll = true) {
    SolverFilterFlattener::tFilterPairs pairs;
    std::string error;
    const bool ok = SolverFilterFlattener::Flatten(*mRoot, useAll ? (all ? all : mAll.get()) : nullptr, pairs, error);
    if (!ok) {
      // A refusal must not leave half a list behind.
      EXPECT_TRUE(pairs.empty());
      return error;
    }
    std::string out;
    // An implementation that is not in mNames prints with an empty name, so a test that compares
    // pairs has to call name() first.
    for (const auto& [implementation, code] : pairs)
      out += (out.empty() ? "" : " ") + mNames[implementation] + ":" + std::to_string(code);
    return out;
  }

  // Names the pairs once the implementations exist.
  void name() {
    // "F~" has no implementation and therefore gets no entry.
    for (const auto& [name, filter] : mFilters)
      if (auto* implementation = SolverFilterFlattener::ImplementationOf(*filter)) mNames[implementation] = name;
  }
  Filter& filter(const std::string& name) { return *mFilters.at(name); }
  FilterSet& root() { return *mRoot; }
  Filter& all() { return *mAll; }

private:
  // Reads siblings until the end of the text or a ')', which it leaves for the caller to skip.
  // `at` is shared by reference, so after a nested call the outer loop goes on behind the child
  // set. Anything that is not '(' is taken for an 'F', so the text must be well formed.
  void parseInto(FilterSet& set, const std::string& text, std::size_t& at) {
    while (at < text.size() && text[at] != ')') {
      // Taken before the children are parsed, so a set is named ahead of its content: in "(F)F"
      // the set is a and the filters are b and c. Beyond 26 nodes the names leave the alphabet.
      const std::string name(1, char('a' + mNext++));
      Filter* filter;
      if (text[at] == '(') {
        auto* child = new FilterSet(Filter::FilterId(QByteArray(name.c_str())), Filter::GenericSet);
        ++at;
        parseInto(*child, text, at);
        ++at; // ')'
        filter = child;
      } else {
        ++at; // 'F'
        std::uint32_t type = Filter::PartInstancesListFilter;
        if (at < text.size() && text[at] == '~') {
          type = Filter::NoFilter;
          ++at;
        }
        filter = new Filter(Filter::FilterId(QByteArray(name.c_str())), Filter::FilterType{type, Filter::GenericSet});
      }
      // Read after the closing bracket, so for a set these apply to the set itself. If both
      // operators are given, the later one wins.
      for (; at < text.size() && (text[at] == '&' || text[at] == '-' || text[at] == '!'); ++at) {
        if (text[at] == '&') filter->setFilterOperator(Filter::Intersection);
        if (text[at] == '-') filter->setFilterOperator(Filter::Exclusion);
        if (text[at] == '!') filter->setInverted(true);
      }
      set.insertFilters(-1, filter, false);
      mFilters[name] = filter;
    }
  }

  std::unique_ptr<FilterSet> mRoot;
  std::unique_ptr<Filter> mAll;
  // For lookup by name; nothing is deleted through these pointers.
  std::map<std::string, Filter*> mFilters;
  std::map<const void*, std::string> mNames;
  // Runs on through nested sets, which keeps names unique within the tree.
  int mNext = 0;
};

// The trees are locals of the test bodies, so they are gone before the fixture destroys the
// manager.
class Flattening : public testing::Test {
protected:
  FilterManager mManager; // the implementations register with it
};

TEST_F(Flattening, TreesGiveTheirPairsOrTheirErrors) {
  struct Case {
    const char* tree;
    const char* expected;
  };
  // In "F(FF-)&" c opens the set and carries the set's operator, 512 + 2 = 514, while d stays
  // inside with 3. In "F(F)&(F)-" e closes one set and opens another as an exclusion: 512 + 4 + 3
  // = 519. A first filter's own operator is dropped, as c shows in "F(F&)F-", but a first set with
  // one is an error. Intersecting with an empty set wipes out what came before: "F()&F" keeps only
  // c.
  const Case cases[] = {
      {"FF&", "a:1 b:2"},
      {"F(FF-)&", "a:1 c:514 d:3"},
      {"(F)F", "b:513 c:5"},
      {"F(F)!", "a:1 all:513 c:515"},
      {"", ""},
      {"((((((F))))))", "g:3073"},
      {"(((((((F)))))))", "Reach max filter set depth"},
      {"F(F&)F-", "a:1 c:513 d:7"},
      {"F(F)&(F)-", "a:1 c:514 e:519"},
      {"F((F)&)", "Unexpected operation on filter set"},
      // Sets that hold nothing active stand for no instance.
      {"()F(F)&", "b:1 d:514"},
      {"F(()F)&F", "a:1 d:514 e:5"},
      {"F()&F", "c:1"},
      {"()F&", ""},
      {"F(F)&(()F-)", "a:1 c:514"},
      {"FF~F", "A filter is missing"},
      {"(F~)", "A filter is missing"},
  };
  for (const Case& c : cases) {
    Tree tree(c.tree);
    tree.name();
    EXPECT_EQ(tree.flatten(), c.expected) << c.tree;
  }
}

// Only error texts are compared here, so the trees need no names.
TEST_F(Flattening, RootAndAllFilterMustBeUnions) {
  EXPECT_EQ(Tree("F", Filter::Intersection).flatten(), "Operation on root filter set should be union");

  const std::string invalidAll = "Invalid 'All' filter, could not process not operator on filter set";
  Tree noAll("F(F)!");
  EXPECT_EQ(noAll.flatten(nullptr, false), invalidAll);
  Tree invertedAll("F(F)!");
  invertedAll.all().setInverted(true);
  EXPECT_EQ(invertedAll.flatten(), invalidAll);
  Tree intersectingAll("F(F)!");
  intersectingAll.all().setFilterOperator(Filter::Intersection);
  EXPECT_EQ(intersectingAll.flatten(), invalidAll);
}

TEST_F(Flattening, InactiveFiltersAreLeftOut) {
  Tree tree("FF&F-");
  tree.name();
  tree.filter("b").setFilterActive(false);
  // With b gone, c keeps its exclusion code 3; the codes do not depend on the neighbour left out.
  EXPECT_EQ(tree.flatten(), "a:1 c:3");
}

TEST_F(Flattening, AnImplementedSetHoldingImplementedFiltersIsRefused) {
  // A meta-block set gets its own implementation and is sent whole.
  Tree tree("F");
  auto* block = new FilterSet(Filter::FilterId(QByteArray("m")), Filter::MetaBlockSet);
  auto* inner = new Filter(Filter::FilterId(QByteArray("i")),
                           Filter::FilterType{Filter::LiteralFilter, Filter::GenericSet});
  block->insertFilters(-1, inner, false);
  tree.root().insertFilters(-1, block, false);
  kv::client::implementationfactory::CreateAndAddFilterImplementation(block);
  SolverFilterFlattener::tFilterPairs pairs;
  std::string error;
  ASSERT_TRUE(SolverFilterFlattener::Flatten(tree.root(), &tree.all(), pairs, error)) << error;
  ASSERT_EQ(pairs.size(), 2u);
  // The set is one pair with the plain union code 1, not 512 + 1, because it is sent as a unit and
  // not opened.
  EXPECT_EQ(pairs[1], SolverFilterFlattener::tFilterPair(SolverFilterFlattener::ImplementationOf(*block), 1));

  // The same tree turns invalid once the inner filter has an implementation too, since it would be
  // covered both by itself and by its set.
  kv::client::implementationfactory::CreateAndAddFilterImplementation(inner);
  EXPECT_EQ(tree.flatten(), "Sub filter implemented");
}

TEST_F(Flattening, AStoredChainThousandsOfSetsDeepIsRefusedWithoutRecursingThatFar) {
  // Built from the bottom up: each set is linked once, under a parent
  // that has no parent yet.
  FilterSet* chain = new FilterSet(Filter::FilterId(QByteArray("0")), Filter::GenericSet);
  for (int i = 1; i < 100000; ++i) {
    auto* parent = new FilterSet(Filter::FilterId(QByteArray::number(i)), Filter::GenericSet);
    parent->insertFilters(-1, chain, false);
    chain = parent;
  }
  auto root = std::make_unique<FilterSet>(Filter::FilterId(QByteArray("root")), Filter::GenericSet);
  root->insertFilters(-1, chain, false);
  SolverFilterFlattener::tFilterPairs pairs;
  std::string error;
  // No set is inverted, so the null 'all' filter plays no part and the depth limit, six nested
  // sets, is what refuses the tree.
  EXPECT_FALSE(SolverFilterFlattener::Flatten(*root, nullptr, pairs, error));
  EXPECT_EQ(error, "Reach max filter set depth");
}

// The first value is the number of ids. A value with the high bit set starts a range whose
// inclusive end is the next value: {4, kRange | 2, 4, 9} stands for 2, 3, 4 and 9, which are four
// ids as announced.
TEST(SolverResult, MixArraysDecodeOnlyWhenTheirCountHolds) {
  constexpr int kRange = INT_MIN; // the high bit
  struct Case {
    std::vector<int> array;
    std::vector<std::uint32_t> expected;
    bool ok;
  };
  const Case cases[] = {
      {{4, kRange | 2, 4, 9}, {2, 3, 4, 9}, true},
      {{5, kRange | 2, 4, 9}, {}, false},
      {{3, 1, 2, 3}, {1, 2, 3}, true},
      {{1, kRange | 7, 7}, {7}, true},
      {{0}, {}, true},
      {{}, {}, false},
      {{INT_MAX, 1, 2, 3}, {}, false},
      {{2, 1, kRange | 2}, {}, false},         // marker last
      {{2, kRange | 2, kRange | 3}, {}, false}, // marker before a negative value
      {{2, kRange | 5, 3}, {}, false},          // ending below its start
      {{-1}, {}, false},
      // A range as wide as the id space, counted in 64 bits.
      {{INT_MAX, kRange | 0, INT_MAX}, {}, false},
      // 2^31 - 1 ids in two values: more than there are valid ids, refused
      // before anything is allocated.
      {{INT_MAX, kRange | 0, INT_MAX - 1}, {}, false},
  };
  // The vector given may hold ids of an earlier answer, fewer or more.
  for (const std::vector<std::uint32_t>& before : {std::vector<std::uint32_t>{99}, std::vector<std::uint32_t>(9, 99)})
    for (const Case& c : cases) {
      // Copied anew for each case, so ids that survive the call show up: nine old ones outnumber
      // any expected answer, a single one is fewer than the first case's four.
      std::vector<std::uint32_t> out = before;
      EXPECT_EQ(SolverResultReader::DecodePartInstances(c.array, out), c.ok) << testing::PrintToString(c.array);
      EXPECT_EQ(out, c.expected) << testing::PrintToString(c.array);
    }
}

TEST(SolverResult, NoMoreIdsThanTheBuildHasPartInstances) {
  constexpr int kRange = INT_MIN;
  std::vector<std::uint32_t> out;
  EXPECT_TRUE(SolverResultReader::DecodePartInstances({3, kRange | 1, 3}, out, 3));
  EXPECT_EQ(out, (std::vector<std::uint32_t>{1, 2, 3}));
  // The limit is inclusive: three ids pass at 3 and fail at 2. `out` still holds the ids of the
  // call before, so the next check also shows that a refusal clears it.
  EXPECT_FALSE(SolverResultReader::DecodePartInstances({3, kRange | 1, 3}, out, 2));
  EXPECT_TRUE(out.empty());
}

TEST(SolverResult, ACutArrayFailsCleanlyAtEveryLength) {
  constexpr int kRange = INT_MIN;
  // Eight ids: 1, the four of 3 to 6, 8, and the two of 10 to 11.
  const std::vector<int> valid{8, 1, kRange | 3, 6, 8, kRange | 10, 11};
  std::vector<std::uint32_t> out;
  ASSERT_TRUE(SolverResultReader::DecodePartInstances(valid, out));
  EXPECT_EQ(out, (std::vector<std::uint32_t>{1, 3, 4, 5, 6, 8, 10, 11}));
  // Length 0 lacks the count, lengths 3 and 6 end on a range marker, and the others hold fewer ids
  // than the eight announced.
  for (std::size_t length = 0; length < valid.size(); ++length) {
    const std::vector<int> cut(valid.begin(), valid.begin() + std::ptrdiff_t(length));
    EXPECT_FALSE(SolverResultReader::DecodePartInstances(cut, out)) << length;
    EXPECT_TRUE(out.empty()) << length;
  }
}

} // namespace

namespace {

TEST(UseCaseStatistics, TheKeyNamesTheUseCaseClassWithoutNamespaceOrImpl) {
  using kv::kvimpl::filtermgrprivate::TaskUseCaseSolver;
  // The first and last entries are mangled type names in which a length precedes each part, such
  // as 22 for UseCaseGetPartInfoImpl. "Task" shows that a name without the Impl ending is kept
  // whole.
  const std::pair<const char*, const char*> cases[] = {
      {"N2kv6kvimpl22UseCaseGetPartInfoImplE", "UseCaseGetPartInfo"},
      // A name that does not demangle is stripped as it stands.
      {"class kv::kvimpl::UseCaseGetPartInfoImpl", "UseCaseGetPartInfo"},
      {"N2kv6kvimpl4TaskE", "Task"},
  };
  for (const auto& [mangled, name] : cases) EXPECT_EQ(TaskUseCaseSolver::StatisticsNameOf(mangled), name) << mangled;
}

} // namespace
