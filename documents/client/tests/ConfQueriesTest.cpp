/*
 * Tests configurations from their JSON definition to their use: reading effectivity and exclusion
 * sets, matching them against a field on the client, turning them into search queries, and
 * collecting the active ones from a context. The tests share two helpers, one that writes a map as
 * JSON text and one that parses a JSON value, and are otherwise independent.
 */
#include <TaskCore/ConfContext.h>
#include <TaskCore/ConfInformation.h>
#include <TaskCore/ConfQueries.h>

#include "QueryTestSupport.h"

#include <JsonKit/Json2Variant.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using kv::conf::ConfInformation;
using kv::conf::tConfEffectivityAndExclusions;
using kv::conf::tConfEffectivityList;
using tMap = qz::qzVariant::qzVariantMapImpl;

// Lets queries be compared as text. A failed conversion is reported but does not stop the test.
std::string Json(const tMap& map) {
  std::string text;
  EXPECT_TRUE(qz::json::Json2Variant::Convert(map, text, false));
  return text;
}

// Expects the value wrapped in a JSON list and returns its first element, so that maps, lists and
// plain texts can all be parsed the same way. An empty list gives a default variant.
qz::qzVariant Field(const std::string& json) {
  qz::qzVariant::qzVariantListImpl list;
  EXPECT_TRUE(qz::json::Json2Variant::Convert(json.data(), json.size(), list)) << json;
  return list.empty() ? qz::qzVariant() : list[0];
}

TEST(ConfInformation, ReadsDefinitions) {
  struct Case {
    const char* json;
    bool valid;
    const char* id;
    std::map<std::string, std::set<std::string>> effectivity;
    std::map<std::string, std::set<std::string>> exclusion;
  };
  // A valid definition has a non-empty id and an effectivity or exclusion; an empty effectivity
  // map is enough, as with id 7. A single value becomes a set of one and numbers become text, so
  // ["v","w",3] reads as "3", "v", "w". An effectivity that is not a map reads as empty.
  const Case cases[] = {
      {R"({"id":"C1","name":"One","exclusion":{"col":"red"}})", true, "C1", {}, {{"col", {"red"}}}},
      {R"({"id":"C2","effectivity":{"opt":"A","var":["v","w",3]}})", true, "C2",
       {{"opt", {"A"}}, {"var", {"3", "v", "w"}}}, {}},
      {R"({"id":7,"effectivity":{}})", true, "7", {}, {}},
      {R"({"id":"C3","effectivity":"not a map","exclusion":{"k":[]}})", true, "C3", {}, {{"k", {}}}},
      {R"({"id":"only"})", false, "", {}, {}},
      {R"({"id":"","effectivity":{"opt":"A"}})", false, "", {}, {}},
      {R"({"effectivity":{"opt":"A"}})", false, "", {}, {}},
      {R"(not json)", false, "", {}, {}},
      {"", false, "", {}, {}},
  };
  for (const Case& c : cases) {
    ConfInformation info;
    // No failing text below carries a name, so finding it empty afterwards proves that a failed
    // read clears what was there before.
    info.name = "stale";
    EXPECT_EQ(info.fromJson(c.json), c.valid) << c.json;
    EXPECT_EQ(info.id, c.id) << c.json;
    EXPECT_EQ(info.conf.effectivity, c.effectivity) << c.json;
    EXPECT_EQ(info.conf.exclusion, c.exclusion) << c.json;
    if (!c.valid) {
      EXPECT_TRUE(info.name.empty()) << c.json;
    }
  }
  ConfInformation named;
  ASSERT_TRUE(named.fromJson(R"({"id":"C","name":"N","description":"D","effectivity":{}})"));
  EXPECT_EQ(named.name, "N");
  EXPECT_EQ(named.description, "D");
  EXPECT_TRUE(named.raw.contains("effectivity"));
  // An id-less but otherwise valid definition keeps what it parsed.
  ConfInformation idless;
  EXPECT_FALSE(idless.fromJson(R"({"id":"","effectivity":{"opt":"A"}})"));
  // Only raw keeps the content: the table above expects this same text to leave conf.effectivity
  // empty.
  EXPECT_TRUE(idless.raw.contains("effectivity"));
  // Moving takes the texts and maps, and copies the parsed map.
  ConfInformation moved(std::move(named));
  EXPECT_EQ(moved.id, "C");
  EXPECT_TRUE(moved.raw.contains("id"));
}

TEST(ConfQueries, ClientMatchOfEffectivityFields) {
  // The first braces hold the accepted values by key, the second the excluded ones. An empty set
  // stands for any value: excludesAll refuses every k, acceptsAnyK takes every k.
  tConfEffectivityAndExclusions acceptsAB{{{"k", {"a", "b"}}}, {}};
  tConfEffectivityAndExclusions acceptsB{{{"k", {"b"}}}, {}};
  tConfEffectivityAndExclusions other{{{"z", {"q"}}}, {}};
  tConfEffectivityAndExclusions excludesA{{}, {{"k", {"a"}}}};
  tConfEffectivityAndExclusions excludesAll{{}, {{"k", {}}}};
  tConfEffectivityAndExclusions acceptsAnyK{{{"k", {}}}, {}};
  struct Case {
    const char* field;
    std::vector<const tConfEffectivityAndExclusions*> confs;
    bool matches;
  };
  // One matching configuration is enough, and so is one matching map in a list: a or b passes
  // acceptsB through b, while a or c fails. A key that only one side has does not restrict, nor
  // does an empty value list, an empty field or an empty configuration list. A list holding a bare
  // text fails, but a bare text outside a list passes.
  const Case cases[] = {
      {R"({"k":["a"]})", {&acceptsAB}, true},
      {R"({"k":["a"]})", {&acceptsB}, false},
      {R"({"k":["a"]})", {&other}, true},
      {R"({"k":["a"]})", {&excludesA}, false},
      {R"({"k":["c"]})", {&excludesA}, true},
      {R"({"k":"a"})", {&acceptsB, &acceptsAB}, true},
      {R"({"k":[]})", {&acceptsB}, true},
      {R"({"k":["a"]})", {&excludesAll}, false},
      {R"({"k":["a"]})", {&acceptsAnyK}, true},
      {R"({"k":["a"]})", {}, true},
      {R"({})", {&acceptsB}, true},
      {R"([])", {&acceptsB}, true},
      {R"([{"k":["a"]},{"k":["b"]}])", {&acceptsB}, true},
      {R"([{"k":["a"]},{"k":["c"]}])", {&acceptsB}, false},
      {R"(["b"])", {&acceptsB}, false},
      {R"("text")", {&acceptsB}, true},
  };
  for (const Case& c : cases) {
    const tConfEffectivityList confs(c.confs.begin(), c.confs.end());
    EXPECT_EQ(kv::conf::IsEffectivityFieldMatchConfs(Field(std::string("[") + c.field + "]"), confs), c.matches)
        << c.field;
  }
}

TEST(ConfQueries, StandAloneQueryOfOneConfiguration) {
  const tConfEffectivityAndExclusions conf{{{"opt", {"B", "A"}}}, {{"col", {"red"}}}};
  std::string json;
  EXPECT_TRUE(kv::conf::ComputeEsQuery(conf, json));
  // The filter demands that effectivity exists, so documents without one are not found. An
  // excluded value becomes a must_not clause, and an accepted key passes when its field is absent
  // or holds a listed value. The texts are compared whole, so order counts: the set written as B,
  // A comes out sorted as A, B.
  EXPECT_EQ(json,
            R"({"bool":{"filter":{"bool":{"must":[{"exists":{"field":"effectivity"}},{"nested":{"path":"effectivity",)"
            R"("query":{"bool":{"must":[{"bool":{"must_not":{"terms":{"effectivity.col":["red"]}}}},)"
            R"({"bool":{"minimum_should_match":1,"should":[{"bool":{"must_not":{"exists":{"field":"effectivity.opt"}}}},)"
            R"({"terms":{"effectivity.opt":["A","B"]}}]}}]}}}}]}},"must":{"match_all":{}}}})");
}

TEST(ConfQueries, ConfigurationMatchAddedToQueries) {
  const tConfEffectivityAndExclusions opt{{{"opt", {"A"}}}, {}};
  const tConfEffectivityAndExclusions noKey;
  const tConfEffectivityAndExclusions emptyExclusion{{}, {{"col", {}}}};
  const std::set<std::string> onlyCol{"col"};
  struct Case {
    const char* what;
    std::vector<const tConfEffectivityAndExclusions*> confs;
    // Null puts no limit on the keys; otherwise a key outside the set adds no condition.
    const std::set<std::string>* keys;
    const char* json; // empty: nothing added
  };
  // Configurations are alternatives, so a single one without keys accepts everything and makes the
  // condition of the others pointless: opt together with noKey adds nothing. Unlike the
  // stand-alone query, the added one also lets through parts that have no effectivity.
  const Case cases[] = {
      {"no configuration", {}, nullptr, ""},
      {"a configuration without key", {&opt, &noKey}, nullptr, ""},
      {"an exclusion with an empty set", {&emptyExclusion}, nullptr, ""},
      {"no key of the configuration in the key set", {&opt}, &onlyCol, ""},
      {"one configuration", {&opt}, nullptr,
       R"({"bool":{"minimum_should_match":1,"must":{},"should":[{"bool":{"must_not":{"exists":{"field":"parts.effectivity"}}}},)"
       R"({"nested":{"path":"parts.effectivity","query":{"bool":{"minimum_should_match":1,"should":[)"
       R"({"bool":{"must":[{"bool":{"minimum_should_match":1,"should":[{"bool":{"must_not":{"exists":)"
       R"({"field":"parts.effectivity.opt"}}}},{"terms":{"parts.effectivity.opt":["A"]}}]}}]}}]}}}}]}})"},
  };
  for (const Case& c : cases) {
    const tConfEffectivityList confs(c.confs.begin(), c.confs.end());
    tMap query;
    tMap* insertion = nullptr;
    kv::conf::ComputeConfMatchQuery(&confs, "parts", query, insertion, c.keys);
    if (c.json[0] == '\0') {
      EXPECT_TRUE(query.empty()) << c.what;
      // The insertion point is where the caller adds its own conditions: the query itself when
      // nothing was added, else the empty "must" map of the new bool clause.
      EXPECT_EQ(insertion, &query) << c.what;
    } else {
      EXPECT_EQ(Json(query), c.json) << c.what;
      EXPECT_EQ(insertion, &query["bool"].editMap()["must"].editMap()) << c.what;
    }
  }
  tMap query;
  tMap* insertion = nullptr;
  // A null list behaves like an empty one, and the insertion point is still set.
  kv::conf::ComputeConfMatchQuery(nullptr, "parts", query, insertion, nullptr);
  EXPECT_EQ(insertion, &query);
}

TEST(ConfQueries, ActiveConfigurationsFromTheContext) {
  std::map<std::string, ConfInformation> definitions;
  definitions["A"].conf.effectivity["k"] = {"a"};
  definitions["B"].conf.effectivity["k"] = {"b"};
  querytest::EnsureApplication();
  kv::client::ConfContext context;
  context.setActiveConfs({"B", "missing", "A"});
  tConfEffectivityList confs;
  EXPECT_FALSE(kv::conf::ExtractConfFromConfCtx(context, definitions, confs));
  // What precedes the missing id stays.
  ASSERT_EQ(confs.size(), 1u);
  // The list points into the definitions instead of copying them, so the map must outlive it.
  EXPECT_EQ(confs.front(), &definitions["B"].conf);
  context.setActiveConfs({"A", "B"});
  EXPECT_TRUE(kv::conf::ExtractConfFromConfCtx(context, definitions, confs));
  // Found configurations are appended without clearing the list: the B left by the failed call
  // plus A and B make three.
  EXPECT_EQ(confs.size(), 3u);
}

} // namespace
