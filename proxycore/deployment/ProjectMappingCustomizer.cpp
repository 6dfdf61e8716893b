#include "ProjectMappingCustomizer.h"

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "DaemonRelayCoreLog.h"

#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzResourceRegistry.h>

#include <utility>

namespace kv::deployment::MetadataSwissKnife {
namespace {

using kv::proxy::impl::Critical;
using kv::proxy::impl::Warning;
using qz::qzVariant;
using tList = qz::qzVariant::qzVariantListImpl;
using tMap = qz::qzVariant::qzVariantMapImpl;

constexpr const char* kStringMapping = "#/es/string_mapping.json";
constexpr const char* kGlobalFields = "#/es/string_global_fields.json";
constexpr const char* kDynamicTemplate = "#/es/string_dynamic_template.json";

// More configured nodes would give the index more fields than Elasticsearch
// accepts in one mapping.
constexpr int kMaxConfiguredNodes = 8;

/// The map at `value`, which becomes an empty map when it holds anything else.
tMap& AsMap(qzVariant& value) {
  if (value.getType() != qzVariant::MAP) value.setType(qzVariant::MAP);
  return value.editMap();
}

/// Every text of the list at `copyTo` (made a list when it is none) moves
/// below `prefix`, so a string field feeds its own node's catch-all fields.
void PrefixCopyTargets(qzVariant& copyTo, const std::string& prefix) {
  if (copyTo.getType() != qzVariant::LIST) copyTo.setType(qzVariant::LIST);
  for (auto& item : copyTo.editList())
    if (item.getType() == qzVariant::STRING) item = prefix + "." + item.getString();
}

void CopyMembers(const tMap& from, tMap& to) {
  for (const auto& [key, value] : from) to[key] = value;
}

/// The resource's text between `before` and `after`, parsed into `out`.
bool LoadResourceMap(const char* path, const char* before, const char* after, tMap& out) {
  std::string text;
  if (!qz::rc::GetResource(path, text)) {
    Critical() << "Internal error: missing resource " << path;
    return false;
  }
  text = before + text + after;
  if (!qz::json::Json2Variant::Convert(text.data(), text.size(), out)) {
    Critical() << "Internal error: corrupted resource " << path;
    return false;
  }
  return true;
}

} // namespace

ProjectMappingCustomizer::ProjectMappingCustomizer(tMap& mapping, std::string projectId)
    : mMapping(mapping), mProjectId(std::move(projectId)) {}

bool ProjectMappingCustomizer::loadResources() {
  if (!LoadResourceMap(kStringMapping, "", "", mStringFieldMapping)) return false;
  // The fields are kept as bare members so that the templates can hold them inline.
  if (!LoadResourceMap(kGlobalFields, "{", "}", mGlobalStringFields)) return false;
  tMap dynamicTemplate;
  if (!LoadResourceMap(kDynamicTemplate, "", "", dynamicTemplate)) return false;
  const auto found = dynamicTemplate.find("template_strings");
  if (found == dynamicTemplate.end() || found->second.getType() != qzVariant::MAP) {
    Critical() << "Internal error: missing field in resource " << kDynamicTemplate;
    return false;
  }
  mStringDynamicTemplate = std::move(found->second.editMap());
  return true;
}

bool ProjectMappingCustomizer::customizeMapping(const tMap& indexMapping) {
  qzVariant* metadata = mMapping.findPath("mappings/_doc/properties/metadata", '/');
  if (metadata == nullptr || metadata->getType() != qzVariant::MAP) {
    Warning() << "Invalid index mapping template";
    return false;
  }
  if (!loadResources()) return false;
  if (!indexMapping.empty()) {
    const auto configuration = indexMapping.find("metadatamapping");
    if (configuration == indexMapping.end()) {
      Warning() << "Field 'metadatamapping' is missing in indexmapping document " << mProjectId;
      return false;
    }
    if (configuration->second.getType() != qzVariant::MAP) {
      Warning() << "Invalid 'metadatamapping' field in indexmapping document " << mProjectId;
      return false;
    }
    customizeMappingRecurse("metadata", configuration->second.getMap(), "", metadata->editMap());
    if (!mWarnings.empty()) {
      std::string joined;
      for (const auto& warning : mWarnings) {
        if (!joined.empty()) joined += ", ";
        joined += warning;
      }
      Warning() << "Got warning during mapping customization of '" << mProjectId
                << "' : " << joined;
    }
  }
  qzVariant* templates = mMapping.findPath("mappings/_doc/dynamic_templates", '/');
  if (templates == nullptr || templates->getType() != qzVariant::LIST) {
    Warning() << "Invalid index mapping template";
    return false;
  }
  const auto own = indexMapping.find("dynamic_templates");
  if (own != indexMapping.end() && own->second.getType() != qzVariant::LIST) {
    Warning() << "dynamic_templates should be an array";
    return false;
  }
  // Elasticsearch applies the first template that matches: the project's
  // own rules win, then the configured nodes' string rules, then the defaults.
  tList merged;
  merged.reserve((own != indexMapping.end() ? own->second.getList().size() : 0) +
                 mGeneratedDynamicTemplates.size() + templates->getList().size());
  if (own != indexMapping.end())
    for (const auto& item : own->second.getList()) merged.push_back(item);
  for (auto& item : mGeneratedDynamicTemplates) merged.push_back(std::move(item));
  for (auto& item : templates->editList()) merged.push_back(std::move(item));
  *templates = std::move(merged);
  return true;
}

std::string ProjectMappingCustomizer::configureNode(const std::string& name,
                                                    const std::string& copyPrefix,
                                                    tMap& outputProperties) {
  tMap& effectivity = AsMap(outputProperties["effectivity"]);
  if (++mConfiguredCount > kMaxConfiguredNodes) {
    mWarnings.push_back("Too many configured fields '" + name + "' will not be configured");
    effectivity["dynamic"] = false;
    effectivity["type"] = "object";
    effectivity["index"] = false;
    return copyPrefix;
  }
  effectivity["dynamic"] = true;
  effectivity["include_in_parent"] = true;
  effectivity["type"] = "nested";
  CopyMembers(mGlobalStringFields, outputProperties);
  tMap generated = mStringDynamicTemplate;
  PrefixCopyTargets(generated.editValuePath("mapping/copy_to", qzVariant(qzVariant::LIST), '/'),
                    name);
  tMap entry;
  entry[name + "_template_strings"] = std::move(generated);
  mGeneratedDynamicTemplates.push_back(std::move(entry));
  return name;
}

void ProjectMappingCustomizer::customizeMappingRecurse(const std::string& name, const tMap& node,
                                                       const std::string& copyPrefix,
                                                       tMap& output) {
  if (node.empty()) return;
  const std::string type = node.getValue("type", qzVariant()).toString();
  const auto switchedOff = [&node](const char* key) {
    const auto found = node.find(key);
    return found != node.end() && !found->second.toBool();
  };
  if (switchedOff("enabled") || switchedOff("index")) {
    output["enabled"] = false;
    return;
  }
  const auto properties = node.find("properties");
  const bool objectLike =
      properties != node.end() || type == "nested" || type == "configured" || type == "object";
  if (!objectLike) {
    if (type.empty()) {
      Warning() << "customizeMappingRecurse Unexpected json object content '" << name
                << "' expect a 'properties', 'type', 'index':false or 'enabled':false field";
    } else if (type == "string" || type == "text") {
      CopyMembers(mStringFieldMapping, output);
      if (!copyPrefix.empty()) PrefixCopyTargets(output["copy_to"], copyPrefix);
    } else {
      CopyMembers(node, output);
      if (type == "keyword" && !output.contains("ignore_above")) output["ignore_above"] = 8192;
    }
    return;
  }

  tMap& outputProperties = AsMap(output["properties"]);
  std::string childPrefix = copyPrefix;
  if (type.empty() || type == "object") {
    output["type"] = "object";
  } else if (type == "nested") {
    output["type"] = "nested";
  } else if (type == "configured") {
    output["type"] = "nested";
    childPrefix = configureNode(name, copyPrefix, outputProperties);
  } else {
    mWarnings.push_back("Invalid type for '" + name + "'");
    return;
  }
  output["dynamic"] = false;
  for (const auto& [key, value] : node)
    if (key != "properties" && key != "type") output[key] = value;

  if (properties != node.end() && properties->second.getType() == qzVariant::MAP) {
    for (const auto& [key, child] : properties->second.getMap()) {
      if (child.getType() != qzVariant::MAP) {
        mWarnings.push_back("Invalid property definition for '" + key + "'");
      } else if (key.find('.') != std::string::npos) {
        mWarnings.push_back("Invalid property name '" + key + "'");
      } else if (key == "effectivity") {
        mWarnings.push_back("'effectivity' field name is reserved and could not be used");
      } else {
        tMap& childOutput = AsMap(outputProperties[key]);
        customizeMappingRecurse(name + "." + key, child.getMap(), childPrefix, childOutput);
        if (childOutput.empty()) {
          Warning() << "Fail to generate mapping for property '" << key << "'";
          outputProperties.remove(key);
        }
      }
    }
  }
  if (outputProperties.empty()) output.remove("properties");
}

bool CustomizeProjectMapping(const std::string& projectId, const tMap& indexMapping,
                             tMap& mapping) {
  // Loading the template overwrites the output, which may hold the document
  // (be it itself or one of its members); the small document is read from a copy.
  const tMap document = indexMapping;
  if (!GetDefaultIndexMapping(ProjectMetadataIndex, mapping)) return false;
  ProjectMappingCustomizer customizer(mapping, projectId);
  if (customizer.customizeMapping(document)) return true;
  mapping.clear();
  GetDefaultIndexMapping(ProjectMetadataIndex, mapping);
  return false;
}

} // namespace kv::deployment::MetadataSwissKnife
