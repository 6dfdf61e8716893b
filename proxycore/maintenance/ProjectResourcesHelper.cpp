/*
 * Creates, checks and removes the external resources of a project: a PostgreSQL metadata store, an
 * Elasticsearch metadata index fed from it by a river, a CouchDB asset database and an index over
 * that. The proxy database holds a row for a project and resource kind, with an availability flag
 * that lets a later check be skipped. A batch call reads the rows once, sorts them and works from
 * this snapshot. Creation goes from a store to its index, while removal walks the rows registered
 * for the project.
 */
#include <DaemonRelayCore/ProjectResourcesHelper.h>

#include "DaemonRelayCoreLog.h"

#include <DaemonRelayCore/DocStoreCleaner.h>
#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/MetadataSwissKnifeCdb.h>
#include <DaemonRelayCore/ProxyDb.h>
#include <DaemonRelayCore/ServersSwissKnife.h>

#include <HttpKit/CouchToEsRiver.h>
#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpHelpers.h>
#include <PgRecordStore/DocStoreRiver.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <algorithm>
#include <iterator>
#include <list>

namespace kv::proxy::behavior {
namespace {

using impl::Critical;
using impl::Debug;
namespace knife = kv::deployment::MetadataSwissKnife;

// These strings are saved as mDbType in the proxy database and compared on later reads, so
// changing one would leave existing rows unrecognized.
constexpr const char* kStore = "metadatastore";
constexpr const char* kMetadataIndex = "metadataindex";
constexpr const char* kAssetDb = "assetdb";
constexpr const char* kAssetIndex = "assetindex";

/// Orders rows by project id alone, against a row or a bare id.
struct ProjectOrder {
  // equal_range compares with the row on either side, hence the two overloads. The order fits the
  // sorted snapshot only as long as the row's own operator< compares project ids first.
  bool operator()(const tProxyProjectDbInfo& row, const std::string& id) const { return row.mProjectId < id; }
  bool operator()(const std::string& id, const tProxyProjectDbInfo& row) const { return id < row.mProjectId; }
};

} // namespace

// The river, cleaner and manager pointers may be null. Without a river the create call fails at
// once, without a manager an asset index can be neither created nor removed, and without a cleaner
// the removal of a store just skips the cancellation.
ProjectResourcesHelper::ProjectResourcesHelper(
    ProxyDb& proxyDb, qz::http::HttpConnectionPool& httpPool, qz::pg::qzPostgreConnectionPool& pgPool,
    const qz::couch::CouchConnectionParameters& couch, const qz::elasticsearch::ESConnectionParameters& es,
    DocStoreRiver* river, DocStoreCleaner* cleaner, qz::couch::CouchToEsRiverManager* riverManager,
    DocStoreRiverEsAdapter::tDocumentCallback callback, void* userData)
    : mProxyDb(proxyDb), mHttpPool(httpPool), mPgPool(pgPool), mCouch(couch), mEs(es), mRiver(river),
      mCleaner(cleaner), mRiverManager(riverManager), mCallback(callback), mUserData(userData) {}

// On failure `rows` is left as it was. The sort is a precondition for the binary searches in
// registerOrFind and removeProjectResources.
bool ProjectResourcesHelper::readRows(tRows& rows) {
  std::list<tProxyProjectDbInfo> list;
  if (!mProxyDb.getProxyProjectDbInfoList(list)) return false;
  rows.assign(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  std::sort(rows.begin(), rows.end());
  return true;
}

// Registers a new pair as unavailable before its resource is created, so an interruption in
// between leaves a row that a later check retries and a removal can find. `needsCheck` becomes
// false only for a row already marked available; a new row or an unavailable one sets it to true.
// The snapshot does not gain the new row.
bool ProjectResourcesHelper::registerOrFind(const tRows& rows, const std::string& projectId,
                                            const char* dbType, bool& needsCheck) {
  tProxyProjectDbInfo wanted;
  wanted.mProjectId = projectId;
  wanted.mDbType = dbType;
  const auto it = std::lower_bound(rows.begin(), rows.end(), wanted);
  // lower_bound gives the first row not below `wanted`, which may belong to another pair, so
  // equality is tested as well.
  if (it != rows.end() && *it == wanted) {
    needsCheck = !it->mIsDbAvailable;
    return true;
  }
  needsCheck = true;
  if (mProxyDb.registerProjectDbInfo(projectId, dbType, false)) return true;
  Critical() << "Fail to register " << dbType << " " << projectId;
  return false;
}

// Takes the proxy database's connection settings and replaces only the database name. Rivers are
// added, looked up and removed by these parameters, so they must be built the same way each time.
qz::pg::qzPostgreConnectionParameters ProjectResourcesHelper::storeParameters(const std::string& projectId) const {
  qz::pg::qzPostgreConnectionParameters parameters = mProxyDb.getConnectionParameters();
  parameters.mDbName = knife::ComputeProjectMetadataStoreDbName(projectId);
  return parameters;
}

// A connection attempt tells three cases apart. A valid connection means the store exists. An
// unreachable server marks the row unavailable but returns true, so the caller goes on to the
// index. A server that answers without giving a connection is taken to lack the database, which is
// then created.
bool ProjectResourcesHelper::checkStore(const tRows& rows, const std::string& projectId, bool refresh) {
  bool needsCheck = false;
  if (!registerOrFind(rows, projectId, kStore, needsCheck)) return false;
  if (!needsCheck && !refresh) return true;
  const qz::pg::qzPostgreConnectionParameters parameters = storeParameters(projectId);
  bool reachable = true;
  {
    // The inner scope releases the locker before the creation below, which works with the same
    // pool.
    qz::pg::qzPostgreConnectionLocker locker(mPgPool, parameters,
                                             qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (locker.isConnectionValid()) {
      if (refresh) mProxyDb.updateProjectDbInfo(projectId, kStore, true);
      return true;
    }
    reachable = locker.isServerReachable();
  }
  if (!reachable) {
    mProxyDb.updateProjectDbInfo(projectId, kStore, false);
    return true;
  }
  kv::deployment::ServersSwissKnife servers(&mPgPool);
  if (servers.createProjectDocStoreDb(parameters)) {
    mProxyDb.updateProjectDbInfo(projectId, kStore, true);
    return true;
  }
  mProxyDb.updateProjectDbInfo(projectId, kStore, false);
  Critical() << "Fail to create " << kStore << " " << projectId;
  return false;
}

// Sends no create request for the index itself: it makes sure a river with an Elasticsearch
// adapter is registered for the store, then asks whether the index answers. The answer only sets
// the flag and the result is true either way, so an index that isn't there yet is looked at again
// on the next call.
bool ProjectResourcesHelper::checkMetadataIndex(const tRows& rows, const std::string& projectId,
                                                bool refresh, bool verbose) {
  bool needsCheck = false;
  if (!registerOrFind(rows, projectId, kMetadataIndex, needsCheck)) return false;
  if (!needsCheck && !refresh) return true;
  const qz::pg::qzPostgreConnectionParameters parameters = storeParameters(projectId);
  if (!mRiver->isRiverRegistered(parameters)) {
    // Called before the river is added, so this notice comes ahead of any that the adapter may
    // send through the same callback.
    if (mCallback) mCallback(projectId, std::string(), DT_Conf, mUserData);
    std::unique_ptr<DocStoreRiver::DstAdapter> adapter = std::make_unique<DocStoreRiverEsAdapter>(
        mEs, projectId, mHttpPool, mPgPool, parameters, mCallback, mUserData, verbose);
    mRiver->addRiver(parameters, adapter);
  }
  qz::http::HttpConnectionLocker connection(&mHttpPool, mEs);
  const bool found = qz::http::HttpHelpers::HttpGet(*static_cast<qz::http::HttpConnection*>(connection), mEs.toUrl(projectId, {}));
  mProxyDb.updateProjectDbInfo(projectId, kMetadataIndex, found);
  return true;
}

// Has no separate case for an unreachable server, unlike checkStore: whenever the existence test
// says no, a creation is tried, and its failure marks the row unavailable and returns false.
bool ProjectResourcesHelper::checkAssetDb(const tRows& rows, const std::string& projectId, bool refresh) {
  qz::http::HttpConnectionLocker connection(&mHttpPool, mCouch);
  kv::deployment::MetadataSwissKnifeCdb couch(connection, mCouch);
  const std::string name = knife::ComputeAssetDbName(projectId);
  bool needsCheck = false;
  if (!registerOrFind(rows, projectId, kAssetDb, needsCheck)) return false;
  if (!needsCheck && !refresh) return true;
  if (couch.isCouchDbExists(name)) {
    if (refresh) mProxyDb.updateProjectDbInfo(projectId, kAssetDb, true);
    return true;
  }
  if (couch.createAssetDb(name, projectId)) {
    mProxyDb.updateProjectDbInfo(projectId, kAssetDb, true);
    return true;
  }
  mProxyDb.updateProjectDbInfo(projectId, kAssetDb, false);
  Critical() << "Fail to create assetdb " << name;
  return false;
}

bool ProjectResourcesHelper::checkAssetIndex(const tRows& rows, const std::string& projectId,
                                             bool refresh) {
  // The index carries the same name as the asset database it covers.
  const std::string name = knife::ComputeAssetDbName(projectId);
  bool needsCheck = false;
  if (!registerOrFind(rows, projectId, kAssetIndex, needsCheck)) return false;
  if (!needsCheck && !refresh) return true;
  if (!mRiverManager) {
    // Callers that handle asset resources give a manager; without one the
    // index can be neither looked up nor made.
    Critical() << "checkOrCreateProjectResources internal error";
    mProxyDb.updateProjectDbInfo(projectId, kAssetIndex, false);
    return false;
  }
  if (mRiverManager->getIndexInfo(name, nullptr, nullptr, nullptr)) {
    if (refresh) mProxyDb.updateProjectDbInfo(projectId, kAssetIndex, true);
    return true;
  }
  qz::couch::CouchToEsRiverManager::IndexDefinition definition;
  if (!knife::ComputeMappingInfo(knife::AssetIndex, name, definition)) {
    Critical() << "Fail to compute index mapping " << name;
    mProxyDb.updateProjectDbInfo(projectId, kAssetIndex, false);
    return false;
  }
  mRiverManager->addIndex(definition);
  // The row is marked available as soon as the definition has been handed over; nothing here waits
  // for the index to fill.
  mProxyDb.updateProjectDbInfo(projectId, kAssetIndex, true);
  return true;
}

// Goes through all ids even after a failure, and returns true only if each one succeeded.
// `refresh` also rechecks resources already marked available. `assetDbOnly` leaves out the store
// and both indexes, `skipAssets` leaves out the asset database and its index; with both set, a
// non-empty id passes without any check.
bool ProjectResourcesHelper::checkOrCreateProjectResources(const std::set<std::string>& projectIds,
                                                           bool refresh, bool skipAssets,
                                                           bool assetDbOnly, bool verbose) {
  tRows rows;
  if (!readRows(rows)) {
    Critical() << "Fail to retrieve list of registered couchdbs";
    return false;
  }
  if (!mRiver) {
    Critical() << "checkOrCreateProjectResources internal error";
    return false;
  }
  bool result = true;
  for (const std::string& projectId : projectIds) {
    if (projectId.empty()) {
      result = false;
      continue;
    }
    // The && chain stops at the first failure: no metadata index without its store, and no asset
    // step after a failed metadata step.
    bool done = assetDbOnly ||
                (checkStore(rows, projectId, refresh) && checkMetadataIndex(rows, projectId, refresh, verbose));
    if (done && !skipAssets)
      done = checkAssetDb(rows, projectId, refresh) && (assetDbOnly || checkAssetIndex(rows, projectId, refresh));
    result = result && done;
  }
  return result;
}

bool ProjectResourcesHelper::checkOrCreateProjectResources(const std::string& projectId, bool refresh,
                                                           bool skipAssets, bool assetDbOnly,
                                                           bool verbose) {
  return checkOrCreateProjectResources(std::set<std::string>{projectId}, refresh, skipAssets,
                                       assetDbOnly, verbose);
}

// Deletes the resource behind one row and leaves the row to the caller. Three kinds are tested by
// name and whatever remains is treated as the metadata index, so the caller must filter out
// unknown kinds beforehand.
bool ProjectResourcesHelper::removeResource(const tProxyProjectDbInfo& row) {
  const std::string& projectId = row.mProjectId;
  if (row.mDbType == kAssetDb) {
    const std::string name = knife::ComputeAssetDbName(projectId);
    qz::http::HttpConnectionLocker connection(&mHttpPool, mCouch);
    kv::deployment::MetadataSwissKnifeCdb couch(connection, mCouch);
    if (!couch.deleteCouchDb(name)) {
      Critical() << "Fail to delete couch db " << name;
      return false;
    }
    Debug("cleanup") << "Remove asset db '" << name << "'";
    return true;
  }
  if (row.mDbType == kAssetIndex) {
    const std::string name = knife::ComputeAssetDbName(projectId);
    if (!mRiverManager || !mRiverManager->removeIndex(name, true)) {
      Critical() << "Fail to delete index " << name;
      return false;
    }
    Debug("cleanup") << "Remove asset index '" << name << "'";
    return true;
  }
  const qz::pg::qzPostgreConnectionParameters parameters = storeParameters(projectId);
  if (row.mDbType == kStore) {
    // The river and the cleanup both work on this database, so they are ended ahead of the drop;
    // PostgreSQL refuses to drop a database that other sessions still use.
    if (mRiver) mRiver->removeRiver(parameters);
    if (mCleaner) mCleaner->cancelDocStoreCleanup(projectId, nullptr);
    if (!qz::pg::qzPostgreConnection::DropPgDb(parameters, &mPgPool)) {
      Critical() << "Fail to remove docstore " << parameters.mDbName;
      return false;
    }
    Debug("cleanup") << "Remove metadata docstore '" << parameters.mDbName << "'";
    return true;
  }
  // The store branch removes the river too, since either row may exist alone or come first. Here
  // it must stop feeding the index before the index is deleted.
  if (mRiver) mRiver->removeRiver(parameters);
  qz::http::HttpConnectionLocker connection(&mHttpPool, mEs);
  if (!DocStoreRiverEsAdapter::RemoveEsMetadataIndex(projectId, *static_cast<qz::http::HttpConnection*>(connection), mEs)) return false;
  Debug("cleanup") << "Remove metadata index '" << projectId << "'";
  return true;
}

// A row is unregistered only after its resource has been removed. If the removal fails the row
// stays, and a later call finds it again.
bool ProjectResourcesHelper::removeProjectResources(const std::set<std::string>& projectIds,
                                                    bool keepAssetDb) {
  tRows rows;
  if (!readRows(rows)) return false;
  bool result = true;
  for (const std::string& projectId : projectIds) {
    if (projectId.empty()) {
      result = false;
      continue;
    }
    // With sorted rows for A/assetdb, A/metadatastore and B/assetdb, the id A yields the first
    // two. The range points into the snapshot, so unregistering rows in the database doesn't
    // disturb the loop.
    const auto [first, last] = std::equal_range(
        rows.begin(), rows.end(), projectId, ProjectOrder());
    for (auto it = first; it != last; ++it) {
      const tProxyProjectDbInfo& row = *it;
      // `keepAssetDb` spares the asset database and its row, but the index over it still goes.
      // Rows of an unknown kind are left alone.
      const bool known = row.mDbType == kAssetIndex || row.mDbType == kStore || row.mDbType == kMetadataIndex ||
                         (row.mDbType == kAssetDb && !keepAssetDb);
      if (!known || !removeResource(row)) continue;
      if (!mProxyDb.unregisterProjectDbInfo(projectId, row.mDbType)) {
        Critical() << "Fail to un register db " << projectId;
        result = false;
      }
    }
  }
  return result;
}

bool ProjectResourcesHelper::removeProjectResources(const std::string& projectId, bool keepAssetDb) {
  return removeProjectResources(std::set<std::string>{projectId}, keepAssetDb);
}

} // namespace kv::proxy::behavior
