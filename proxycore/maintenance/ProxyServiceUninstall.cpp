/*
 * Removes the data of a proxy service: the databases of its builds, the Elasticsearch, CouchDB and
 * PostgreSQL data of the projects they belong to, the working folder and the service database. The
 * build list comes from the service database, so that is read first and dropped last. A failed
 * step is logged and makes the result false, but the later steps still run.
 */
#include <DaemonRelayCore/MaintenanceBehaviors.h>

#include "DaemonRelayCoreLog.h"

#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>
#include <DaemonRelayCore/MetadataSwissKnifeCdb.h>

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/CouchToEsRiver.h>
#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzSystem/qzDirUtils.h>

#include <set>
#include <vector>

namespace kv::proxy::behavior {
namespace {

bool DropDatabase(const qz::pg::qzPostgreConnectionParameters& server, const std::string& name) {
  qz::pg::qzPostgreConnectionParameters parameters(server);
  parameters.mDbName = name;
  return qz::pg::qzPostgreConnection::DropPgDb(parameters, nullptr);
}

} // namespace

bool UninstallProxyServiceData(const qz::pg::qzPostgreConnectionParameters& pg,
                               const qz::couch::CouchConnectionParameters& couch,
                               const qz::elasticsearch::ESConnectionParameters& es, const std::string& workingFolder) {
  bool result = true;
  kv::deployment::MetadataSwissKnifeCdb couchKnife(nullptr, couch);
  qz::http::HttpConnection esConnection(true);

  std::vector<ProxyDb::BuildStatusContainer> builds;
  {
    // The block ends the life of `database` before the service database is dropped below, as
    // PostgreSQL refuses the drop while other sessions are connected.
    ProxyDb database(pg, ProxyDb::AllProxies());
    if (!database.openProxyConnection()) {
      impl::Warning() << "UninstallProxyServiceData could not open service db";
      result = false;
    } else if (!database.getBuildStatus(builds, false, std::string(), BS_Unknown, std::string())) {
      impl::Warning() << "UninstallProxyServiceData fail to get list of builds";
      // A partly filled list is not acted on. Both loops then do nothing, while the folder and the
      // service database are still removed.
      builds.clear();
      result = false;
    }
  }

  std::set<std::string> projects;
  for (const ProxyDb::BuildStatusContainer& build : builds) {
    // The set gives each project one round: builds b1 and b2 of P and b3 of Q make three build
    // drops but two project rounds.
    projects.insert(build.mProjectId);
    if (!DropDatabase(pg, build.mBuildId)) {
      impl::Warning() << "Fail to drop pg db of build " << build.mBuildId;
      result = false;
    }
  }

  for (const std::string& projectId : projects) {
    // The project id names the master alias of the two slots, through which
    // the server refuses a deletion: the slots go first, then whatever
    // index carries the bare name.
    const bool slotsRemoved = DocStoreRiverEsAdapter::RemoveEsMetadataIndex(projectId, esConnection, es);
    // Stored in its own variable so that this deletion runs even if the slots failed; inside the
    // || it would be skipped.
    const bool indexRemoved = qz::couch::CouchToEsRiverManager::DeleteIndex(projectId, esConnection, es, 5000);
    if (!slotsRemoved || !indexRemoved) {
      impl::Warning() << "Fail to remove ES index of project " << projectId;
      result = false;
    }
    if (!couchKnife.deleteCouchDb(projectId)) {
      impl::Warning() << "Fail to remove Couch db of project " << projectId;
      result = false;
    }
    if (!DropDatabase(pg, projectId)) {
      impl::Warning() << "Fail to remove Pg db of project " << projectId;
      result = false;
    }
  }

  if (!qz::qzDirUtils::ClearFolderUtf8(workingFolder, false)) {
    impl::Warning() << "Fail to remove working folder " << workingFolder;
    result = false;
  }
  if (!DropDatabase(pg, "LumerisProxy")) {
    impl::Warning() << "Fail to remove LumerisProxy db";
    result = false;
  }
  return result;
}

} // namespace kv::proxy::behavior
