/*
 * Checks how filters and init tasks are turned into SQL text and binary parameters, using a fake
 * dictionary and a query object on a null connection. Filter cases go from MakeFilter through
 * Build, which runs the parameter builder and renders each resulting byte buffer as hex for
 * comparison. The remaining tests call schema quoting, task naming, content hashing, function
 * lookup and mix array encoding directly. Expected bytes and error texts are written out
 * literally, so a change in layout or wording shows up here.
 */
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/MixArray.h>
#include <KevraneDBAdapter/SessionSchemaName.h>
#include <KevraneDBAdapter/Task.h>
#include <KevraneDBAdapter/TaskFilter.h>
#include <KevraneDBAdapter/TaskInit.h>

#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>

#include "FakeDictionary.h"

#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <gtest/gtest.h>

#include <QVariant>

#include <memory>
#include <string>

namespace {

using kv::client::Filter;
using kv::kvimpl::FilterImplementationKevrane;
using namespace kv::kvimpl::filtermgrprivate;

// Renders bytes as lowercase pairs separated by single spaces, so {5, 0} becomes "05 00" and an
// empty buffer becomes "". The casts to unsigned char matter where char is signed: 0x80 would
// otherwise shift to a negative index into digits.
std::string Hex(const std::vector<char>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[(unsigned char)c >> 4];
    out += digits[(unsigned char)c & 15];
  }
  return out;
}

// The caller owns the returned filter. The set type defaults to GenericSet, the value under which
// the byte layout cases run.
std::unique_ptr<Filter> MakeFilter(std::uint32_t type, const QVariant& data,
                                   Filter::FilterSetType setType = Filter::GenericSet) {
  auto filter = std::make_unique<Filter>(Filter::FilterId(QByteArray("f")), Filter::FilterType{type, setType});
  filter->setFilterData(data, "build");
  return filter;
}

// Holds copies only, so a result stays usable after the dictionary, the raw buffers and the
// QString inside Build are gone. An entry of "" in parameters is a parameter of zero bytes, which
// differs from an empty vector, meaning no parameter at all.
struct Built {
  bool ok;
  std::vector<std::string> parameters; // each as hex
  std::string error;
};

// Error text and any parameters are copied whether or not the builder succeeds, so tests can look
// at both outcomes. Taking the base class by reference lets a FilterSet be passed as well.
Built Build(const Filter& filter) {
  querytest::FakeDictionary dictionary;
  FilterImplementationKevrane::tParameters parameters;
  QString error;
  bool sensitive = true;
  Built out;
  out.ok = FilterImplementationKevrane::BuildSqlFunctionParameters(&dictionary, &filter, parameters, error,
                                                                   &sensitive, nullptr);
  for (const auto& p : parameters) out.parameters.push_back(Hex(p));
  out.error = error.toStdString();
  return out;
}

// A double quote inside the id is doubled, as PostgreSQL requires within a quoted identifier. For
// x";DROP the text after the quote therefore remains part of the schema name instead of ending it.
TEST(SessionSchema, QuotesTheSessionIdAsOneIdentifier) {
  EXPECT_EQ(kv::kvimpl::QuoteSessionSchemaName("abc"), "\"UserData_abc\"");
  EXPECT_EQ(kv::kvimpl::QuoteSessionSchemaName("a\"b"), "\"UserData_a\"\"b\"");
  EXPECT_EQ(kv::kvimpl::QuoteSessionSchemaName("x\";DROP"), "\"UserData_x\"\";DROP\"");
}

TEST(TaskStatements, CreationCallsPerObjectKind) {
  struct Case {
    std::int32_t type;
    std::string name;
    std::string statement;
  } cases[] = {
      {TT_FilterInit, "filters_range", R"(SELECT "UserData_abc".filters_createfilter('filters_range'))"},
      {TT_SolverInit, "", R"(SELECT "UserData_abc".filters_createsolver())"},
      {TT_VisibilityCtxInit, "", R"(SELECT "UserData_abc".filters_createvisibilitycontext())"},
      {TT_ConfCtxInit, "", R"(SELECT "UserData_abc".conf_createconfcontext())"},
  };
  for (const Case& c : cases) {
    TaskInit task(c.type, "abc", nullptr, c.name);
    // The cast gives the null pointer a definite connection type for the constructor. No
    // connection is needed because only the statement text and parameter count are read.
    qz::pg::qzPostgreSynchronousBinaryQuery query(static_cast<qz::pg::qzPostgreConnection*>(nullptr));
    // Starts as true so that the later check for false proves setupQuery wrote to it.
    bool rowByRow = true;
    ASSERT_TRUE(task.setupQuery(query, rowByRow)) << c.type;
    EXPECT_EQ(query.getStatement(), c.statement);
    EXPECT_FALSE(rowByRow);
    // The filter name is embedded in the statement as a literal, so nothing is bound, even for
    // TT_FilterInit.
    EXPECT_EQ(query.getParameterCount(), 0);
  }
  // Manager initialisation is marked to be skipped on construction, before any setupQuery call.
  TaskInit manager(TT_ManagerInit, "abc", nullptr);
  EXPECT_TRUE(manager.mSkipExecution);
}

TEST(TaskStatements, TypeNamesAndStatisticsKeys) {
  EXPECT_STREQ(formatTaskTypeName(TT_FilterUpdate), "TT_FilterUpdate");
  EXPECT_STREQ(formatTaskTypeName(TT_ExportUpdate), "TT_ExportUpdate");
  EXPECT_STREQ(formatTaskTypeName(TT_UseCaseSolverUpdate), "TT_UseCaseSolverUpdate");
  // An unrecognised number such as 3 has two spellings: "TT_Unknown" as a type name, but "unknown"
  // as a statistics key. Known types use the same text for both.
  EXPECT_STREQ(formatTaskTypeName(3), "TT_Unknown");
  EXPECT_EQ(Task(3, false, "s", nullptr).getStatisticsKey(), "unknown");
  EXPECT_EQ(Task(TT_ConfCtxUpdate, false, "s", nullptr).getStatisticsKey(), "TT_ConfCtxUpdate");
  // Sequence numbers follow creation.
  Task first(TT_FilterUpdate, false, "s", nullptr), second(TT_FilterUpdate, false, "s", nullptr);
  // Declarators in one declaration are initialised left to right, so first is constructed before
  // second.
  EXPECT_LT(first.mSequenceNumber, second.mSequenceNumber);
}

// Equal inputs must hash equally, while changing the flag, the type number or one parameter byte
// must alter the result. The inequalities hold for these samples only; a 32-bit hash can collide,
// so a new hash function could fail here by chance.
TEST(TaskStatements, ContentHashTellsRequestsApart) {
  const std::vector<std::vector<char>> a{{'x', 'y'}}, b{{'x', 'z'}};
  const std::int32_t base = TaskFilter::ComputeContentHash(true, 4, 0, a);
  EXPECT_NE(base, 0);
  EXPECT_EQ(TaskFilter::ComputeContentHash(true, 4, 0, a), base);
  EXPECT_NE(TaskFilter::ComputeContentHash(false, 4, 0, a), base);
  EXPECT_NE(TaskFilter::ComputeContentHash(true, 2, 0, a), base);
  EXPECT_NE(TaskFilter::ComputeContentHash(true, 4, 0, b), base);
}

// Numbers are little-endian. In the first case the ids are sorted and the repeated 5 dropped,
// giving 3, 4, 5, 7, 9: count 5, then 3 with the top bit set, 5 as the end of that run, then 7 and
// 9. A list with no usable ids still yields one zero-length parameter, whereas an empty box yields
// none. The range 10, 2, true, false comes out as floats 2, 10, 0, 1, with bounds and flags both
// exchanged, and its name is sent without a terminator.
TEST(FilterParameters, ByteLayouts) {
  struct Case {
    const char* what;
    std::uint32_t type;
    QVariant data;
    std::vector<std::string> parameters;
  } cases[] = {
      {"mix array", Filter::PartInstancesListFilter, QVariantList{7, 3, 4, 5, 9, 5},
       {"05 00 00 00 03 00 00 80 05 00 00 00 07 00 00 00 09 00 00 00"}},
      {"ids beyond 30 bits dropped", Filter::PartInstancesListFilter,
       QVariantList{0x40000000u, 0x80000000u, 0x3fffffffu}, {"01 00 00 00 ff ff ff 3f"}},
      {"only invalid ids", Filter::PartInstancesListFilter, QVariantList{0x40000000u}, {""}},
      {"empty list", Filter::PartInstancesListFilter, QVariantList{}, {""}},
      {"box", Filter::BoxFilter, QVariantList{0, 0, 0, 1, 2, 3, true, 0.001},
       {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 40 00 00 40 40", "01", "6f 12 83 3a"}},
      {"empty box", Filter::BoxFilter, QVariantList{}, {}},
      {"internal range", Filter::RangeFilter,
       QVariantList{"obbdiagonalsquared", "", QVariantList{QVariant(QVariantList{10, 2, true, false})}},
       {"6f 62 62 64 69 61 67 6f 6e 61 6c 73 71 75 61 72 65 64",
        "00 00 00 40 00 00 20 41 00 00 00 00 00 00 80 3f"}},
      {"all part instances", Filter::AllPartInstancesFilter, QVariant(), {}},
      {"empty literal", Filter::LiteralFilter, QString(), {}},
  };
  for (const Case& c : cases) {
    const auto filter = MakeFilter(c.type, c.data);
    const Built built = Build(*filter);
    EXPECT_TRUE(built.ok) << c.what << ": " << built.error;
    EXPECT_EQ(built.parameters, c.parameters) << c.what;
  }
}

// Each refusal must return false with exactly this error text. A box of seven entries fails for
// lack of the eighth, although a wholly empty box is accepted.
TEST(FilterParameters, RefusedContents) {
  struct Case {
    std::uint32_t type;
    QVariant data;
    Filter::FilterSetType setType;
    const char* error;
  } cases[] = {
      {0, QVariant(), Filter::GenericSet, "unhandled filter type"},
      {11, QVariant(), Filter::GenericSet, "unhandled filter type"},
      {Filter::BoxFilter, QVariantList{0, 0, 0, 1, 2, 3, true}, Filter::GenericSet, "Invalid box filter"},
      {Filter::RangeFilter, QVariantList{"obbdiagonalsquared", ""}, Filter::GenericSet, "Invalid filter content"},
      // A range shorter than its four entries is refused, not read past.
      {Filter::RangeFilter, QVariantList{"obbdiagonalsquared", "", QVariantList{QVariant(QVariantList{1, 2, true})}},
       Filter::GenericSet, "Invalid filter content"},
      {Filter::RangeFilter, QVariantList{"volume", "", QVariantList{}}, Filter::GenericSet,
       "unknown internal range type"},
  };
  for (const Case& c : cases) {
    const auto filter = MakeFilter(c.type, c.data, c.setType);
    const Built built = Build(*filter);
    EXPECT_FALSE(built.ok) << c.error;
    EXPECT_EQ(built.error, c.error);
  }
  // Filter sets depend on their set type: an empty GenericSet is refused, while an empty
  // MetaBlockSet succeeds with no parameters.
  kv::client::FilterSet generic(Filter::FilterId(QByteArray("g")), Filter::GenericSet);
  EXPECT_EQ(Build(generic).error, "Unexpected filter set");
  kv::client::FilterSet block(Filter::FilterId(QByteArray("m")), Filter::MetaBlockSet);
  const Built empty = Build(block);
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.parameters.empty());
}

// Types are given as raw numbers, which pins the numeric mapping itself. Type 3 is the one shown
// to depend on the set type, and an empty name means there is no SQL function, as for 0 and 11,
// which the builder also refuses.
TEST(FilterParameters, FunctionNames) {
  struct Case {
    Filter::FilterType type;
    const char* name;
  } cases[] = {
      {{0, Filter::GenericSet}, ""},
      {{1, Filter::GenericSet}, "filters_metadataelasticsearch"},
      {{2, Filter::GenericSet}, "filters_3dbox"},
      {{3, Filter::AttributeValuesSet}, ""},
      {{3, Filter::MetaBlockSet}, "filters_metadataelasticsearch"},
      {{4, Filter::GenericSet}, "filters_partinstanceidmixarray"},
      {{5, Filter::GenericSet}, "filters_allpartinstances"},
      {{6, Filter::GenericSet}, "filters_metadataelasticsearch"},
      {{7, Filter::GenericSet}, "filters_metadataelasticsearch"},
      {{8, Filter::GenericSet}, "filters_range"},
      {{9, Filter::GenericSet}, "filters_metadataelasticsearch"},
      {{10, Filter::GenericSet}, "filters_metadataelasticsearch"},
      {{11, Filter::GenericSet}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterImplementationKevrane::GetSqlFunctionName(c.type), c.name) << c.type.mType;
}

// The first word counts ids, not the words that follow: 1, 2, 3, 9 encodes as 4, R | 1, 3, 9. Two
// consecutive ids already form a run, and the encoder keeps duplicates in the count, so 5, 5, 6
// gives 3, R | 5, 6.
TEST(MixArray, RunsAndRefusals) {
  // The top bit marks a run's start, which limits ids to 0x7fffffff. A run starting at 0 is
  // therefore R alone.
  constexpr std::int32_t R = std::int32_t(0x80000000u);
  struct Case {
    std::vector<std::uint32_t> ids;
    bool encoded;
    std::vector<std::int32_t> mix;
  } cases[] = {
      {{}, true, {}},
      {{7}, true, {1, 7}},
      {{1, 2}, true, {2, R | 1, 2}},
      {{1, 2, 3, 9}, true, {4, R | 1, 3, 9}},
      {{5, 5, 6}, true, {3, R | 5, 6}},
      {{0, 1, 2, 10, 11, 20}, true, {6, R, 2, R | 10, 11, 20}},
      {{0x7fffffffu}, true, {1, 0x7fffffff}},
      // Not ascending: false after what was written.
      {{3, 2}, false, {2}},
      {{1, 2, 5, 4}, false, {4, R | 1, 2}},
      // The range bit would make an id a range start.
      {{0x80000000u}, false, {1}},
      {{1, 0x80000005u}, false, {2}},
  };
  for (const Case& c : cases) {
    // The stale 99 must vanish from every result, showing that the encoder replaces old content
    // instead of appending. Output is compared after refusals too: for 1, 2, 5, 4 the count and
    // the finished run are present, but the pending 5 is not.
    std::vector<std::int32_t> out{99};
    EXPECT_EQ(kv::kvimpl::EncodeMixArray(c.ids.begin(), c.ids.end(), out), c.encoded) << c.ids.size();
    EXPECT_EQ(out, c.mix) << c.ids.size();
  }
}

} // namespace
