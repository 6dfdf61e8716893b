#pragma once

#include <PgRecordStore/PgRecordStoreExport.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace kv::proxy {

namespace impl {
class RiverClock;
}

/// The registry of rivers. A river copies, continuously and in change order,
/// the documents of one source document store (a database with the
/// "DocStore" schema) into one destination adapter. The registry owns a
/// fixed set of worker threads (1 to 32) that serve every river, one
/// connection pool ("DocStoreRiver") for connections to the sources, and one
/// lock with one wait condition that guard every river's state.
///
/// A river is named by its source's descriptor ("host:port/database"); user,
/// password and the other parameters take no part in it.
///
/// Every member may be called from any thread except a worker's (that is,
/// not from inside an adapter call); each holds the registry lock for its
/// whole run. The destructor stops the workers (a worker in a pass finishes
/// it first), then destroys the rivers and their adapters.
class PGRECORDSTORE_EXPORT DocStoreRiver {
public:
  class DstAdapter;
  struct DocStoreEntryHeader;
  struct DocStoreEntry;
  class RiverContext;
  class Worker;

  /// `nbWorkers` is clamped to 1..32, `batchSize` raised to at least 1.
  /// `verbose` adds the per-batch DEBUG lines.
  DocStoreRiver(int nbWorkers, int batchSize, bool verbose);
  ~DocStoreRiver();
  DocStoreRiver(const DocStoreRiver&) = delete;
  DocStoreRiver& operator=(const DocStoreRiver&) = delete;

  /// "host:port/database" of a source.
  static std::string ComputeRiverDescriptor(const qz::pg::qzPostgreConnectionParameters& src);

  /// Registers a river from `src` into `adapter` (which must hold one). The
  /// adapter is always taken: on return the caller's pointer is empty, and on
  /// false (a river with that descriptor exists) the adapter was destroyed.
  bool addRiver(const qz::pg::qzPostgreConnectionParameters& src, std::unique_ptr<DstAdapter>& adapter);
  bool isRiverRegistered(const qz::pg::qzPostgreConnectionParameters& src);
  /// The river's next pass starts it again from the destination's saved
  /// position; false when there is no such river.
  bool restartRiver(const qz::pg::qzPostgreConnectionParameters& src);
  /// Stops and removes the river; returns once no worker touches it any more.
  void removeRiver(const qz::pg::qzPostgreConnectionParameters& src);
  /// The river's adapter, owned by the registry and valid until the river is
  /// removed; null when there is no such river.
  DstAdapter* getDstAdapter(const qz::pg::qzPostgreConnectionParameters& src);

private:
  friend struct DocStoreRiverTestAccess;

  struct RiverRecord;
  using tRiverMap = std::map<std::string, RiverRecord>;

  std::int32_t mBatchSize;
  qz::pg::qzPostgreConnectionPool mConnectionPool;
  qz::qzMutex mMutex;
  qz::qzWaitCondition mWaitCondition;
  tRiverMap mRivers;
  std::list<tRiverMap::iterator> mRiverOrder;
  std::list<std::unique_ptr<Worker>> mWorkers;
  bool mStopRequested = false;
  bool mVerbose;
  // Where the river timers read the time; the steady clock unless a test drives it.
  const impl::RiverClock* mClock;
};

} // namespace kv::proxy
