#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <HttpKit/EsConnectionParameters.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <set>
#include <string>

namespace qz::pg {
class qzPostgreConnectionPool;
}
namespace qz::http {
class HttpConnectionPool;
}

namespace kv::conf {

/// Updates configuration caches in the background, one build at a time in
/// byte order of the ids queued with `requestConfUpdate`. The thread runs
/// from construction to destruction; the pools are borrowed and must outlive
/// it. `requestConfUpdate` and `removeRequest` may be called from any thread
/// and never wait for an update, except `removeRequest` for the build being
/// updated. Final: the thread starts in the constructor, so a derived
/// class would have `run` called before it is made.
class DAEMONRELAYCORE_EXPORT ConfCacheUpdaterThread final : public qz::qzThread {
public:
  ConfCacheUpdaterThread(const qz::pg::qzPostgreConnectionParameters& pgParameters,
                         qz::pg::qzPostgreConnectionPool& pgPool,
                         const qz::elasticsearch::ESConnectionParameters& esParameters,
                         qz::http::HttpConnectionPool& httpPool);
  /// Drops what is pending and joins the thread once the current update ends.
  ~ConfCacheUpdaterThread() override;
  ConfCacheUpdaterThread(const ConfCacheUpdaterThread&) = delete;
  ConfCacheUpdaterThread& operator=(const ConfCacheUpdaterThread&) = delete;

  /// Queues the build unless it is pending already; a build being updated
  /// is queued once more.
  void requestConfUpdate(const std::string& buildId);
  /// Returns once the build is neither pending nor being updated.
  void removeRequest(const std::string& buildId);

protected:
  void run() override;

private:
  qz::qzMutex mMutex;
  qz::qzWaitCondition mWaitCondition;
  std::set<std::string> mPending;
  std::string mCurrent;
  qz::pg::qzPostgreConnectionParameters mPgParameters;
  qz::pg::qzPostgreConnectionPool& mPgPool;
  qz::elasticsearch::ESConnectionParameters mEsParameters;
  qz::http::HttpConnectionPool& mHttpPool;
  bool mStop = false;
};

} // namespace kv::conf
