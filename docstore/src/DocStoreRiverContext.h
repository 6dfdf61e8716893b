#pragma once

#include "DocStoreRiverClock.h"

#include <PgRecordStore/DocStoreRiver.h>
#include <PgRecordStore/DocStoreRiverDstAdapter.h>

#include <qzPgDatabase/qzPostgreConnection.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace kv::proxy {

/// The state of one river. Every field is guarded by the registry lock,
/// except: mEndOfDataPending and mCleanupRequested belong to the worker that
/// holds phase 1; mNotified and mCleanupRequested are also set by the
/// notification handler on that worker's thread; mRemoved is read by adapters
/// and queries without the lock. Those last are atomics.
class PGRECORDSTORE_NO_EXPORT DocStoreRiver::RiverContext {
public:
  /// Phase bits of mRunningPhases.
  enum Phase : std::uint32_t { kFetch = 1, kFilter = 2, kContents = 4, kProcess = 8, kUpload = 16 };

  RiverContext(const qz::pg::qzPostgreConnectionParameters& src, const impl::RiverClock& clock);
  /// Unregisters the notification handler; then the timers, the adapter, the
  /// parameters and last the connection go, in that order.
  ~RiverContext();
  RiverContext(const RiverContext&) = delete;
  RiverContext& operator=(const RiverContext&) = delete;

  /// The "DocStore" channel handler (user data: the context).
  static void OnNotify(const std::string& channel, const std::string& payload, void* self);
  /// The removal flag as adapters receive it.
  const bool& stopFlag() const { return *reinterpret_cast<const bool*>(&mRemoved); }
  const char* displayName() const { return mAdapter->getDebugDisplayName(); }

  qz::pg::qzPostgreConnection mConnection;
  qz::pg::qzPostgreConnectionParameters mSrcParameters;
  std::unique_ptr<DstAdapter> mAdapter;
  impl::RiverTimer mLastFetchTimer;
  impl::RiverTimer mRetryTimer;
  std::uint32_t mRunningPhases = 0;
  std::atomic<bool> mNotified{true};
  std::atomic<bool> mCleanupRequested{false};
  bool mEndOfDataPending = true;
  bool mRestartRequested = true;
  std::atomic<bool> mRemoved{false};
  std::int64_t mNextSeq = 0;
  bool mNeedProcess = false;
  /// The first sequence of the earliest batch that failed since the last
  /// start. Batches from there on are abandoned at their next phase: were a
  /// later one uploaded, the destination would record its position past the
  /// documents of the failed batch and never receive them.
  std::int64_t mAbandonFromSeq = kNoFailedBatch;
  static constexpr std::int64_t kNoFailedBatch = INT64_MAX;

  // Adapters read the removal flag through a plain reference (with
  // isStopRequested's atomic load); that only works while the atomic is a
  // bare bool.
  static_assert(sizeof(std::atomic<bool>) == sizeof(bool) && std::atomic<bool>::is_always_lock_free);
};

/// A registered river: its context and its place in the scheduling order.
struct DocStoreRiver::RiverRecord {
  std::shared_ptr<RiverContext> mContext;
  std::list<tRiverMap::iterator>::iterator mOrder;
};

} // namespace kv::proxy
