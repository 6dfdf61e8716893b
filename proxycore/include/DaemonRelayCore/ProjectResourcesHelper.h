#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/EsConnectionParameters.h>

#include <vector>
#include <set>
#include <string>

namespace qz::http {
class HttpConnectionPool;
}
namespace qz::pg {
class qzPostgreConnectionPool;
}
namespace qz::couch {
class CouchToEsRiverManager;
}
namespace kv::proxy {
class DocStoreCleaner;
class DocStoreRiver;
class ProxyDb;
struct tProxyProjectDbInfo;
} // namespace kv::proxy

namespace kv::proxy::behavior {

/// Makes sure that projects have their four resources, records them in
/// "ProxyAdministration"."ProjectDbsInfo" and removes them: the document
/// store ("metadatastore"), its search index and river ("metadataindex"),
/// the CouchDB asset database ("assetdb") and its index ("assetindex").
///
/// Everything given is borrowed and must outlive the helper. The river is
/// needed by every check, the river manager wherever asset indexes are
/// handled; the cleaner and callback may be null. Both operations run and
/// block on the caller's thread; two helpers must not work on one project
/// at the same time.
class DAEMONRELAYCORE_EXPORT ProjectResourcesHelper {
public:
  ProjectResourcesHelper(ProxyDb& proxyDb, qz::http::HttpConnectionPool& httpPool,
                         qz::pg::qzPostgreConnectionPool& pgPool,
                         const qz::couch::CouchConnectionParameters& couch,
                         const qz::elasticsearch::ESConnectionParameters& es, DocStoreRiver* river,
                         DocStoreCleaner* cleaner, qz::couch::CouchToEsRiverManager* riverManager,
                         DocStoreRiverEsAdapter::tDocumentCallback callback, void* userData);

  /// True when every project was handled without a failure. `refresh`
  /// checks also what is registered as available; `skipAssets` leaves the
  /// asset database and index alone; `assetDbOnly` handles the asset
  /// database alone; `verbose` goes to every new river adapter.
  bool checkOrCreateProjectResources(const std::set<std::string>& projectIds, bool refresh,
                                     bool skipAssets, bool assetDbOnly, bool verbose);
  bool checkOrCreateProjectResources(const std::string& projectId, bool refresh, bool skipAssets,
                                     bool assetDbOnly, bool verbose);
  /// Removes the registered resources (index and river before the store) and
  /// their rows; a resource that cannot be removed keeps its row for a later
  /// call and leaves the result as it is.
  bool removeProjectResources(const std::set<std::string>& projectIds, bool keepAssetDb);
  bool removeProjectResources(const std::string& projectId, bool keepAssetDb);

private:
  /// The registration rows, sorted by project id then type, so that a row
  /// and a project's rows are found by binary search.
  using tRows = std::vector<tProxyProjectDbInfo>;

  DAEMONRELAYCORE_NO_EXPORT bool readRows(tRows& rows);

  /// Finds the row or registers it unavailable; false when it cannot be
  /// registered. `needsCheck` when the row is (or was made) unavailable.
  DAEMONRELAYCORE_NO_EXPORT bool registerOrFind(const tRows& rows, const std::string& projectId,
                                                const char* dbType, bool& needsCheck);
  DAEMONRELAYCORE_NO_EXPORT qz::pg::qzPostgreConnectionParameters
  storeParameters(const std::string& projectId) const;
  DAEMONRELAYCORE_NO_EXPORT bool checkStore(const tRows& rows, const std::string& projectId, bool refresh);
  DAEMONRELAYCORE_NO_EXPORT bool checkMetadataIndex(const tRows& rows, const std::string& projectId,
                                                    bool refresh, bool verbose);
  DAEMONRELAYCORE_NO_EXPORT bool checkAssetDb(const tRows& rows, const std::string& projectId,
                                              bool refresh);
  DAEMONRELAYCORE_NO_EXPORT bool checkAssetIndex(const tRows& rows, const std::string& projectId,
                                                 bool refresh);
  DAEMONRELAYCORE_NO_EXPORT bool removeResource(const tProxyProjectDbInfo& row);

  ProxyDb& mProxyDb;
  qz::http::HttpConnectionPool& mHttpPool;
  qz::pg::qzPostgreConnectionPool& mPgPool;
  const qz::couch::CouchConnectionParameters mCouch;
  const qz::elasticsearch::ESConnectionParameters mEs;
  DocStoreRiver* mRiver;
  DocStoreCleaner* mCleaner;
  qz::couch::CouchToEsRiverManager* mRiverManager;
  DocStoreRiverEsAdapter::tDocumentCallback mCallback;
  void* mUserData;
};

} // namespace kv::proxy::behavior
