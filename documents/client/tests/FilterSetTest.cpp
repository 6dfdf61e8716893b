// Filter sets: the ordered list, the announcements of the tree, attribute
// values and meta-blocks, the stored form of whole trees (through the JSON
// text the documents keep, cut at every length), and trees deep and wide.

#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/RegisterMetaTypes.h>

#include <JsonQtKit/Json2Qt.h>

#include "QueryTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <memory>
#include <string>
#include <vector>

using kv::client::Filter;
using kv::client::FilterSet;
using kv::client::FilterSolver;
using querytest::PumpUntil;
using querytest::SignalLog;

namespace {

Filter::FilterId Id(const char* text) { return Filter::FilterId(QByteArray(text)); }

// The caller owns the returned filter until it is inserted; from then on the set it joins destroys
// it, so tests keep only plain pointers to look at it.
Filter* Leaf(const char* id, std::uint32_t type = Filter::LiteralFilter) {
  return new Filter(Id(id), Filter::FilterType{type});
}

// Lists the direct members only; a nested set shows up as its own id, not as the ids inside it.
std::vector<QByteArray> Order(const FilterSet& set) {
  std::vector<QByteArray> ids;
  for (const Filter* filter : set.getFilters()) ids.push_back(filter->getFilterId());
  return ids;
}

/// A set of the given ids, in order.
std::unique_ptr<FilterSet> SetOf(std::initializer_list<const char*> ids,
                                 Filter::FilterSetType type = Filter::GenericSet) {
  // The application has to exist before tests pump the event loop for the queued signals of these
  // filters.
  querytest::EnsureApplication();
  auto set = std::make_unique<FilterSet>(Id("S"), type);
  // Position -1 appends, which is what keeps the members in the order of the given ids.
  for (const char* id : ids) set->insertFilters(-1, Leaf(id), false);
  return set;
}

/// A root holding every kind of filter: plain filters of each type, an
/// attribute-values set, a meta-block, a nested set, and the older range
/// form.
QVariantMap EveryKindTree() {
  // Only the version and the data vary between plain filters. Version 5 is the default, and a
  // single entry below asks for version 1 to get the older range form.
  const auto plain = [](std::uint32_t type, const QVariant& data, int version = 5) {
    return QVariantMap{{"filterVersion", version},
                       {"type", type},
                       {"buildid", "B"},
                       {"data", data},
                       {"operator", 0},
                       {"inverted", false},
                       {"active", true}};
  };
  // Operator and inverted differ from the values the plain filters carry, so a round trip that
  // gave every filter the same values would be noticed.
  const auto set = [](std::uint32_t setType, const QVariantList& filters, const QVariant& data) {
    return QVariantMap{{"filterVersion", 5}, {"type", 3},      {"settype", setType},
                       {"buildid", ""},      {"data", data},   {"operator", 1},
                       {"inverted", true},   {"active", true}, {"filters", filters}};
  };
  const QVariantList box{0.0, 0.0, 0.0, 1.0, 2.5, 3.0, true, 1000.0};
  const QVariantList attributeSet{plain(6, QVariantList{"mat", "steel"}),
                                  plain(10, QVariantList{"mat"})};
  // The set built from these two members carries matching data of its own: each member contributes
  // its type, a 0 and its data, giving 1, 0, "name = a*" and then 9, 0, {"flag", true}. Change a
  // member here and that list has to change with it.
  const QVariantList metaBlock{plain(1, "name = a*"), plain(9, QVariantList{"flag", true})};
  // The inner set puts a filter three levels below the root, so reading and writing must descend
  // more than once.
  const QVariantList nested{plain(4, QVariantList{1, 2, 3}),
                            set(0, {plain(5, QVariant())}, QVariant())};
  // The order of this list matters to the tests: they pick the plain filter at index 0 and the
  // version 1 range at index 5. New kinds belong at the end, or those indexes must be adjusted.
  return set(1,
             {plain(1, "designation any bolt"), plain(2, box), plain(5, QVariant()),
              plain(7, Filter::DynamicAttrFilterHelper::CreateDynamicVariant("a", {"x"}, {}, {})),
              plain(8, QVariantList{"len", "real",
                                    QVariantList{QVariant(QVariantList{1, 2, true, false, 0, 0, true})}}),
              plain(8, QVariantList{"len", "real", 1, 2, 3, 4, 5, 6}, 1),
              set(2, attributeSet, QVariantList{"mat", true, "steel"}),
              set(3, metaBlock, QVariantList{1, 0, "name = a*", 9, 0, QVariantList{"flag", true}}),
              set(0, nested, QVariant())},
             QVariant());
}

/// The cut JSON text with its open string, containers and a dangling
/// member or element completed, as far as that makes valid JSON.
std::string CloseJson(std::string text) {
  // A stack of the containers still open, innermost last. For the cut text {"a":[1, it holds {[ at
  // the end; the comma is dropped and ] and } are added, giving {"a":[1]}. Some cuts stay invalid,
  // such as one inside a member name, where {"ab becomes {"ab"}; the caller skips whatever does
  // not parse.
  std::string open;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      // Brackets inside a string are text and must not reach the stack.
      continue;
    }
    if (c == '"') inString = true;
    if (c == '{' || c == '[') open.push_back(c);
    // The kind of bracket is not compared, since a prefix of valid JSON closes its containers in
    // the right order. The emptiness check matters because pop_back on an empty string is
    // undefined.
    if ((c == '}' || c == ']') && !open.empty()) open.pop_back();
  }
  // A cut right after a backslash would make the added quote an escaped one and leave the string
  // open, so the backslash goes before the quote is added.
  if (escaped) text.pop_back();
  if (inString) text.push_back('"');
  // This runs after the string is closed, so a comma or colon that was the last character of a
  // string is now followed by a quote and is left alone.
  if (!text.empty() && text.back() == ',') text.pop_back();
  if (!text.empty() && text.back() == ':') text += "null";
  // Walked backwards, because the innermost container has to be closed first.
  for (auto c = open.rbegin(); c != open.rend(); ++c) text.push_back(*c == '{' ? '}' : ']');
  return text;
}

} // namespace

// A position outside the list appends, whether it is too large or negative, and the signal carries
// the index the filter really got, not the one asked for. Starting from a, b, c: asking for 7
// lands at 3, asking for 0 lands at 0, and asking for -3 lands at 5, behind the five filters then
// present. The flag passed to insertFilters comes back unchanged in the signal.
TEST(FilterSet, InsertionPositionsAndTheirAnnouncement) {
  auto set = SetOf({"a", "b", "c"});
  std::vector<int> positions;
  std::vector<bool> flags;
  QObject::connect(set.get(), &FilterSet::filterAdded,
                   [&](Filter::FilterId, int position, bool flag, Filter::FilterId setId) {
                     positions.push_back(position);
                     flags.push_back(flag);
                     EXPECT_EQ(setId, Id("S"));
                   });
  set->insertFilters(7, Leaf("d"), true);
  set->insertFilters(0, Leaf("e"), false);
  set->insertFilters(-3, Leaf("f"), false);
  EXPECT_EQ(positions, (std::vector<int>{3, 0, 5}));
  EXPECT_EQ(flags, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(Order(*set), (std::vector<QByteArray>{"e", "a", "b", "c", "d", "f"}));
  EXPECT_EQ(set->getFilterOrder(Id("c")), 3);
  EXPECT_EQ(set->getFilterOrder(Id("zz")), -1);
}

// The target position counts gaps in the list as it is before the move. For b at index 1, both 1
// and 2 are the gaps beside it and change nothing, while 3 is the gap after c and gives a, c, b. A
// negative or too large position means the end, and an unknown id is ignored. Only a real change
// of order is announced.
TEST(FilterSet, MovesTable) {
  struct Case {
    const char* id;
    int position;
    std::vector<QByteArray> order;
    bool announced;
  } cases[] = {
      {"b", 1, {"a", "b", "c"}, false}, {"b", 2, {"a", "b", "c"}, false},
      {"b", 0, {"b", "a", "c"}, true},  {"b", 3, {"a", "c", "b"}, true},
      {"a", -1, {"b", "c", "a"}, true}, {"c", -1, {"a", "b", "c"}, false},
      {"c", 9, {"a", "b", "c"}, false}, {"zz", 0, {"a", "b", "c"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " to " << c.position);
    // Each case starts from a new a, b, c, so the rows do not depend on each other.
    auto set = SetOf({"a", "b", "c"});
    int moved = 0;
    QObject::connect(set.get(), &FilterSet::filterMoved, [&](Filter::FilterId id, int position) {
      ++moved;
      EXPECT_EQ(id, Id(c.id));
      // Unlike an insertion, a move announces the position that was asked for: b sent to 3 ends at
      // index 2 but is reported with 3, and a sent to -1 is reported with -1.
      EXPECT_EQ(position, c.position);
    });
    set->moveFilter(Id(c.id), c.position);
    EXPECT_EQ(Order(*set), c.order);
    EXPECT_EQ(moved, c.announced ? 1 : 0);
  }
}

TEST(FilterSet, EventsBelowAreAnnouncedByEverySetAbove) {
  // Qt copies the arguments of a queued signal through their meta type, so the id type is
  // registered before the queued connection below is made.
  kv::RegisterMetaTypes();
  auto root = std::make_unique<FilterSet>(Id("root"), Filter::RootSet);
  // The two inner sets are handed over to the set above them, so destroying the root destroys them
  // too; the plain pointers here own nothing.
  auto* middle = new FilterSet(Id("middle"), Filter::GenericSet);
  auto* bottom = new FilterSet(Id("bottom"), Filter::GenericSet);
  bottom->insertFilters(-1, Leaf("leaf"), false);
  bottom->insertFilters(-1, Leaf("other"), false);
  middle->insertFilters(-1, bottom, false);
  root->insertFilters(-1, middle, false);

  SignalLog log;
  for (const FilterSet* set : {root.get(), middle, bottom}) {
    const std::string name = QString(QByteArray(set->getFilterId())).toStdString();
    log.listen(set, &FilterSet::filterRemoved, name + " removed");
    log.listen(set, &FilterSet::filterChanged, name + " changed");
  }
  // The removal also crosses a queued connection under its registered name.
  std::vector<QByteArray> queued;
  // The receiver is declared after the vector and so is destroyed before it, which drops the
  // connection while the vector its lambda writes to still exists.
  QObject receiver;
  QObject::connect(
      root.get(), &FilterSet::filterRemoved, &receiver,
      [&](Filter::FilterId id) { queued.push_back(id); }, Qt::QueuedConnection);

  // The root removes a filter two levels down. The direct listeners have run by the time this
  // returns, and each of the three sets has announced one change and one removal, while the queued
  // copy arrives only once events are pumped.
  EXPECT_TRUE(root->removeFilter(Id("leaf")));
  EXPECT_EQ(log.names(),
            (std::vector<std::string>{"bottom changed", "bottom removed", "middle changed",
                                      "middle removed", "root changed", "root removed"}));
  EXPECT_TRUE(PumpUntil([&] { return !queued.empty(); }));
  EXPECT_EQ(queued, std::vector<QByteArray>{"leaf"});
  // The id is gone from the whole tree, so a second removal finds nothing and returns false.
  EXPECT_FALSE(root->removeFilter(Id("leaf")));

  // A change of a filter below reaches the root once.
  log.clear();
  root->editFilter(Id("other"))->setInverted(true);
  EXPECT_EQ(log.names(),
            (std::vector<std::string>{"bottom changed", "middle changed", "root changed"}));

  // Silently emptied: no removal, no bulk change.
  log.clear();
  // The earlier listeners are still connected, so the empty log also rules out filterRemoved and
  // filterChanged from the three sets, not just the bulk signal added here.
  log.listen(root.get(), &FilterSet::bulkChanged, "root bulk");
  root->removeAllFilters();
  EXPECT_TRUE(root->getFilters().empty());
  EXPECT_TRUE(log.names().empty());
}

// The search goes depth first in list order, and ids need not be unique. With the tree S holding
// inner (x, a) and then a, the search enters inner completely before it looks at the next member
// of S, so it returns the second member of inner.
TEST(FilterSet, SearchesTheTreeChildrenFirst) {
  auto root = SetOf({"a"});
  auto* inner = new FilterSet(Id("inner"), Filter::GenericSet);
  inner->insertFilters(-1, Leaf("x"), false);
  inner->insertFilters(-1, Leaf("a"), false);
  root->insertFilters(0, inner, false);
  // The "a" inside the first set is found before the one after it.
  const Filter* found = root->getFilter(Id("a"));
  EXPECT_EQ(found, inner->getFilters().back());
  EXPECT_EQ(root->getFilter(Id("inner")), inner);
  // A search covers what lies below a set, not the set itself, so S does not find its own id.
  EXPECT_EQ(root->getFilter(Id("S")), nullptr);
  EXPECT_EQ(root->getFilter(Id("none")), nullptr);
}

// The filter is deleted directly instead of through removeFilter. The set must drop its pointer by
// itself, or the next walk over its members would touch a destroyed object, and it announces this
// like an ordinary removal.
TEST(FilterSet, AFilterDestroyedBySomeoneElseLeavesItsSet) {
  auto set = SetOf({"a", "b"});
  SignalLog log;
  log.listen(set.get(), &FilterSet::filterRemoved, "removed");
  delete set->editFilter(Id("a"));
  EXPECT_EQ(Order(*set), std::vector<QByteArray>{"b"});
  EXPECT_EQ(log.names(), std::vector<std::string>{"removed"});
}

// The set's data is one list of attribute name, flag and values. Setting it feeds both members:
// {"mat", true, "a", "b"} gives the first {"mat", "a", "b"} without the flag and the second
// {"mat"}, and the flag decides whether the second is active.
TEST(FilterSet, AttributeValuesFeedTheirTwoFilters) {
  querytest::EnsureApplication();
  std::unique_ptr<Filter> made(
      FilterSolver::CreateFilter(Filter::FilterType{Filter::SetFilter, Filter::AttributeValuesSet},
                                 Filter::FilterId(), false));
  auto* set = static_cast<FilterSet*>(made.get());
  const Filter* values = set->getFilters().front();
  const Filter* noValue = set->getFilters().back();

  EXPECT_TRUE(set->setFilterData(QVariantList{"mat", true, "a", "b"}, "B1"));
  EXPECT_EQ(values->getFilterData(), (QVariantList{"mat", "a", "b"}));
  EXPECT_EQ(values->getDataBuildId(), "B1");
  EXPECT_EQ(noValue->getFilterData(), QVariantList{"mat"});
  EXPECT_TRUE(noValue->isFilterActive());
  // The qualified call goes past the set's own version of getFilterData and reads what the set
  // itself has stored, which is still the full list with the flag.
  EXPECT_EQ(set->Filter::getFilterData(), (QVariantList{"mat", true, "a", "b"}));

  // The helper builds the same kind of list from its parts. With the flag false the second filter
  // is switched off, and the old values a and b are replaced rather than extended.
  set->setFilterData(FilterSet::AttributeFilterHelper::CreateAttributeVariant("mat", {"c"}, false),
                     "B1");
  EXPECT_EQ(values->getFilterData(), (QVariantList{"mat", "c"}));
  EXPECT_FALSE(noValue->isFilterActive());

  // Data of another kind, or too short, reads as nothing.
  for (const QVariant& data : {QVariant(), QVariant("mat"), QVariant(QVariantList{"mat"})}) {
    EXPECT_TRUE(FilterSet::AttributeFilterHelper::GetValues(data).isEmpty());
    EXPECT_FALSE(FilterSet::AttributeFilterHelper::GetNAButtonState(data));
  }
  EXPECT_TRUE(FilterSet::AttributeFilterHelper::GetAttributeName(QVariantMap{{"a", 1}}).isEmpty());

  // Other sets keep no data.
  auto generic = SetOf({});
  // The call returns true although a generic set drops the data, so the result does not tell
  // whether anything was stored.
  EXPECT_TRUE(generic->setFilterData(QVariantList{"x"}, "B"));
  EXPECT_FALSE(generic->Filter::getFilterData().isValid());
}

// A meta-block's data is assembled from its members in list order, each giving its type, a 0 and
// its data. The literal filter yields 1, 0, "d1" and the boolean one 9, 0, {"flag", true}.
TEST(FilterSet, AMetaBlockIsOneListAndChangesWithItsFilters) {
  auto block = SetOf({}, Filter::MetaBlockSet);
  auto* literal = Leaf("l", Filter::LiteralFilter);
  literal->setFilterData("d1", "");
  auto* boolean = Leaf("b", Filter::BooleanFilter);
  boolean->setFilterData(QVariantList{"flag", true}, "");
  block->insertFilters(-1, literal, false);
  block->insertFilters(-1, boolean, false);
  EXPECT_EQ(block->getFilterData(), (QVariantList{1, 0, "d1", 9, 0, QVariantList{"flag", true}}));

  block->updateFilter();
  // Readiness arrives through the event loop, so it has to be pumped for. The block must be ready
  // first, or its not being ready after the member's change would prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return block->isAsyncDocumentReady(); }));
  boolean->setInverted(true);
  EXPECT_FALSE(block->isAsyncDocumentReady());
}

TEST(FilterSet, TheTreeStartsDepthFirstAndPassesItsFlags) {
  auto root = SetOf({"a"});
  auto* inner = new FilterSet(Id("inner"), Filter::GenericSet);
  inner->insertFilters(-1, Leaf("x"), false);
  root->insertFilters(-1, inner, false);
  std::vector<std::string> starts;
  // The filter is captured by value because the loop variable changes with each round, while the
  // list of starts is shared by all four connections.
  for (Filter* filter : {root->editFilter(Id("a")), root->editFilter(Id("x")),
                         root->editFilter(Id("inner")), static_cast<Filter*>(root.get())})
    QObject::connect(filter, &Filter::asyncDocumentStartImmediateUpdate, [&starts, filter] {
      starts.push_back(QByteArray(filter->getFilterId()).toStdString());
    });
  bool started = false;
  root->updateFilter(&started);
  EXPECT_TRUE(started);
  // Members start before the set that holds them, so a set can build on what is below it: a, then
  // x, then inner, and S last.
  EXPECT_EQ(starts, (std::vector<std::string>{"a", "x", "inner", "S"}));
  // Cleared by hand, so that false after the second pass shows that this pass, with nothing
  // changed since the first, started nothing.
  started = false;
  root->updateFilter(&started);
  EXPECT_FALSE(started);

  // The flag reaches filters already in the tree and is also given to a filter inserted later, so
  // a closed tree cannot gain an open member.
  root->setAsyncDocumentAcceptUpdate(false);
  EXPECT_FALSE(root->getFilter(Id("x"))->isAsyncDocumentAcceptUpdate());
  root->insertFilters(-1, Leaf("late"), false);
  EXPECT_FALSE(root->getFilter(Id("late"))->isAsyncDocumentAcceptUpdate());
}

// Reading is all or nothing. A missing or malformed filter list, or one member without a type,
// fails the read, leaves old1 and old2 in place and sends no bulk change. A success replaces the
// members and sends one, even when the new list is empty. Only a missing list, or a value that is
// not a list, is logged.
TEST(FilterSet, StoredTreeReadTable) {
  struct Case {
    const char* name;
    QVariant filters; // invalid: no "filters" key
    bool reads;
    std::size_t count;
    bool warns;
  } cases[] = {
      {"no filters", QVariant(), false, 2, true},
      {"filters not a list", QVariant("x"), false, 2, true},
      {"empty filters", QVariantList{}, true, 0, false},
      {"member without type", QVariantList{QVariantMap{{"type", 1}}, QVariantMap{{"data", 1}}},
       false, 2, false},
      {"member not a map", QVariantList{QVariant(5)}, false, 2, false},
      {"members read in part are kept",
       QVariantList{QVariantMap{{"type", 1}}, QVariantMap{{"type", 3}}}, true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVariantMap stored{{"filterVersion", 5}, {"type", 3},     {"settype", 0},
                       {"data", QVariant()}, {"operator", 0}, {"inverted", false}};
    // The key is left out entirely for the invalid variant, which is how the first case gets a
    // stored set without filters.
    if (c.filters.isValid()) stored["filters"] = c.filters;
    auto set = SetOf({"old1", "old2"});
    SignalLog log;
    log.listen(set.get(), &FilterSet::bulkChanged, "bulk");
    qztest::LogCapture capture;
    EXPECT_EQ(set->filterFromVariantMap(stored, false), c.reads);
    // A count of 2 fits both a failed read, with the old members kept, and the last case with its
    // two new ones; the return value and the bulk count tell them apart.
    EXPECT_EQ(set->getFilters().size(), c.count);
    EXPECT_EQ(log.count("bulk"), c.reads ? 1 : 0);
    EXPECT_EQ(capture.count("Fail to load FilterSet, missing Filters Data"), c.warns ? 1 : 0);
  }
  // A set reads no other kind of filter into itself.
  auto set = SetOf({"old"});
  EXPECT_FALSE(set->filterFromVariantMap(EveryKindTree()["filters"].toList()[0].toMap(), false));
  EXPECT_EQ(set->getFilterType().mType, Filter::SetFilter);
}

TEST(FilterSet, ATreeThroughItsJsonTextAndBack) {
  querytest::EnsureApplication();
  FilterSet root(Filter::FilterId(), Filter::RootSet);
  ASSERT_TRUE(root.filterFromVariantMap(EveryKindTree(), true));
  QVariantMap written;
  // What was written, not EveryKindTree, is the reference from here on, because reading has
  // already migrated the older range and a comparison with the input would differ there.
  root.filterToVariantMap(written);

  std::string text;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(written, text, false));
  QVariantMap parsed;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(text.data(), text.size(), parsed));
  EXPECT_EQ(parsed, written);

  FilterSet again(Filter::FilterId(), Filter::RootSet);
  ASSERT_TRUE(again.filterFromVariantMap(parsed, true));
  QVariantMap rewritten;
  again.filterToVariantMap(rewritten);
  EXPECT_EQ(rewritten, written);

  // Every filter got a fresh id of its own; the older range was migrated.
  // Read back in place, as an undo restores a removed block, the set keeps
  // its id and its members, for which the stored form keeps none, get fresh
  // ones too.
  FilterSet inPlace(Filter::FilterId("kept"), Filter::RootSet);
  ASSERT_TRUE(inPlace.filterFromVariantMap(parsed, false));
  EXPECT_EQ(QByteArray(inPlace.getFilterId()), QByteArray("kept"));
  for (const FilterSet* read : {&again, &inPlace}) {
    QSet<QByteArray> ids;
    int count = 0;
    // An explicit stack walks all nested sets. The count of filters is compared with the number of
    // distinct ids, so one id used twice anywhere in the tree makes the two differ.
    std::vector<const FilterSet*> sets{read};
    while (!sets.empty()) {
      const FilterSet* set = sets.back();
      sets.pop_back();
      for (const Filter* filter : set->getFilters()) {
        ++count;
        ids.insert(filter->getFilterId());
        if (const auto* inner = qobject_cast<const FilterSet*>(filter)) sets.push_back(inner);
      }
    }
    // Without this an empty tree would pass, with 0 ids for 0 filters.
    EXPECT_GT(count, 0);
    EXPECT_EQ(ids.size(), count);
    EXPECT_FALSE(ids.contains(QByteArray()));
  }
  // Index 5 is the version 1 range. Its six loose values 1 to 6 became one inner list with true
  // appended, the seven-value shape the newer form uses.
  EXPECT_EQ(written["filters"].toList()[5].toMap()["data"],
            (QVariantList{"len", "real", QVariantList{QVariant(QVariantList{1, 2, 3, 4, 5, 6, true})}}));
}

TEST(FilterSet, AStoredTreeCutAtEveryLengthReadsCleanly) {
  querytest::EnsureApplication();
  std::string text;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(EveryKindTree(), text, false));
  qztest::LogCapture quiet;
  int parsed = 0;
  // The full length is left out, so every text tried is a real cut.
  for (std::size_t length = 0; length < text.size(); ++length) {
    // The cut text, and the cut text closed again so that it parses as a
    // tree missing everything after the cut.
    for (const std::string& cut : {text.substr(0, length), CloseJson(text.substr(0, length))}) {
      QVariantMap map;
      if (!qz::json::Json2Qt::Convert(cut.data(), cut.size(), map)) continue;
      ++parsed;
      FilterSet root(Filter::FilterId(), Filter::RootSet);
      // The result is ignored on purpose: a damaged tree may be refused or read in part. What
      // counts is that reading, writing and reading again all get through, whatever state the
      // first read left behind.
      root.filterFromVariantMap(map, true);
      QVariantMap written;
      root.filterToVariantMap(written);
      FilterSet again(Filter::FilterId(), Filter::RootSet);
      again.filterFromVariantMap(written, false);
    }
  }
  // Guards against a loop that skips everything. For a text of 400 characters, more than 100 of
  // the up to 800 candidates must have parsed.
  EXPECT_GT(parsed, static_cast<int>(text.size() / 4));
}

TEST(FilterSet, DeepAndWideTrees) {
  querytest::EnsureApplication();
  // Deep enough that a search, signal, update or destructor using one nested call per level would
  // risk exhausting the stack.
  constexpr int kDepth = 100000;
  // Built from the bottom up: each set joins a parent that has none yet.
  auto* bottom = new FilterSet(Id("bottom"), Filter::GenericSet);
  bottom->insertFilters(-1, Leaf("deepest"), false);
  FilterSet* top = bottom;
  for (int level = 1; level < kDepth; ++level) {
    auto* parent = new FilterSet(Filter::FilterId(), Filter::GenericSet);
    parent->insertFilters(-1, top, false);
    top = parent;
  }
  FilterSolver solver;
  // The solver takes over the whole chain here; top and bottom stay usable only until the root is
  // replaced.
  solver.setRootFiler(top);
  int solverChanges = 0;
  QObject::connect(&solver, &FilterSolver::solverChanged, [&] { ++solverChanges; });

  Filter* deepest = top->editFilter(Id("deepest"));
  ASSERT_NE(deepest, nullptr);
  deepest->setInverted(true);
  // The change climbs through every level and still reaches the solver as a single signal.
  EXPECT_EQ(solverChanges, 1);
  bool started = false;
  top->updateFilter(&started);
  EXPECT_TRUE(started);
  // Each set's deferred signals go before the sets do (Qt looks for the
  // events of every object it destroys among all those still queued).
  querytest::PumpQueued();
  top->setAsyncDocumentAcceptUpdate(false);
  EXPECT_TRUE(top->removeFilter(Id("deepest")));
  // A removal makes each set announce both a change and a removal, yet the solver reports just one
  // more change, from 1 to 2.
  EXPECT_EQ(solverChanges, 2);
  EXPECT_EQ(top->getFilter(Id("bottom")), bottom);
  solver.setRootFiler(nullptr); // destroys the whole chain

  constexpr int kWidth = 20000;
  auto wide = SetOf({});
  // All members share the id w, and none may be merged or dropped: the stored form and the set
  // read from it must both hold 20000.
  for (int i = 0; i < kWidth; ++i) wide->insertFilters(-1, Leaf("w"), false);
  QVariantMap stored;
  wide->filterToVariantMap(stored);
  FilterSet read(Filter::FilterId(), Filter::GenericSet);
  ASSERT_TRUE(read.filterFromVariantMap(stored, true));
  EXPECT_EQ(read.getFilters().size(), static_cast<std::size_t>(kWidth));
}
