#pragma once

#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <string>
#include <vector>

namespace kv::deployment::MetadataSwissKnife {

/// One rewrite of the "metadata" object of a project metadata template from
/// a project's index-mapping document; made for one call and dropped after
/// it. It writes into the caller's mapping, which must outlive it, and
/// keeps the warnings of the walk until the one line that reports them.
class ProjectMappingCustomizer {
public:
  /// `mapping` is the loaded template, rewritten in place.
  ProjectMappingCustomizer(qz::qzVariant::qzVariantMapImpl& mapping, std::string projectId);
  ProjectMappingCustomizer(const ProjectMappingCustomizer&) = delete;
  ProjectMappingCustomizer& operator=(const ProjectMappingCustomizer&) = delete;

  /// False (WARNING or CRITICAL line) when the template, the resources or
  /// the document cannot be used; the mapping may then be half rewritten.
  bool customizeMapping(const qz::qzVariant::qzVariantMapImpl& indexMapping);

private:
  /// Rewrites `output` from the configuration node `node` of the property
  /// whose dotted name is `name`; string fields copy into the catch-all
  /// fields below `copyPrefix` (the index-wide ones when it is empty).
  void customizeMappingRecurse(const std::string& name, const qz::qzVariant::qzVariantMapImpl& node,
                               const std::string& copyPrefix,
                               qz::qzVariant::qzVariantMapImpl& output);
  /// A configured node: its effectivity, its own catch-all fields and the
  /// dynamic template that copies its strings into them. Returns the copy
  /// prefix that its children use.
  std::string configureNode(const std::string& name, const std::string& copyPrefix,
                            qz::qzVariant::qzVariantMapImpl& outputProperties);
  bool loadResources();

  qz::qzVariant::qzVariantListImpl mGeneratedDynamicTemplates;
  qz::qzVariant::qzVariantMapImpl mStringFieldMapping;
  qz::qzVariant::qzVariantMapImpl mGlobalStringFields;
  qz::qzVariant::qzVariantMapImpl mStringDynamicTemplate;
  qz::qzVariant::qzVariantMapImpl& mMapping;
  std::string mProjectId;
  std::vector<std::string> mWarnings;
  int mConfiguredCount = 0;
};

} // namespace kv::deployment::MetadataSwissKnife
