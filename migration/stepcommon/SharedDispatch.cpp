#include "SharedDispatch.h"

#include "StepHelpers.h"
#include "StepLog.h"

#include <HttpKit/HttpConnection.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/MigrationParameters.h>

namespace kv::migration::steps {

bool refuseServerBuilds() {
  Log(qz::CRITICAL) << "There are still some builds and projects left on the server. The "
                       "migration cannot be performed.";
  Log(qz::CRITICAL) << "To avoid data loss, we ask you to explicitly delete these projects, and "
                       "perform the migration only afterwards.";
  Log(qz::CRITICAL) << "If you wish to keep these projects, please export parcelas and import "
                       "the parcelas once the migration is done.";
  return false;
}

bool stampAssetDesign(const MigrationModuleInterface& step, const MigrationContext& context) {
  const MigrationParameters& parameters = context.getParameters();
  const Version target = step.getTargetVersion().getVersion("KV_ASSET_DB").withoutMaintenance();
  qz::http::HttpConnection connection(true);
  const qz::Url url = parameters.mCouchParameters.toDesignDocumentUrl(
      parameters.mProjectDbName + "_assets", "global", {});
  qz::qzVariant::qzVariantMapImpl document;
  if (!getJsonMap(connection, url, document)) return false;
  const Version stored("KV_ASSET_DB", getStringValue(document, "version", std::string()));
  if (step.getSourceVersions().containsExactlySameVersion(stored)) {
    document["version"] = qz::qzVariant(target.toSignedVersionString());
    if (!putJsonMap(connection, url, document, 201)) {
      Log(qz::CRITICAL) << "MigrationStep_2_2_to_2_3::setProjectDocumentVersionVersion fail to "
                           "put document _assets/global "
                        << connection.getLastErrorMsg();
      return false;
    }
    return true;
  }
  if (!step.getTargetVersion().containsExactlySameVersion(stored)) {
    Log(qz::CRITICAL) << "MigrationStep_2_2_to_2_3::migrateAssetDesignCouchDb Could not update "
                         "document _assets/global unexpected version";
    return false;
  }
  return true;
}

} // namespace kv::migration::steps
