/*
 * Feeds viewer filters to buildElasticQuery and compares the search query that comes back, or the
 * refusal message, with a fixed text. MakeFilter and MetaBlock build the input, Build runs it with
 * a new context and collects the outcome, and Json turns the query map into text. The attributes
 * come from a fake dictionary, which decides the field name, the nested path and whether the
 * active configurations matter. The tests cover single filters, refusals, blocks of several
 * filters and a very wide block. The comparisons are mostly on exact text, so a change in clause
 * order shows up as a failure even where the search would find the same parts.
 */
#include <KevraneDBAdapter/MetadataFilterQueries.h>

#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>

#include "FakeDictionary.h"
#include "QueryTestSupport.h"

#include <JsonKit/Json2Variant.h>

#include <gtest/gtest.h>

#include <QVariant>
#include <QtNumeric>

#include <memory>
#include <string>

namespace {

using kv::client::Filter;
using kv::client::FilterSet;
using kv::kvimpl::FilterQueryContext;
using kv::kvimpl::MetadataFilterQueries;
using tMap = qz::qzVariant::qzVariantMapImpl;

// The expected texts in this file have their keys in alphabetical order and no spaces, as this
// conversion writes them; a new expectation has to be written the same way. A failed conversion is
// recorded against the running test without stopping it.
std::string Json(const tMap& map) {
  std::string text;
  EXPECT_TRUE(qz::json::Json2Variant::Convert(map, text, false));
  return text;
}

// Gives each filter a new id, so that several can sit in one block. The caller owns the result;
// the tests that put it in a set call release() to hand the raw pointer over.
std::unique_ptr<Filter> MakeFilter(std::uint32_t type, const QVariant& data, bool inverted = false,
                                   bool active = true) {
  Filter::FilterId id;
  id.createNewId();
  auto filter = std::make_unique<Filter>(id, Filter::FilterType{type, Filter::GenericSet});
  filter->setFilterData(data, "build");
  filter->setInverted(inverted);
  filter->setFilterActive(active);
  return filter;
}

// One range, as an element of a filter's list of ranges: a variant holding
// the list, so that a list of one range is that, whatever the compiler makes
// of a list initialised from a single list.
QVariant Range(const QVariant& a, const QVariant& b, bool aInclusive, bool bInclusive) {
  // Each flag belongs to the bound at the same position, not to the lower or upper side. Range(5,
  // 2, true, false) therefore means that 5 is included and 2 is not, and the query for it reads
  // "gt":2,"lte":5.
  return QVariantList{a, b, aInclusive, bInclusive};
}

// The attribute frame of a top-level attribute around its clause.
std::string Frame(const std::string& clause) {
  // The clause is pasted in unchanged, so it must be one complete JSON value. A value filter
  // already wraps its terms in the same shape, which is why that shape appears twice in the
  // expectations for exact values.
  return R"({"bool":{"filter":)" + clause + R"(,"must":{"match_all":{}}}})";
}

// Deliberately unbalanced JSON: it stops right after "must": so that a case can append the
// attribute's own clause, then the "should" list of the configuration match, and close all the
// open braces itself.
const char* const kConfMatchPrefix =
    R"({"bool":{"filter":{"nested":{"path":"parts","query":{"bool":{"minimum_should_match":1,"must":)";

// Copies of what one build left behind, readable after its context is gone. The json member is
// empty after a refusal, whereas a successful build without any clause gives "{}".
struct Built {
  bool ok;
  std::string json;
  std::string error;
  bool sensitive;
};

// Starts from a new context every time, so neither the error text nor the sensitivity flag of an
// earlier build can leak into the next result. The context keeps only pointers to the
// configurations and the dictionary, which must therefore outlive the call.
Built Build(const Filter& filter, const kv::client::AttributesDictionnaryInterface* dictionary,
            const kv::conf::tConfEffectivityList& confs) {
  FilterQueryContext context;
  context.mConfs = &confs;
  context.mDictionary = dictionary;
  tMap query;
  // A key left over from some earlier use of the map. The cases that expect exactly "{}" would
  // show it if a successful build added to the map instead of replacing its content.
  query["stale"] = 1;
  const bool ok = MetadataFilterQueries::buildElasticQuery(context, filter, query, false);
  return {ok, ok ? Json(query) : std::string(), context.mError, context.mSensitiveToConfiguration};
}

// Each row pairs a filter with the exact query and with the sensitivity flag. The flag is expected
// for the attributes under the "parts" path even when no configuration is active, since activating
// one later would change their query.
TEST(MetadataFilterQueries, FiltersBecomeQueries) {
  querytest::EnsureApplication();
  querytest::FakeDictionary dictionary;
  const kv::conf::tConfEffectivityAndExclusions conf{{{"opt", {"A"}}}, {}};
  const kv::conf::tConfEffectivityList none;
  // The list holds the address of conf, not a copy, so conf has to stay alive as long as the list
  // is used. Its option "opt" with the value "A" reappears in the expected "parts.effectivity.opt"
  // terms.
  const kv::conf::tConfEffectivityList active{&conf};
  // An empty json member means that the text is not compared for that row; "{}" is the expectation
  // for a query without clauses.
  struct Case {
    const char* what;
    std::uint32_t type;
    QVariant data;
    const kv::conf::tConfEffectivityList* confs;
    std::string json;
    bool sensitive;
  };
  // String attributes are matched on their "._raw" field, integers and booleans on the plain one.
  // Range bounds may come in either order: Range(86400, 0, true, true) on a date is sorted first,
  // and as seconds since 1970 it becomes "gte" 1970-01-01 and "lte" 1970-01-02, exactly one day
  // later. Several ranges of one filter are alternatives, so they share a "should" list in the
  // order given. An attribute on the "parts" path gets the effectivity match around its clause
  // only when a configuration is active; otherwise it gets the plain nested query.
  const Case cases[] = {
      {"two exact values", Filter::AttributeValuesFilter, QStringList{"name", "a", "b"}, &none,
       Frame(R"({"bool":{"filter":{"terms":{"metadata.name._raw":["a","b"]}},"must":{"match_all":{}}}})"), false},
      {"only the name", Filter::AttributeValuesFilter, QStringList{"name"}, &none,
       Frame(R"({"bool":{"filter":{"terms":{"metadata.name._raw":[]}},"must":{"match_all":{}}}})"), false},
      {"an integer attribute has no exact field", Filter::AttributeValuesFilter, QStringList{"length", "3"}, &none,
       Frame(R"({"bool":{"filter":{"terms":{"metadata.length":["3"]}},"must":{"match_all":{}}}})"), false},
      {"an empty list", Filter::AttributeValuesFilter, QStringList{}, &none, "{}", false},
      {"a full-text value", Filter::DynamicAttributeValuesFilter,
       Filter::DynamicAttrFilterHelper::CreateDynamicVariant("name", {}, {"a"}, {"xy"}), &none,
       Frame(R"({"bool":{"should":[{"bool":{"filter":{"terms":{"metadata.name._raw":["a"]}},"must":{"match_all":{}}}},)"
             R"({"bool":{"filter":{"bool":{"must":[{"match_phrase":{"metadata.name._lc_unigram":{"query":"xy","slop":0}}}]}},)"
             R"("must":{"bool":{"must":{"wildcard":{"metadata.name._lc":"*xy*"}}}}}}]}})"),
       false},
      {"has field on an integer", Filter::HasFieldFilter, QVariantList{"length"}, &none,
       Frame(R"({"exists":{"field":"metadata.length"}})"), false},
      {"has field on a string", Filter::HasFieldFilter, QVariantList{"name"}, &none,
       Frame(R"({"exists":{"field":"metadata.name._raw"}})"), false},
      {"boolean", Filter::BooleanFilter, QVariantList{"flag", "true"}, &none,
       Frame(R"({"term":{"metadata.flag":true}})"), false},
      {"integer ranges", Filter::RangeFilter,
       QVariantList{"length", "integer",
                    QVariantList{Range(5, 2, true, false), Range(2, 5, true, false), Range(3, 3, true, true)}},
       &none,
       Frame(R"({"bool":{"should":[{"range":{"metadata.length":{"gt":2,"lte":5}}},)"
             R"({"range":{"metadata.length":{"gte":2,"lt":5}}},{"range":{"metadata.length":{"gte":3,"lte":3}}}]}})"),
       false},
      {"real range", Filter::RangeFilter, QVariantList{"weight", "real", QVariantList{Range(0.5, 1.5, false, true)}},
       &none, Frame(R"({"bool":{"should":[{"range":{"metadata.weight":{"gt":0.5,"lte":1.5}}}]}})"), false},
      {"date range", Filter::RangeFilter,
       QVariantList{"created", "datetime", QVariantList{Range(86400, 0, true, true)}}, &none,
       Frame(R"({"bool":{"should":[{"range":{"metadata.created":{"format":"date_optional_time",)"
             R"("gte":"1970-01-01T00:00:00Z","lte":"1970-01-02T00:00:00Z"}}}]}})"),
       false},
      {"nested without effectivities", Filter::HasFieldFilter, QVariantList{"mat"}, &none,
       Frame(R"({"nested":{"path":"other","query":{"exists":{"field":"metadata.mat._raw"}}}})"), false},
      {"effectivities without active configuration", Filter::HasFieldFilter, QVariantList{"color"}, &none,
       Frame(R"({"nested":{"path":"parts","query":{"exists":{"field":"metadata.color._raw"}}}})"), true},
      {"effectivities under the configuration match", Filter::BooleanFilter, QVariantList{"color", "false"},
       &active,
       std::string(kConfMatchPrefix) +
           R"({"term":{"metadata.color":false}},"should":[{"bool":{"must_not":{"exists":{"field":"parts.effectivity"}}}},)"
           R"({"nested":{"path":"parts.effectivity","query":{"bool":{"minimum_should_match":1,"should":[{"bool":{"must":[)"
           R"({"bool":{"minimum_should_match":1,"should":[{"bool":{"must_not":{"exists":{"field":"parts.effectivity.opt"}}}},)"
           R"({"terms":{"parts.effectivity.opt":["A"]}}]}}]}}]}}}}]}}}},"must":{"match_all":{}}}})",
       true},
      {"a literal query", Filter::LiteralFilter, "length = 3", &none,
       R"({"bool":{"minimum_should_match":1,"should":[{"term":{"metadata.length":3}}]}})", false},
      {"an empty literal query", Filter::LiteralFilter, "", &none, "{}", false},
      {"a literal query on a configured path", Filter::LiteralFilter, "abc", &none, "", true},
  };
  for (const Case& c : cases) {
    const auto filter = MakeFilter(c.type, c.data);
    const Built built = Build(*filter, &dictionary, *c.confs);
    ASSERT_TRUE(built.ok) << c.what << ": " << built.error;
    if (!c.json.empty()) {
      EXPECT_EQ(built.json, c.json) << c.what;
    }
    EXPECT_EQ(built.sensitive, c.sensitive) << c.what;
  }
}

// The messages are compared letter by letter, and they differ in small ways: a type name in the
// wrong case gives "invalid filter content" with a small i, while most malformed data gives it
// with a capital.
TEST(MetadataFilterQueries, RefusesWithTheMessage) {
  querytest::EnsureApplication();
  querytest::FakeDictionary dictionary;
  const kv::conf::tConfEffectivityList none;
  struct Case {
    std::uint32_t type;
    QVariant data;
    const char* error;
  };
  // The type stored in a range filter must agree with the dictionary: "real" for the integer
  // attribute "length" is refused as a changed type. A range needs all four elements, so {1, 2,
  // true} is refused. The date bound of 2^62 seconds, about 4.6e18, would no longer fit a signed
  // 64-bit integer once counted in milliseconds.
  const Case cases[] = {
      {Filter::AttributeValuesFilter, QStringList{"unknown", "a"}, "FilterImplementationKevrane : Attribute not available"},
      {Filter::AttributeValuesFilter, QStringList{"Label", "a"}, "FilterImplementationKevrane : Attribute not available"},
      {Filter::BooleanFilter, QVariantList{"flag"}, "Invalid filter content"},
      {Filter::HasFieldFilter, QVariantList{"name", "x"}, "Invalid filter content"},
      {Filter::RangeFilter, QVariantList{"length", "integer"}, "Invalid filter content"},
      {Filter::RangeFilter, QVariantList{"length", "Integer", QVariantList{}}, "invalid filter content"},
      {Filter::RangeFilter, QVariantList{"length", "real", QVariantList{}}, "Attribute type has changed"},
      {Filter::RangeFilter, QVariantList{"name", "string", QVariantList{Range(1, 2, true, true)}},
       "Range filter not supported for this attribute"},
      {Filter::RangeFilter, QVariantList{"length", "integer", QVariantList{QVariant(QVariantList{1, 2, true})}},
       "Invalid filter content"},
      {Filter::RangeFilter,
       QVariantList{"created", "datetime", QVariantList{Range(qlonglong(1) << 62, 0, true, true)}},
       "Invalid filter content"},
      // A bound that is no number would be written as null, which leaves
      // that side of the range open.
      {Filter::RangeFilter, QVariantList{"weight", "real", QVariantList{Range("nan", 1.5, true, true)}},
       "Invalid filter content"},
      {Filter::RangeFilter, QVariantList{"weight", "real", QVariantList{Range(0.5, qQNaN(), true, true)}},
       "Invalid filter content"},
      {Filter::LiteralFilter, "nothing = 3", "This attribute is not available 'nothing'"},
      {Filter::BoxFilter, QVariantList{}, "unhandled filter type"},
  };
  // The checks do not stop the loop, so one run reports each row that fails, labelled with the
  // message it expected.
  for (const Case& c : cases) {
    const auto filter = MakeFilter(c.type, c.data);
    const Built built = Build(*filter, &dictionary, none);
    EXPECT_FALSE(built.ok) << c.error;
    EXPECT_EQ(built.error, c.error);
  }
  // Without a dictionary no attribute is known.
  const auto filter = MakeFilter(Filter::HasFieldFilter, QVariantList{"name"});
  EXPECT_EQ(Build(*filter, nullptr, none).error, "FilterImplementationKevrane : Attribute not available");
  // A set is itself passed as a filter here. The meta block is accepted at this level, as the next
  // tests show, but a generic set is refused before any attribute is looked up.
  FilterSet generic(Filter::FilterId(QByteArray("g")), Filter::GenericSet);
  EXPECT_EQ(Build(generic, &dictionary, none).error, "Unexpected filter set");
}

std::unique_ptr<FilterSet> MetaBlock() {
  Filter::FilterId id;
  id.createNewId();
  return std::make_unique<FilterSet>(id, Filter::MetaBlockSet);
}

// A child that is not inverted lands in "must_not" and an inverted one in "must". Children on a
// nested path are gathered into one nested query per path.
TEST(MetadataFilterQueries, MetaBlocksGroupTheirChildrenByNestedPath) {
  querytest::EnsureApplication();
  querytest::FakeDictionary dictionary;
  const kv::conf::tConfEffectivityList none;

  auto block = MetaBlock();
  EXPECT_EQ(Build(*block, &dictionary, none).json, "{}");
  block->insertFilters(-1, MakeFilter(Filter::BooleanFilter, QVariantList{"color", true}).release(), false);
  block->insertFilters(-1, MakeFilter(Filter::HasFieldFilter, QVariantList{"mat"}).release(), false);
  block->insertFilters(-1, MakeFilter(Filter::HasFieldFilter, QVariantList{"length"}, true).release(), false);
  // Neither this literal query nor the value filter below, which names an attribute but no value,
  // leaves a clause in the expected text.
  block->insertFilters(-1, MakeFilter(Filter::LiteralFilter, "length = 3").release(), false);
  block->insertFilters(-1, MakeFilter(Filter::AttributeValuesFilter, QStringList{"name"}).release(), false);
  const Built built = Build(*block, &dictionary, none);
  ASSERT_TRUE(built.ok) << built.error;
  EXPECT_TRUE(built.sensitive);
  // The clauses outside any nested path come first, then the groups in alphabetical order of their
  // path: "other" precedes "parts" although the "color" child was inserted before "mat". The
  // boolean child also adds an "exists" clause to "must", because "must_not" alone would also
  // match parts that have no color at all. The has-field child needs no such clause, so its "must"
  // list stays empty.
  EXPECT_EQ(built.json,
            R"({"bool":{"must":[{"bool":{"filter":{"exists":{"field":"metadata.length"}},"must":{"match_all":{}}}},)"
            R"({"bool":{"filter":{"nested":{"path":"other","query":{"bool":{"must":[],"must_not":[)"
            R"({"bool":{"filter":{"exists":{"field":"metadata.mat._raw"}},"must":{"match_all":{}}}}]}}}},"must":{"match_all":{}}}},)"
            R"({"bool":{"filter":{"nested":{"path":"parts","query":{"bool":{"must":[{"exists":{"field":"metadata.color._raw"}}],)"
            R"("must_not":[{"bool":{"filter":{"term":{"metadata.color":true}},"must":{"match_all":{}}}}]}}}},"must":{"match_all":{}}}}]}})");

  // An inactive nested child still gives its group, with empty lists.
  auto inactive = MetaBlock();
  inactive->insertFilters(-1, MakeFilter(Filter::HasFieldFilter, QVariantList{"mat"}, false, false).release(), false);
  EXPECT_EQ(Build(*inactive, &dictionary, none).json,
            R"({"bool":{"must":[{"bool":{"filter":{"nested":{"path":"other","query":{"bool":{"must":[],"must_not":[]}}}},)"
            R"("must":{"match_all":{}}}}]}})");
  auto inactiveTop = MetaBlock();
  inactiveTop->insertFilters(-1, MakeFilter(Filter::HasFieldFilter, QVariantList{"name"}, false, false).release(),
                             false);
  // Without a nested path there is no group to keep, so an inactive child leaves the whole block
  // empty.
  EXPECT_EQ(Build(*inactiveTop, &dictionary, none).json, "{}");

  // An attribute-values set inside: its children's clauses in one "should".
  auto withSet = MetaBlock();
  // The raw pointer is kept because the test adds a child to this set after the block has received
  // it. The block must stay alive until then.
  auto* values = new FilterSet(Filter::FilterId(QByteArray("v")), Filter::AttributeValuesSet);
  values->setFilterData(QVariantList{"name", false, QVariantList{"a"}}, "build");
  withSet->insertFilters(-1, values, false);
  // The name in the set's own data is not enough: it is taken from a child filter, so a set
  // without children fails the whole block.
  EXPECT_EQ(Build(*withSet, &dictionary, none).error, "Fail to retrieve attribute name of sub filter");
  values->insertFilters(-1, MakeFilter(Filter::AttributeValuesFilter, QStringList{"name", "a"}).release(), false);
  const Built setBuilt = Build(*withSet, &dictionary, none);
  ASSERT_TRUE(setBuilt.ok) << setBuilt.error;
  // Only two fragments are checked: the attribute must exist, and the values must be excluded
  // through one "should" list.
  EXPECT_NE(setBuilt.json.find(R"({"exists":{"field":"metadata.name._raw"}})"), std::string::npos) << setBuilt.json;
  EXPECT_NE(setBuilt.json.find(R"("must_not":[{"bool":{"should":[)"), std::string::npos) << setBuilt.json;

  // A failing child fails the block with its message.
  auto failing = MetaBlock();
  failing->insertFilters(-1, MakeFilter(Filter::BooleanFilter, QVariantList{"nothing", true}).release(), false);
  EXPECT_EQ(Build(*failing, &dictionary, none).error, "FilterImplementationKevrane : Attribute not available");
}

// Alternates 2,500 children on a nested path with 2,500 outside one, so that both ways of
// collecting clauses grow large. No time is asserted; work that grew with the square of the child
// count would show in how long the test runs.
TEST(MetadataFilterQueries, WideMetaBlocksStayLinear) {
  querytest::EnsureApplication();
  querytest::FakeDictionary dictionary;
  const kv::conf::tConfEffectivityList none;
  auto block = MetaBlock();
  for (int i = 0; i < 5000; ++i)
    block->insertFilters(-1, MakeFilter(Filter::HasFieldFilter, QVariantList{i % 2 ? "mat" : "name"}).release(),
                         false);
  const Built built = Build(*block, &dictionary, none);
  ASSERT_TRUE(built.ok);
  // The "exists" clause of a child takes 40 characters or more, so 5,000 children pass the limit
  // of 150,000 easily. Merging the many identical clauses into one would fall far below it.
  EXPECT_GT(built.json.size(), 5000u * 30);
}

} // namespace
