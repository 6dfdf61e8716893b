#include "JsonFormVersionReaders.h"

#include "BuildFolderReader.h"
#include "DocumentPackRecords.h"
#include "StepHelpers.h"
#include "StoredDataDecoders.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/MigrationParameters.h>

#include <utility>

namespace kv::migration::steps {

namespace {

// The decompressor's buffer for the first bytes of a compressed visibility file.
constexpr std::uint64_t kVisibilityDecompressorMemory = 3145728;

} // namespace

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
                                BuildPropertiesForm::JsonDocument, current);
}

bool JsonFormVersionReaders::getParcelaDirectoryVersion(const MigrationContext& context,
                                                        VersionDescriptor& current) const {
  const MigrationParameters& parameters = context.getParameters();
  current.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  if (!readBuildDatabaseVersion(mStep, context, parameters.mPgParameters, false, current,
                                BuildPropertiesForm::JsonDocument))
    return false;
  qz::qzIoDeviceDelegable::DelegableType compression = 0;
  if (!readBuildCompressionType(context, parameters.mPgParameters, compression)) return false;
  // The database's version is the first candidate: it is reported whenever
  // the step accepts it, whatever the pack says.
  VersionMultiContainer project;
  project.addVersion(current.getVersion("KV_PROJECT_DB"));
  current.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  current.addOrReplaceVersion(Version("OF_VISIBLERS_FILE_VERSION", 0, 0));
  const BuildFolderVersions files = ReadBuildFolder(
      parameters.mDataFolder, false, [compression](const std::string& path, std::uint32_t& value) {
        return ReadDecompressedFirstValue(path, compression, kVisibilityDecompressorMemory, value);
      });
  addPreferredVersion(mStep, files.mVisibility, current);
  addPreferredVersion(mStep, files.mPacks, current);
  if (!DocumentPackRecords::ReadProjectVersion(parameters.mDataFolder + "/data.cdb", project,
                                               true))
    return false;
  addPreferredVersion(mStep, project, current);
  return true;
}

bool JsonFormVersionReaders::getAssetDesignVersion(const MigrationContext& context,
                                                   VersionDescriptor& current) const {
  return readAssetDesignVersion(context, current);
}

} // namespace kv::migration::steps
