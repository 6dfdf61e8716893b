#include <qzClashComputationLib/ClashTesting.h>
#include <qzClashComputationLib/ConflictList.h>
#include <qzClashComputationLib/DataFetcher.h>
#include <qzClashComputationLib/SharedBVH.h>
#include <qzClashComputationLib/WorkerThread.h>

#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzThread.h>

#include <vector>

namespace clash {
namespace {

/// Geometry pairs taken from the queue at once (at most: a share of what is
/// queued is left to the other workers).
constexpr std::uint32_t kGeometryChunk = 16;

} // namespace

struct QZCLASHCOMPUTATIONLIB_NO_EXPORT WorkerThread::tInternal : qz::qzThread {
  tInternal(ConflictList& list, tGeometryQueue& queue) : conflicts(list), geometryQueue(queue) {}

  using tItem = std::pair<const qzGeometryData, const qzGeometryData>;

  void run() override {
    geometryQueue.consumeUntilEnd(kGeometryChunk, [this](std::vector<tItem*>& items) { testChunk(items); });
  }

  /// The pairs whose geometry no other worker is placing first, while the
  /// others finish; then the rest, waiting for their geometry if need be.
  void testChunk(std::vector<tItem*>& items) {
    std::size_t deferred = 0;
    for (tItem* item : items) {
      if (!cancelled() && (busy(item->first) || busy(item->second)))
        items[deferred++] = item;
      else
        test(item);
    }
    for (std::size_t i = 0; i < deferred; ++i) test(items[i]);
  }

  /// Deletes the item.
  void test(tItem* item) {
    const qzGeometryData a = item->first, b = item->second;
    delete item;
    if (!cancelled()) {
      // The fetcher leaves placing to the workers: the first one to meet a
      // geometry places it.
      if (place(a, true) && place(b, true)) {
        ConflictData conflict;
        if (ClashTesting::TestInstances(a, b, conflict.pointA, conflict.pointB, conflict.distance, clearance)) {
          conflict.instanceA = a.mId;
          conflict.instanceB = b.mId;
          conflicts.pushConflict(conflict);
        }
      } else if (fetcher != nullptr) {
        fetcher->reportPlacementFailure();
      }
    }
    // Tested or skipped, the pair no longer needs b's geometry.
    if (fetcher != nullptr) fetcher->decrementUserCount(b.mId);
  }

  bool cancelled() const { return notifier != nullptr && notifier->shouldCancel(); }

  /// Placed or failed: the answer is final.
  static bool place(const qzGeometryData& g, bool wait) {
    return g.mTriangleBVH == nullptr ||
           g.mTriangleBVH->place(g.mVertexBuffer, g.mIndexBuffer, wait) == SharedBVH::Placement::Placed;
  }

  /// Another worker is placing the geometry (if nobody is, this call places it).
  static bool busy(const qzGeometryData& g) {
    return g.mTriangleBVH != nullptr &&
           g.mTriangleBVH->place(g.mVertexBuffer, g.mIndexBuffer, false) == SharedBVH::Placement::Busy;
  }

  qz::qzProgressNotifierInterface* notifier = nullptr;
  DataFetcher* fetcher = nullptr;
  float clearance = 0.0f;
  std::uint32_t noNonSymmetricConflicts = 0;
  ConflictList& conflicts;
  tGeometryQueue& geometryQueue;
};

WorkerThread::WorkerThread(ConflictList& conflicts, tGeometryQueue& geometryQueue)
    : mInternal(std::make_unique<tInternal>(conflicts, geometryQueue)) {}

WorkerThread::~WorkerThread() = default;

void WorkerThread::setClearanceValue(float clearance) { mInternal->clearance = clearance; }
void WorkerThread::setDataFetcher(DataFetcher* fetcher) { mInternal->fetcher = fetcher; }
void WorkerThread::setProgressNotifier(qz::qzProgressNotifierInterface* notifier) { mInternal->notifier = notifier; }
void WorkerThread::start() { mInternal->startThread("clash_WorkerThread"); }
void WorkerThread::join() { mInternal->waitThread(qz::qzThread::kInfinite); }
std::uint32_t WorkerThread::getNoNonSymmetricConflicts() const { return mInternal->noNonSymmetricConflicts; }

} // namespace clash
