#include "JsonFormVersionReaders.h"

#include "StepHelpers.h"
#include "StoredDataDecoders.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>

#include <utility>

namespace kv::migration::steps {

JsonFormVersionReaders::JsonFormVersionReaders(const MigrationModuleInterface& step,
                                               std::string stepName)
    : mStep(step), mStepName(std::move(stepName)) {}

bool JsonFormVersionReaders::getCurrentVersion(MigrationManager::DataGroup group,
                                               const MigrationContext& context,
                                               VersionDescriptor& current) const {
  current.clear();
  switch (group) {
  case MigrationManager::DG_Directory:
  case MigrationManager::DG_ProxyOrServer:
    return getServerDatabaseVersion(mStep, context, group, current);
  case MigrationManager::DG_GenerationProject:
    return getProjectVersion(context, current, true);
  case MigrationManager::DG_StaticProject:
    return getProjectVersion(context, current, false);
  case MigrationManager::DG_Build:
    return getBuildVersion(context, current);
  case MigrationManager::DG_AssetDesignCouchDb:
    return getAssetDesignVersion(context, current);
  case MigrationManager::DG_ParcelaDirectory:
    return getParcelaDirectoryVersion(context, current);
  default:
    return false;
  }
}

bool JsonFormVersionReaders::getProjectVersion(const MigrationContext& context,
                                               VersionDescriptor& current,
                                               bool isGeneration) const {
  return readProjectVersion(mStep, context, mStepName, isGeneration, current);
}

bool JsonFormVersionReaders::getBuildVersion(const MigrationContext& context,
                                             VersionDescriptor& current) const {
  return readServerBuildVersion(mStep, context, "MigrationStep_3_0_to_3_1",
                                BuildPropertiesForm::JsonDocument, ServerBuildVisibility::Read,
                                current);
}

bool JsonFormVersionReaders::getParcelaDirectoryVersion(const MigrationContext& context,
                                                        VersionDescriptor& current) const {
  return readPackageFolderVersion(mStep, context, BuildPropertiesForm::JsonDocument, current);
}

bool JsonFormVersionReaders::getAssetDesignVersion(const MigrationContext& context,
                                                   VersionDescriptor& current) const {
  return readAssetDesignVersion(context, current);
}

} // namespace kv::migration::steps
