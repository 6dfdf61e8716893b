// The embedded index templates, their stamp and the river index definitions.

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "QzLogCapture.h"

#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

namespace knife = kv::deployment::MetadataSwissKnife;
using qz::qzVariant;
using tMap = qz::qzVariant::qzVariantMapImpl;

// The templates together with the shared blocks they contain, so that a block is checked on its
// own too.
constexpr const char* kResources[] = {
    "#/es/indextemplate.json",           "#/es/string_mapping.json",
    "#/es/string_global_fields.json",    "#/es/string_dynamic_template.json",
    "#/es/connector_indextemplate.json", "#/assets/indextemplate.json"};

/// The resource's text, a whole JSON object (the global fields get their braces).
std::string ResourceObject(const std::string& path) {
  // The global fields are stored as bare members, ready to stand inside another object. Without
  // the added braces they would not parse as a document.
  std::string text;
  EXPECT_TRUE(qz::rc::GetResource(path.c_str(), text)) << path;
  return path == "#/es/string_global_fields.json" ? "{" + text + "}" : text;
}

// Reads a resource directly, without the version stamp or other treatment that
// GetDefaultIndexMapping gives a template.
tMap ResourceMap(const std::string& path) {
  const std::string text = ResourceObject(path);
  tMap map;
  EXPECT_TRUE(qz::json::Json2Variant::Convert(text.data(), text.size(), map)) << path;
  return map;
}

tMap Loaded(knife::IndexType type) {
  tMap mapping;
  EXPECT_TRUE(knife::GetDefaultIndexMapping(type, mapping));
  return mapping;
}

// The keys of the entries in list order. The order matters because Elasticsearch applies the first
// dynamic template that matches.
std::vector<std::string> TemplateNames(const qzVariant& templates) {
  std::vector<std::string> names;
  for (const auto& entry : templates.getList())
    for (const auto& [name, rule] : entry.getMap()) names.push_back(name);
  return names;
}

// Guards against a value that the project's own parser or writer changes without an error, which a
// test using that parser alone would not show.
TEST(MetadataSwissKnifeTemplates, ResourcesReadTheSameWithAnotherParser) {
  for (const char* path : kResources) {
    SCOPED_TRACE(path);
    // The library throws on malformed text, which ends the test as a failure.
    const auto theirs = nlohmann::json::parse(ResourceObject(path));
    ASSERT_TRUE(theirs.is_object());
    std::string ours;
    ASSERT_TRUE(qz::json::Json2Variant::Convert(ResourceMap(path), ours, false));
    // Compares parsed values and not texts, so spacing and the order of keys do not matter while a
    // changed number or a lost field does.
    EXPECT_EQ(nlohmann::json::parse(ours), theirs);
    // The bookkeeping object is the river's; no template brings one.
    EXPECT_EQ(ResourceMap(path).findPath("mappings/_doc/_meta", '/'), nullptr);
  }
}

TEST(MetadataSwissKnifeTemplates, EachTypeIsStampedWithItsVersion) {
  struct Case {
    knife::IndexType type;
    const char* version;
  };
  for (const auto& c : {Case{knife::ProjectMetadataIndex, "8.0"}, Case{knife::AssetIndex, "2.0"},
                        Case{knife::ConnectorIndex, "8.0"}}) {
    SCOPED_TRACE(c.version);
    tMap mapping = Loaded(c.type);
    // Nothing may stand beside "settings" and "mappings".
    EXPECT_EQ(mapping.size(), 2u);
    EXPECT_EQ(mapping.getValuePath("settings/number_of_shards", qzVariant(), '/'), qzVariant(10));
    tMap meta;
    meta["applicationversion"] = c.version;
    // Compares the whole object, so a further entry next to the version would fail as well.
    EXPECT_EQ(mapping.getValuePath("mappings/_doc/_meta", qzVariant(), '/'), qzVariant(meta));
    EXPECT_EQ(mapping.getValuePath("mappings/_doc/dynamic", qzVariant(), '/'), qzVariant(false));
  }
}

TEST(MetadataSwissKnifeTemplates, UnsupportedTypesLeaveTheMapAlone) {
  // Values outside the three supported types, a negative one among them, cast to the enumeration
  // as a caller's stray number might be.
  for (int type : {0, 4, -1}) {
    qztest::LogCapture capture;
    tMap mapping;
    // Shows that a refusal neither clears the map nor fills it in part.
    mapping["kept"] = 1;
    const tMap before = mapping;
    EXPECT_FALSE(knife::GetDefaultIndexMapping(static_cast<knife::IndexType>(type), mapping));
    EXPECT_EQ(mapping, before);
    EXPECT_EQ(capture.count("Unsupported index type " + std::to_string(type)), 1);

    qz::couch::CouchToEsRiverManager::IndexDefinition definition;
    definition.mMapping = before;
    // The two names are set even though the call fails; only the mapping keeps its content. A
    // caller must go by the result and not by whether the names are filled in.
    EXPECT_FALSE(knife::ComputeMappingInfo(static_cast<knife::IndexType>(type), "x1", definition));
    EXPECT_EQ(definition.mIndexName, "x1");
    EXPECT_EQ(definition.mSourceDbName, "x1");
    EXPECT_EQ(definition.mMapping, before);
  }
}

// The shared blocks are written out again inside the templates, so an edit to one copy alone would
// make the indexes treat the same text differently. The separate resources serve as the reference
// here.
TEST(MetadataSwissKnifeTemplates, SharedBlocksAreTheSameEverywhere) {
  const tMap stringField = ResourceMap("#/es/string_mapping.json");
  EXPECT_EQ(stringField.getValue("copy_to", qzVariant()).toStringList(),
            (std::vector<std::string>{"_all_strings._lc_unigram", "_all_strings._lc_trigram",
                                      "_all_strings._lc"}));
  std::vector<std::string> subFields;
  stringField.getValue("fields", qzVariant()).toMap().getKeys(subFields);
  EXPECT_EQ(subFields, (std::vector<std::string>{"_lc", "_lc_trigram", "_lc_unigram", "_raw"}));

  const tMap metadata = Loaded(knife::ProjectMetadataIndex);
  const tMap assets = Loaded(knife::AssetIndex);
  const qzVariant field(stringField);
  EXPECT_EQ(assets.getValuePath("mappings/_doc/properties/name", qzVariant(), '/'), field);
  EXPECT_EQ(assets.getValuePath("mappings/_doc/properties/revinfo/properties/revisionhistory/"
                                "properties/comment",
                                qzVariant(), '/'),
            field);
  const tMap dynamicTemplate = ResourceMap("#/es/string_dynamic_template.json")
                                   .getValue("template_strings", qzVariant())
                                   .toMap();
  EXPECT_EQ(dynamicTemplate.getValue("mapping", qzVariant()), field);
  EXPECT_EQ(dynamicTemplate.getValue("match", qzVariant()), qzVariant(""));
  // Entry 4 is the fifth rule, "template_strings", the last in the order that the river test
  // lists. A rule inserted before it shifts this index.
  EXPECT_EQ(metadata.getValuePath("mappings/_doc/dynamic_templates", qzVariant(), '/')
                .getList()[4]
                .getMap()
                .getValuePath("template_strings/mapping", qzVariant(), '/'),
            field);

  // The catch-all fields stand inline in both string templates, and the
  // analysis block is one.
  for (const auto& [name, definition] : ResourceMap("#/es/string_global_fields.json")) {
    // Checked on the reference, and thereby for both templates, whose definitions must equal it.
    EXPECT_EQ(definition.toMap().getValue("store", qzVariant()), qzVariant(true));
    EXPECT_EQ(metadata.getValuePath("mappings/_doc/properties", qzVariant(), '/')
                  .toMap()
                  .getValue(name, qzVariant()),
              definition);
    EXPECT_EQ(assets.getValuePath("mappings/_doc/properties", qzVariant(), '/')
                  .toMap()
                  .getValue(name, qzVariant()),
              definition);
  }
  // The whole block is compared, so a filter or analyzer changed in one of the templates is
  // noticed.
  const qzVariant analysis = metadata.getValuePath("settings/analysis", qzVariant(), '/');
  EXPECT_EQ(assets.getValuePath("settings/analysis", qzVariant(), '/'), analysis);
  // The outer parentheses belong to the raw string literal. The pattern itself is ([\*\?]), which
  // matches a single asterisk or question mark.
  EXPECT_EQ(
      analysis.toMap().getValuePath("char_filter/wildcardcharfilter/pattern", qzVariant(), '/'),
      qzVariant(R"(([\*\?]))"));
  // Elasticsearch's default is 1000 fields per index; metadata fields are mapped as they appear
  // and can exceed that.
  EXPECT_EQ(metadata.getValuePath("settings/index/mapping/total_fields/limit", qzVariant(), '/'),
            qzVariant(5000));
  const tMap connector = Loaded(knife::ConnectorIndex);
  EXPECT_EQ(connector.findPath("settings/analysis", '/'), nullptr);
}

TEST(MetadataSwissKnifeTemplates, RiverDefinitions) {
  qz::couch::CouchToEsRiverManager::IndexDefinition assets;
  // Preset so that a write by ComputeMappingInfo would show. The field is the caller's to fill.
  assets.mApplicationVersion = "untouched";
  EXPECT_TRUE(knife::ComputeMappingInfo(knife::AssetIndex, "p1_assets", assets));
  EXPECT_EQ(assets.mSourceDbName, "p1_assets");
  EXPECT_EQ(assets.mIndexName, "p1_assets");
  EXPECT_EQ(assets.mApplicationVersion, "untouched");
  // The definition holds the two halves of the template apart: settings paths start below
  // "settings", mapping paths below "mappings/_doc".
  EXPECT_TRUE(assets.mSettings.findPath("analysis/analyzer/str_index_analyzer_lowercase", '/'));
  EXPECT_EQ(assets.mMapping.getValue("dynamic", qzVariant()), qzVariant(false));
  EXPECT_FALSE(assets.mMapping.contains("dynamic_templates"));
  for (const char* property : {"securitydescriptor/properties/rw", "revinfo/properties/savedate",
                               "creationdate", "tags", "desc"})
    EXPECT_TRUE(assets.mMapping.findPath((std::string("properties/") + property).c_str(), '/'))
        << property;

  qz::couch::CouchToEsRiverManager::IndexDefinition metadata;
  // False does not mean an empty definition here: the name, the settings and the mapping are
  // filled in all the same, as the checks below show. For an unsupported type, by contrast, the
  // mapping is left alone.
  EXPECT_FALSE(knife::ComputeMappingInfo(knife::ProjectMetadataIndex, "p1", metadata));
  EXPECT_EQ(metadata.mIndexName, "p1");
  EXPECT_EQ(metadata.mSettings.getValue("number_of_shards", qzVariant()), qzVariant(10));
  // The first template that matches wins: numbers before strings, the
  // effectivity rules before the catch-all string rule.
  EXPECT_EQ(TemplateNames(metadata.mMapping.getValue("dynamic_templates", qzVariant())),
            (std::vector<std::string>{"longs", "doubles", "template_effectivity",
                                      "template_effectivity_nested", "template_strings"}));
  // New fields are accepted below "metadata", although the mapping as a whole has "dynamic" set to
  // false.
  EXPECT_EQ(metadata.mMapping.getValuePath("properties/metadata/dynamic", qzVariant(), '/'),
            qzVariant(true));

  qz::couch::CouchToEsRiverManager::IndexDefinition connector;
  EXPECT_TRUE(knife::ComputeMappingInfo(knife::ConnectorIndex, "p1_connector", connector));
  // The connector index has its own rules in its own order, with strings first and none for
  // effectivity.
  EXPECT_EQ(TemplateNames(connector.mMapping.getValue("dynamic_templates", qzVariant())),
            (std::vector<std::string>{"strings", "longs", "doubles", "dates", "booleans"}));
  // A single target given as plain text, where the shared string field copies to a list of three.
  EXPECT_EQ(connector.mMapping.getValuePath("properties/id/copy_to", qzVariant(), '/'),
            qzVariant("_all_strings"));
  EXPECT_EQ(connector.mMapping.getValuePath("properties/metadatamapping/dynamic", qzVariant(), '/'),
            qzVariant(false));
}

} // namespace
