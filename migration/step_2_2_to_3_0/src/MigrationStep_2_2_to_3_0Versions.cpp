// What the stored data of each data group holds, as the 2.2 to 3.0 step
// reads it: schema "Version" tables, projects in CouchDB or in their
// document store, build databases, the files of build and package folders.

#include "MigrationStep_2_2_to_3_0.h"

#include "DocumentPackRecords.h"
#include "StepHelpers.h"
#include "StoredDataDecoders.h"

#include <MigrationEngine/MigrationContext.h>

using kv::migration::MigrationContext;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;

bool MigrationStep_2_2_to_3_0::getProjectVersion(const MigrationContext& context,
                                                 VersionDescriptor& current,
                                                 bool isGeneration) const {
  return kv::migration::steps::readProjectVersion(*this, context, "MigrationStep_2_2_to_3_0",
                                                  isGeneration, current);
}

bool MigrationStep_2_2_to_3_0::getBuildCompressionType(
    const MigrationContext& context, const qz::pg::qzPostgreConnectionParameters& database,
    qz::qzIoDeviceDelegable::DelegableType& type) {
  return kv::migration::steps::readBuildCompressionType(
      context, database, type, kv::migration::steps::BuildPropertiesForm::KeyValueRows);
}

bool MigrationStep_2_2_to_3_0::getBuildVersion(const MigrationContext& context,
                                               VersionDescriptor& current) const {
  // The build migration brings the database and its dump to 3.0 and leaves
  // the folder's raw visibility files as they are (2.0 in a 2.2 build): read
  // as a version, they would keep a migrated build from ever being up to
  // date, and a folder without them would read 0.0, which no step accepts.
  return kv::migration::steps::readServerBuildVersion(
      *this, context, "MigrationStep_2_2_to_3_0",
      kv::migration::steps::BuildPropertiesForm::KeyValueRows,
      kv::migration::steps::ServerBuildVisibility::NotRead, current);
}

bool MigrationStep_2_2_to_3_0::getParcelaDirectoryVersion(const MigrationContext& context,
                                                          VersionDescriptor& current) const {
  return kv::migration::steps::readPackageFolderVersion(
      *this, context, kv::migration::steps::BuildPropertiesForm::KeyValueRows, current);
}

bool MigrationStep_2_2_to_3_0::getProjectVersionFromCouchDump(const std::string& pathUtf8,
                                                              VersionMultiContainer& candidates) {
  return kv::migration::steps::DocumentPackRecords::ReadProjectVersion(pathUtf8, candidates, true);
}
