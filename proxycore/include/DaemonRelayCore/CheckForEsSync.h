#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <HttpKit/EsConnectionParameters.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qz::http {
class HttpConnection;
class HttpConnectionPool;
} // namespace qz::http
namespace qz::pg {
class qzPostgreConnectionPool;
}

namespace kv::proxy {

/// Tells, one poll at a time, whether a project's search index has caught up
/// with one build: every document that the build lists must be indexed with
/// its type and at least its version, and the index's information document
/// must show the river at the sequence the mapping records. Progress (how
/// far each table was checked, the index's creation descriptor, the awaited
/// sequence, the time since the last progress) is kept between polls.
///
/// One thread polls an object; each poll borrows one PostgreSQL and one HTTP
/// connection from the caller's pools and gives them back before answering.
class DAEMONRELAYCORE_EXPORT CheckForEsSync {
public:
  enum Res : std::int32_t { Synchronized = 1, Waiting = 2, Failed = 3, WaitedTooLong = 4 };
  /// Milliseconds on a monotonic base; the steady clock unless given.
  using tClock = std::function<std::int64_t()>;

  CheckForEsSync();
  explicit CheckForEsSync(tClock clock);

  Res checkForSync(const std::string& buildDbName, const std::string& indexName,
                   qz::pg::qzPostgreConnectionPool& pgPool, qz::http::HttpConnectionPool& httpPool,
                   const qz::pg::qzPostgreConnectionParameters& pgParams,
                   const qz::elasticsearch::ESConnectionParameters& esParams, std::uint32_t maxWaitMs);
  std::string getLastWaitReasonOrError() const { return mLastWaitReasonOrError; }
  /// The document the last poll waited for; empty when none.
  const std::string& getLastWaitedDocName() const { return mLastWaitedDocName; }
  void reset();

  struct MetadataTableCheck {
    std::string mQuery;
    std::string mLastKey;
    bool mDone = false;
  };

private:
  struct Poll;
  DAEMONRELAYCORE_NO_EXPORT Res phaseA(Poll& poll);
  DAEMONRELAYCORE_NO_EXPORT Res phaseB(Poll& poll);
  DAEMONRELAYCORE_NO_EXPORT Res phaseC(Poll& poll);
  DAEMONRELAYCORE_NO_EXPORT Res wait(Poll& poll, const std::string& reason);
  /// Reads the sequence of the index being filled into `sequence` (`read`
  /// true) when it answers. False when the poll must answer `answer` now.
  DAEMONRELAYCORE_NO_EXPORT bool readIndexingSequence(Poll& poll, bool& read, std::int64_t& sequence,
                                                      Res& answer);
  DAEMONRELAYCORE_NO_EXPORT Res fail(const std::string& reason, bool logged);
  DAEMONRELAYCORE_NO_EXPORT std::string getDebugIndexInfoString(qz::http::HttpConnection& connection,
                                                                const qz::elasticsearch::ESConnectionParameters& es,
                                                                const std::string& index);
  DAEMONRELAYCORE_NO_EXPORT void restartTimer() { mTimerStart = mClock(); }
  DAEMONRELAYCORE_NO_EXPORT std::int64_t elapsedMs() const { return mClock() - mTimerStart; }

  tClock mClock;
  std::int64_t mTimerStart = 0;
  bool mTimerStarted = false;
  std::vector<MetadataTableCheck> mTableChecks;
  std::string mCreationDescriptor;
  std::string mLastWaitReasonOrError;
  std::string mLastWaitedDocName;
  std::int64_t mLastSyncSeq = -1;
};

} // namespace kv::proxy
