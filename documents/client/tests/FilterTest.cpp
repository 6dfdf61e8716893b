// One filter: its setters and signals, the build it is valid for, its stored
// form (versions, the older range form, missing and unreadable keys), its
// configuration sensitivity and its ids.

#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>

#include "QueryModelAccess.h"
#include "QueryTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <limits>

#include <QSet>
#include <QVariantList>

#include <memory>

using kv::client::AsyncDocumentAccess;
using kv::client::Filter;
using querytest::Attach;
using querytest::Completion;
using querytest::FakeFilterImplementation;
using querytest::PumpUntil;
using querytest::SignalLog;

namespace {

// Gives a filter with id "F" whose fake backend has completed one update, so it is ready when a
// test starts. A test that later finds it not ready can put that down to its own change. The wait
// uses EXPECT_TRUE because the ASSERT macros work only in functions returning void; after a failed
// wait the filter is still returned.
std::unique_ptr<Filter> ReadyFilter(std::uint32_t type = Filter::AttributeValuesFilter) {
  querytest::EnsureApplication();
  auto filter =
      std::make_unique<Filter>(Filter::FilterId(QByteArray("F")), Filter::FilterType{type});
  Attach<FakeFilterImplementation>(*filter, Completion::Immediate);
  filter->updateFilter();
  EXPECT_TRUE(PumpUntil([&] { return filter->isAsyncDocumentReady(); }));
  return filter;
}

// Labels each value signal in one shared log, so a test can compare the order across signals.
// Attach it after the filter is ready, otherwise signals of the setup could end up in the expected
// lists.
void ListenToValues(SignalLog& log, const Filter& filter) {
  log.listen(&filter, &Filter::dataChanged, "data");
  log.listen(&filter, &Filter::operatorChanged, "operator");
  log.listen(&filter, &Filter::invertChanged, "invert");
  log.listen(&filter, &Filter::activeChanged, "active");
  log.listen(&filter, &Filter::filterChanged, "filter");
}

// Operator, inversion and activity are chosen to differ from what a new filter has (Union, not
// inverted, active). A reader that skips one of these keys therefore leaves a visible difference.
QVariantMap StoredForm(int version, std::uint32_t type, const QVariant& data) {
  return QVariantMap{{"filterVersion", version},
                     {"type", type},
                     {"buildid", "B1"},
                     {"data", data},
                     {"operator", 1},
                     {"inverted", true},
                     {"active", false}};
}

} // namespace

TEST(Filter, SettersActOnlyOnAnotherValue) {
  // An empty signalsExpected carries two expectations: nothing is emitted, and the filter stays
  // ready. For a real change, filterChanged comes before the signal of the value itself.
  struct Case {
    const char* name;
    std::function<void(Filter&)> change;
    std::vector<std::string> signalsExpected;
  } cases[] = {
      {"same operator", [](Filter& f) { f.setFilterOperator(Filter::Union); }, {}},
      {"same inversion", [](Filter& f) { f.setInverted(false); }, {}},
      {"same activity", [](Filter& f) { f.setFilterActive(true); }, {}},
      {"operator",
       [](Filter& f) { f.setFilterOperator(Filter::Exclusion); },
       {"filter", "operator"}},
      {"inversion", [](Filter& f) { f.setInverted(true); }, {"filter", "invert"}},
      {"activity", [](Filter& f) { f.setFilterActive(false); }, {"filter", "active"}},
      {"data",
       [](Filter& f) { EXPECT_TRUE(f.setFilterData(QVariantList{"a"}, "")); },
       {"filter", "data"}},
      {"same data", [](Filter& f) { EXPECT_FALSE(f.setFilterData(QVariant(), "")); }, {}},
      // Equal data made for another build: the build id is stored.
      {"build",
       [](Filter& f) {
         // An invalid QVariant is what the new filter already holds, so just the build id differs
         // here. That alone counts as a change: the call returns true and the data signals follow.
         EXPECT_TRUE(f.setFilterData(QVariant(), "B2"));
         EXPECT_EQ(f.getDataBuildId(), "B2");
       },
       {"filter", "data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own filter, as the "same ..." rows hold only against the initial values.
    auto filter = ReadyFilter();
    SignalLog log;
    ListenToValues(log, *filter);
    c.change(*filter);
    EXPECT_EQ(log.names(), c.signalsExpected);
    // A setter that changes something takes the filter out of the ready state, and nothing here
    // calls updateFilter again. A setter given the current value must leave the finished result
    // usable.
    EXPECT_EQ(filter->isAsyncDocumentReady(), c.signalsExpected.empty());
  }
}

// For SetFilter the call is refused as a whole: it returns false, stores no data and does not cost
// the filter its readiness.
TEST(Filter, APlainFilterOfTypeThreeIgnoresData) {
  auto filter = ReadyFilter(Filter::SetFilter);
  EXPECT_FALSE(filter->setFilterData(QVariantList{1, 2}, "B"));
  EXPECT_FALSE(filter->getFilterData().isValid());
  EXPECT_TRUE(filter->isAsyncDocumentReady());
}

TEST(Filter, ADescriptorIsTakenOverInOneChange) {
  auto filter = ReadyFilter();
  SignalLog log;
  ListenToValues(log, *filter);
  Filter::FilterDescriptor descriptor;
  descriptor.mId = Filter::FilterId(QByteArray("other"));
  descriptor.mType = Filter::FilterType{Filter::BooleanFilter};
  descriptor.setFilterData(QVariantList{"attr", true}, "B9");
  descriptor.mInverted = true;
  // Read before the call because setup has already moved the version; the test is about the step,
  // not the absolute number.
  const std::uint32_t version = AsyncDocumentAccess::version(*filter);
  filter->applyFilterDescriptorExceptId(descriptor);
  // Every value still announces itself with its own pair of signals, four pairs in all, while the
  // document version rises by one. Code that counts filterChanged therefore sees four
  // notifications for one change.
  EXPECT_EQ(log.names(), (std::vector<std::string>{"filter", "data", "filter", "operator", "filter",
                                                   "invert", "filter", "active"}));
  EXPECT_EQ(AsyncDocumentAccess::version(*filter), version + 1);
  // The descriptor carries the id "other", yet the filter keeps "F". Type, data, build id and
  // inversion are taken over.
  EXPECT_EQ(filter->getFilterId(), Filter::FilterId(QByteArray("F")));
  EXPECT_EQ(filter->getFilterType(), descriptor.mType);
  EXPECT_EQ(filter->getFilterData(), descriptor.mData);
  EXPECT_EQ(filter->getDataBuildId(), "B9");
  EXPECT_TRUE(filter->isInverted());
}

// Data is set for build B1, then the filter is asked about B1 and B2. In this table just
// PartInstancesListFilter is tied to the build of its data. NoFilter and the unknown type 11 are
// valid for no build, even the one their data was set with.
TEST(Filter, ValidForBuildTable) {
  struct Case {
    std::uint32_t type;
    bool onItsBuild, onAnother;
  } cases[] = {
      {Filter::NoFilter, false, false},
      {Filter::LiteralFilter, true, true},
      {Filter::BoxFilter, true, true},
      {Filter::SetFilter, true, true},
      {Filter::PartInstancesListFilter, true, false},
      {Filter::AllPartInstancesFilter, true, true},
      {Filter::HasFieldFilter, true, true},
      {11, false, false},
  };
  for (const Case& c : cases) {
    // No backend is attached: the answer comes from type and build id, without an update having
    // run.
    Filter filter(Filter::FilterId(), Filter::FilterType{c.type});
    filter.setFilterData(QVariantList{1}, "B1");
    EXPECT_EQ(filter.isValidForBuild("B1"), c.onItsBuild) << c.type;
    EXPECT_EQ(filter.isValidForBuild("B2"), c.onAnother) << c.type;
  }
}

TEST(Filter, StoredFormReadTable) {
  // The older range form has exactly eight entries: name, value type and six numbers. Reading it
  // from version 1 packs the numbers into one inner list with true appended. The same eight
  // entries under version 2 stay flat, and so do seven entries under version 1, so both version
  // and length decide.
  const QVariantList flatRange{"len", "real", 1, 2, 3, 4, 5, 6};
  // The explicit QVariant keeps the innermost list as a single element. Braces around a bare
  // QVariantList could be taken as a copy of it, which would lose one level of nesting.
  const QVariantList migratedRange{"len", "real",
                                   QVariantList{QVariant(QVariantList{1, 2, 3, 4, 5, 6, true})}};
  // "active" is the one key shown here to be optional: without it the read succeeds and the filter
  // stays active.
  QVariantMap noActive = StoredForm(5, Filter::LiteralFilter, "q");
  noActive.remove("active");
  struct Case {
    const char* name;
    QVariantMap stored;
    bool reads;
    QVariant data; // expected after the read
    bool active = false;
    bool warns = false;
  } cases[] = {
      {"version 5", StoredForm(5, Filter::LiteralFilter, "q"), true, "q"},
      {"version 1", StoredForm(1, Filter::LiteralFilter, "q"), true, "q"},
      {"version 6", StoredForm(6, Filter::LiteralFilter, "q"), false, QVariant(), true, true},
      {"range of version 1", StoredForm(1, Filter::RangeFilter, flatRange), true, migratedRange},
      {"range of version 2", StoredForm(2, Filter::RangeFilter, flatRange), true, flatRange},
      {"range of seven in version 1", StoredForm(1, Filter::RangeFilter, flatRange.mid(1)), true,
       flatRange.mid(1)},
      {"no active", noActive, true, "q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::LogCapture log;
    Filter filter(Filter::FilterId(), Filter::FilterType{});
    EXPECT_EQ(filter.filterFromVariantMap(c.stored, false), c.reads);
    // Checked for the refused version too: with version 6 the read must stop before any data is
    // stored.
    EXPECT_EQ(filter.getFilterData(), c.data);
    EXPECT_EQ(log.count("Fail to load Filter, incompatible version"), c.warns ? 1 : 0);
    if (!c.reads) continue;
    EXPECT_EQ(filter.getFilterOperator(), Filter::Intersection);
    EXPECT_TRUE(filter.isInverted());
    EXPECT_EQ(filter.isFilterActive(), c.active);
    EXPECT_EQ(filter.getDataBuildId(), "B1");
    // The second argument was false, so the read leaves the id as it was, here null.
    EXPECT_TRUE(filter.getFilterId().isNull());
  }
}

// The type found afterwards shows how far the read got. NoFilter means it stopped at the version
// or at the type itself; BooleanFilter means the type had been stored before a later key failed. A
// number that does not fit must fail as well: 4294967302 is 2^32 + 6 and would turn into 6 if it
// were simply cut to 32 bits.
TEST(Filter, AReadStopsAtTheFirstMissingOrUnreadableKey) {
  struct Case {
    const char* key;
    QVariant replacement; // invalid: the key is removed
    std::uint32_t typeAfter;
  } cases[] = {
      {"filterVersion", QVariant(), Filter::NoFilter},
      {"filterVersion", QVariantList{5}, Filter::NoFilter},
      // Doubles past any integer (JSON numbers arrive as doubles).
      {"filterVersion", 1e19, Filter::NoFilter},
      {"filterVersion", -1e19, Filter::NoFilter},
      {"filterVersion", std::numeric_limits<double>::quiet_NaN(), Filter::NoFilter},
      {"type", QVariant(), Filter::NoFilter},
      {"type", "six", Filter::NoFilter},
      {"type", -1, Filter::NoFilter},
      {"type", 4294967302LL, Filter::NoFilter},
      {"data", QVariant(), Filter::BooleanFilter},
      {"operator", QVariant(), Filter::BooleanFilter},
      {"operator", QVariantMap{}, Filter::BooleanFilter},
      {"inverted", QVariant(), Filter::BooleanFilter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QVariantMap stored = StoredForm(5, Filter::BooleanFilter, QVariantList{"a", true});
    if (c.replacement.isValid())
      stored[c.key] = c.replacement;
    else
      stored.remove(c.key);
    qztest::LogCapture log;
    Filter filter(Filter::FilterId(), Filter::FilterType{});
    EXPECT_FALSE(filter.filterFromVariantMap(stored, false));
    EXPECT_EQ(filter.getFilterType().mType, c.typeAfter);
    // These failures are silent, unlike a version that is too new, which logs a warning. The
    // caller has just the return value to go by.
    EXPECT_TRUE(log.lines().empty());
  }
  // What was read before the missing key stays.
  QVariantMap stored = StoredForm(5, Filter::BooleanFilter, QVariantList{"a", true});
  // A failed read is not rolled back. Data and operator come before "inverted" and keep the stored
  // values, while the inversion keeps its initial false. After a false return, the filter may hold
  // a mixture of old and new values.
  stored.remove("inverted");
  Filter filter(Filter::FilterId(), Filter::FilterType{});
  filter.filterFromVariantMap(stored, false);
  EXPECT_EQ(filter.getFilterData(), (QVariantList{"a", true}));
  EXPECT_EQ(filter.getFilterOperator(), Filter::Intersection);
  EXPECT_FALSE(filter.isInverted());
}

TEST(Filter, StoredFormWrittenAndReadWithNewIds) {
  Filter filter(Filter::FilterId(QByteArray("K")),
                Filter::FilterType{Filter::DynamicAttributeValuesFilter});
  const QVariantMap data =
      Filter::DynamicAttrFilterHelper::CreateDynamicVariant("Attr", {"o1", "o2"}, {"c"}, {"f*"});
  // The build id is held as UTF-8 bytes but stored as a QString. A two-byte character shows that
  // both directions convert as UTF-8.
  filter.setFilterData(data, "B\xC3\xA9");
  filter.setFilterOperator(Filter::Exclusion);
  // Writing goes into the caller's map: keys of the filter replace what was there, as with "type",
  // and foreign keys such as "extra" survive.
  QVariantMap written{{"extra", 1}, {"type", "overwritten"}};
  filter.filterToVariantMap(written);
  EXPECT_EQ(written, (QVariantMap{{"extra", 1},
                                  {"filterVersion", 5},
                                  {"type", 7},
                                  {"buildid", QString::fromUtf8("B\xC3\xA9")},
                                  {"data", data},
                                  {"operator", 2},
                                  {"inverted", false},
                                  {"active", true}}));

  Filter read(Filter::FilterId(QByteArray("K")), Filter::FilterType{});
  ASSERT_TRUE(read.filterFromVariantMap(written, true));
  // Passing true replaced the one-byte id "K" by a new one of 16 bytes. The conversion operator is
  // called by name to reach the size of the bytes.
  EXPECT_EQ(read.getFilterId().operator QByteArray().size(), 16);
  EXPECT_EQ(read.getFilterDescriptor().mData, data);
  EXPECT_EQ(read.getDataBuildId(), "B\xC3\xA9");
  EXPECT_EQ(Filter::DynamicAttrFilterHelper::GetAttributeName(read.getFilterData()), "Attr");
  EXPECT_EQ(Filter::DynamicAttrFilterHelper::GetOrderedValues(data), (QStringList{"o1", "o2"}));
  EXPECT_EQ(Filter::DynamicAttrFilterHelper::GetExactTextValues(data), QStringList{"c"});
  EXPECT_EQ(Filter::DynamicAttrFilterHelper::GetFullTextSeachValues(data), QStringList{"f*"});
  // The helpers accept any variant and answer with empty results when it holds no map, even if it
  // is the bare name or a list with it.
  for (const QVariant& notAMap : {QVariant(), QVariant("Attr"), QVariant(QVariantList{"Attr"})}) {
    EXPECT_TRUE(Filter::DynamicAttrFilterHelper::GetAttributeName(notAMap).isEmpty());
    EXPECT_TRUE(Filter::DynamicAttrFilterHelper::GetOrderedValues(notAMap).isEmpty());
  }
}

TEST(Filter, NewIdsAreVersionFourUuidsAndDistinct) {
  QSet<QByteArray> seen;
  for (int i = 0; i < 200; ++i) {
    Filter::FilterId id;
    id.createNewId();
    const QByteArray bytes = id;
    ASSERT_EQ(bytes.size(), 16);
    // The high four bits of byte 6 hold the UUID version, the top two bits of byte 8 the variant,
    // binary 10. The cast matters: where char is signed, a byte such as 0x80 shifted right by 6
    // would give -2 instead of 2.
    EXPECT_EQ(static_cast<unsigned char>(bytes[6]) >> 4, 4);
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]) >> 6, 2);
    EXPECT_FALSE(seen.contains(bytes));
    seen.insert(bytes);
  }
  EXPECT_TRUE(Filter::FilterId::null.isNull());
}

TEST(Filter, OnlyAConfigurationSensitiveFilterRestarts) {
  auto filter = ReadyFilter();
  // The cast is unchecked and relies on ReadyFilter having attached a FakeFilterImplementation as
  // the first backend.
  auto* backend = static_cast<FakeFilterImplementation*>(filter->getImplementations().front());
  EXPECT_FALSE(filter->onConfChanged());
  // The one start is the update made by ReadyFilter; the configuration change added none. It is
  // remembered all the same, which is why setting the sensitivity below starts the backend again
  // without another change.
  EXPECT_EQ(backend->mStarts, 1);

  // The backend finds the filter sensitive after the change came: it is
  // acted on at once.
  filter->setSensitiveToConfiguration(true);
  EXPECT_EQ(backend->mStarts, 2);
  EXPECT_TRUE(filter->onConfChanged());
  EXPECT_EQ(backend->mStarts, 3);
  EXPECT_EQ(filter->getInheritedConfContext(), nullptr);
}
