// The rewrite of a project's "metadata" mapping from its index-mapping
// document: the worked cases as one table, then documents cut short.

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "QzLogCapture.h"

#include <HttpKit/HttpJson.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace knife = kv::deployment::MetadataSwissKnife;
using qz::qzVariant;
using tList = qz::qzVariant::qzVariantListImpl;
using tMap = qz::qzVariant::qzVariantMapImpl;

tMap Json(const std::string& text) {
  tMap map;
  EXPECT_TRUE(qz::json::ParseJsonMap(text, map)) << text;
  return map;
}

const tMap& DefaultTemplate() {
  static const tMap mapping = [] {
    tMap loaded;
    EXPECT_TRUE(knife::GetDefaultIndexMapping(knife::ProjectMetadataIndex, loaded));
    return loaded;
  }();
  return mapping;
}

tMap StringField() {
  std::string text;
  EXPECT_TRUE(qz::rc::GetResource("#/es/string_mapping.json", text));
  return Json(text);
}

/// The string field mapping copying into the catch-all fields below `prefix`.
tMap StringFieldBelow(const std::string& prefix) {
  tMap field = StringField();
  tList targets;
  for (const char* target :
       {"_all_strings._lc_unigram", "_all_strings._lc_trigram", "_all_strings._lc"})
    targets.push_back(prefix + "." + target);
  field["copy_to"] = targets;
  return field;
}

qzVariant At(const tMap& mapping, const std::string& path) {
  return mapping.getValuePath(path.c_str(), qzVariant(), '/');
}

tMap& AsMapOf(tMap& map, const char* path) {
  return map.editValuePath(path, qzVariant(tMap()), '/').editMap();
}

tMap Metadata(const tMap& mapping) {
  return At(mapping, "mappings/_doc/properties/metadata").toMap();
}

std::vector<std::string> TemplateNames(const tMap& mapping) {
  std::vector<std::string> names;
  for (const auto& entry : At(mapping, "mappings/_doc/dynamic_templates").toList())
    for (const auto& [name, rule] : entry.getMap()) names.push_back(name);
  return names;
}

const std::vector<std::string> kDefaultTemplates = {
    "longs", "doubles", "template_effectivity", "template_effectivity_nested", "template_strings"};

std::vector<std::string> Warnings(const qztest::LogCapture& capture) {
  std::vector<std::string> lines;
  for (const auto& line : capture.lines())
    if (line.type == qz::WARNING || line.type == qz::CRITICAL) lines.push_back(line.message);
  return lines;
}

std::string Configured(int count) {
  std::string properties;
  for (int i = 1; i <= count; ++i)
    properties += std::string(i > 1 ? "," : "") + "\"c" + std::to_string(i) +
                  "\":{\"type\":\"configured\",\"properties\":{\"n\":{\"type\":\"text\"}}}";
  return R"({"metadatamapping":{"properties":{)" + properties + "}}}";
}

const std::string kUnexpected =
    "' expect a 'properties', 'type', 'index':false or 'enabled':false field";

TEST(MetadataSwissKnifeCustomize, WorkedCases) {
  struct Case {
    const char* name;
    std::string document;
    bool customised;
    std::vector<std::string> lines; // WARNING and CRITICAL lines, in order
    std::function<void(const tMap& mapping)> check;
  };
  const Case cases[] = {
      {"empty document",
       "{}",
       true,
       {},
       [](const tMap& m) {
         EXPECT_EQ(m, DefaultTemplate());
         EXPECT_EQ(Metadata(m).getValue("dynamic", qzVariant()), qzVariant(true));
       }},
      {"no metadatamapping",
       R"({"dynamic_templates":[]})",
       false,
       {"Field 'metadatamapping' is missing in indexmapping document p1"},
       [](const tMap& m) { EXPECT_EQ(m, DefaultTemplate()); }},
      {"metadatamapping not a map",
       R"({"metadatamapping":"all"})",
       false,
       {"Invalid 'metadatamapping' field in indexmapping document p1"},
       [](const tMap& m) { EXPECT_EQ(m, DefaultTemplate()); }},
      {"dynamic templates not a list",
       R"({"metadatamapping":{"properties":{"name":{"type":"text"}}},"dynamic_templates":{}})",
       false,
       {"dynamic_templates should be an array"},
       // Also after the metadata object had been rewritten.
       [](const tMap& m) { EXPECT_EQ(m, DefaultTemplate()); }},
      {"text property",
       R"({"metadatamapping":{"properties":{"name":{"type":"text"}}}})",
       true,
       {},
       [](const tMap& m) {
         tMap expected;
         expected["type"] = "object";
         expected["dynamic"] = false;
         expected.editValuePath("properties/name", qzVariant(), '/') = StringField();
         EXPECT_EQ(Metadata(m), expected);
         EXPECT_EQ(TemplateNames(m), kDefaultTemplates);
         EXPECT_EQ(At(m, "settings"), At(DefaultTemplate(), "settings"));
       }},
      {"configured node",
       R"({"dynamic_templates":[{"mine":{"match":"x_*","mapping":{"type":"keyword"}}}],
           "metadatamapping":{"properties":{"tool":{"type":"configured","properties":{"name":{"type":"text"}}}}}})",
       true,
       {},
       [](const tMap& m) {
         const tMap tool = At(m, "mappings/_doc/properties/metadata/properties/tool").toMap();
         EXPECT_EQ(tool.getValue("type", qzVariant()), qzVariant("nested"));
         EXPECT_EQ(tool.getValue("dynamic", qzVariant()), qzVariant(false));
         const tMap properties = tool.getValue("properties", qzVariant()).toMap();
         EXPECT_EQ(properties.getValue("effectivity", qzVariant()),
                   qzVariant(Json(R"({"type":"nested","dynamic":true,"include_in_parent":true})")));
         for (const char* field :
              {"_all_strings._lc_unigram", "_all_strings._lc_trigram", "_all_strings._lc"})
           EXPECT_EQ(properties.getValue(field, qzVariant()),
                     At(DefaultTemplate(), std::string("mappings/_doc/properties/") + field))
               << field;
         EXPECT_EQ(properties.getValue("name", qzVariant()),
                   qzVariant(StringFieldBelow("metadata.tool")));
         EXPECT_EQ(TemplateNames(m),
                   (std::vector<std::string>{"mine", "metadata.tool_template_strings", "longs",
                                             "doubles", "template_effectivity",
                                             "template_effectivity_nested", "template_strings"}));
         const tMap generated = At(m, "mappings/_doc/dynamic_templates").getList()[1].getMap();
         const tMap rule =
             generated.getValue("metadata.tool_template_strings", qzVariant()).toMap();
         EXPECT_EQ(rule.getValue("match", qzVariant()), qzVariant(""));
         EXPECT_EQ(rule.getValue("match_pattern", qzVariant()), qzVariant("regex"));
         EXPECT_EQ(rule.getValue("mapping", qzVariant()),
                   qzVariant(StringFieldBelow("metadata.tool")));
       }},
      {"prefix through nested and configured levels",
       R"({"metadatamapping":{"properties":{"tool":{"type":"configured","properties":{
             "sub":{"type":"nested","properties":{"t":{"type":"string"}}},
             "inner":{"type":"configured","properties":{"u":{"type":"text"}}}}}}}})",
       true,
       {},
       [](const tMap& m) {
         const std::string tool = "mappings/_doc/properties/metadata/properties/tool/properties/";
         EXPECT_EQ(At(m, tool + "sub/type"), qzVariant("nested"));
         EXPECT_EQ(At(m, tool + "sub/properties/t"), qzVariant(StringFieldBelow("metadata.tool")));
         EXPECT_EQ(At(m, tool + "inner/properties/u"),
                   qzVariant(StringFieldBelow("metadata.tool.inner")));
         EXPECT_EQ(TemplateNames(m),
                   (std::vector<std::string>{"metadata.tool_template_strings",
                                             "metadata.tool.inner_template_strings", "longs",
                                             "doubles", "template_effectivity",
                                             "template_effectivity_nested", "template_strings"}));
       }},
      {"nine configured nodes",
       Configured(9),
       true,
       {"Got warning during mapping customization of 'p1' : Too many configured fields "
        "'metadata.c9' "
        "will not be configured"},
       [](const tMap& m) {
         const std::string base = "mappings/_doc/properties/metadata/properties/";
         EXPECT_TRUE(m.findPath((base + "c8/properties/_all_strings._lc").c_str(), '/'));
         EXPECT_EQ(At(m, base + "c9/properties/effectivity"),
                   qzVariant(Json(R"({"type":"object","dynamic":false,"index":false})")));
         EXPECT_EQ(At(m, base + "c9/type"), qzVariant("nested"));
         EXPECT_EQ(m.findPath((base + "c9/properties/_all_strings._lc").c_str(), '/'), nullptr);
         // Its strings copy into the index-wide fields.
         EXPECT_EQ(At(m, base + "c9/properties/n"), qzVariant(StringField()));
         EXPECT_EQ(TemplateNames(m).size(), 8u + kDefaultTemplates.size());
       }},
      {"collected warnings",
       R"({"metadatamapping":{"properties":{"a.b":{"type":"text"},"effectivity":{"type":"text"},
             "num":5,"odd":{"type":"geo_shape","properties":{"x":{"type":"text"}}}}}})",
       true,
       {"Got warning during mapping customization of 'p1' : Invalid property name 'a.b', "
        "'effectivity' field name is reserved and could not be used, Invalid property definition "
        "for 'num', Invalid type for 'metadata.odd'"},
       [](const tMap& m) {
         tMap expected;
         expected["type"] = "object";
         expected["dynamic"] = false;
         expected.editValuePath("properties/odd/properties", qzVariant(tMap()), '/');
         EXPECT_EQ(Metadata(m), expected);
       }},
      {"switched off",
       R"({"metadatamapping":{"properties":{"off":{"type":"text","index":false,"store":true},
             "dis":{"enabled":"false","properties":{"x":{"type":"text"}}},
             "on":{"type":"keyword","index":true}}}})",
       true,
       {},
       [](const tMap& m) {
         const tMap properties = Metadata(m).getValue("properties", qzVariant()).toMap();
         EXPECT_EQ(properties.getValue("off", qzVariant()),
                   qzVariant(Json(R"({"enabled":false})")));
         EXPECT_EQ(properties.getValue("dis", qzVariant()),
                   qzVariant(Json(R"({"enabled":false})")));
         EXPECT_EQ(properties.getValue("on", qzVariant()),
                   qzVariant(Json(R"({"type":"keyword","index":true,"ignore_above":8192})")));
       }},
      {"other field types",
       R"({"metadatamapping":{"dynamic":true,"properties":{"k1":{"type":"keyword"},
             "k2":{"type":"keyword","ignore_above":100},"d":{"type":"date","format":"epoch_millis"}}}})",
       true,
       {},
       [](const tMap& m) {
         const tMap metadata = Metadata(m);
         // The node's own members win over the generated ones.
         EXPECT_EQ(metadata.getValue("dynamic", qzVariant()), qzVariant(true));
         const tMap properties = metadata.getValue("properties", qzVariant()).toMap();
         EXPECT_EQ(properties.getValue("k1", qzVariant()),
                   qzVariant(Json(R"({"type":"keyword","ignore_above":8192})")));
         EXPECT_EQ(properties.getValue("k2", qzVariant()),
                   qzVariant(Json(R"({"type":"keyword","ignore_above":100})")));
         EXPECT_EQ(properties.getValue("d", qzVariant()),
                   qzVariant(Json(R"({"type":"date","format":"epoch_millis"})")));
       }},
      {"properties that map to nothing",
       R"({"metadatamapping":{"properties":{"empty":{},"stored":{"store":true}}}})",
       true,
       {"Fail to generate mapping for property 'empty'",
        "customizeMappingRecurse Unexpected json object content 'metadata.stored" + kUnexpected,
        "Fail to generate mapping for property 'stored'"},
       [](const tMap& m) { EXPECT_EQ(Metadata(m), Json(R"({"type":"object","dynamic":false})")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::LogCapture capture;
    tMap mapping;
    mapping["stale"] = 1;
    EXPECT_EQ(knife::CustomizeProjectMapping("p1", Json(c.document), mapping), c.customised);
    EXPECT_EQ(Warnings(capture), c.lines);
    c.check(mapping);
  }
}

TEST(MetadataSwissKnifeCustomize, WideDocuments) {
  constexpr int kProperties = 20000;
  tMap document;
  tMap& properties = AsMapOf(document, "metadatamapping/properties");
  for (int i = 0; i < kProperties; ++i)
    properties[(i % 2 ? "bad.p" : "p") + std::to_string(i)] = Json(R"({"type":"text"})");
  qztest::LogCapture capture;
  tMap mapping;
  EXPECT_TRUE(knife::CustomizeProjectMapping("wide", document, mapping));
  EXPECT_EQ(Metadata(mapping).getValue("properties", qzVariant()).toMap().size(),
            std::size_t{kProperties / 2});
  const auto lines = Warnings(capture);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(
      lines[0].rfind(
          "Got warning during mapping customization of 'wide' : Invalid property name 'bad.p", 0),
      0u);
}

TEST(MetadataSwissKnifeCustomize, DocumentMayBeTheOutputItself) {
  tMap both = Json(R"({"metadatamapping":{"properties":{"name":{"type":"text"}}}})");
  EXPECT_TRUE(knife::CustomizeProjectMapping("p1", both, both));
  EXPECT_EQ(At(both, "mappings/_doc/properties/metadata/properties/name"),
            qzVariant(StringField()));

  // The document may also sit inside the output, as a member the template replaces.
  tMap holder;
  holder["document"] = Json(R"({"metadatamapping":{"properties":{"name":{"type":"text"}}}})");
  EXPECT_TRUE(knife::CustomizeProjectMapping("p1", holder["document"].getMap(), holder));
  EXPECT_EQ(At(holder, "mappings/_doc/properties/metadata/properties/name"),
            qzVariant(StringField()));
  EXPECT_EQ(holder.find("document"), holder.end());
}

TEST(MetadataSwissKnifeCustomize, DocumentsCutShortEndCleanly) {
  const std::string document =
      R"({"dynamic_templates":[{"mine":{"match":"x_*","mapping":{"type":"keyword"}}}],
          "metadatamapping":{"properties":{"tool":{"type":"configured","properties":{
            "name":{"type":"text"},"code":{"type":"keyword"},"off":{"index":false},
            "sub":{"properties":{"a.b":{"type":"text"},"n":3}}}}}}})";
  qztest::LogCapture capture; // the cut documents warn a lot
  for (std::size_t length = 0; length <= document.size(); ++length) {
    tMap parsed;
    const bool whole = qz::json::ParseJsonMap(document.substr(0, length), parsed);
    tMap mapping;
    const bool customised = knife::CustomizeProjectMapping("cut", parsed, mapping);
    if (!customised) {
      EXPECT_EQ(mapping, DefaultTemplate()) << length;
    } else {
      EXPECT_TRUE(mapping.findPath("mappings/_doc/properties/metadata", '/')) << length;
      EXPECT_TRUE(mapping.findPath("settings/analysis", '/')) << length;
    }
    if (length == document.size()) {
      EXPECT_TRUE(whole);
      EXPECT_TRUE(customised);
      EXPECT_EQ(TemplateNames(mapping).size(), 2u + kDefaultTemplates.size());
    }
  }
}

} // namespace
