#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofGeometryPoolManager.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace of {

/// Converts the container-stream ("qub") files of a pool into their web
/// form ("ofgeom.web": the meshes as "ofgeom" in a gzip stream) on worker
/// threads, newest job first, while the pool manager goes on fetching. A
/// worker writes "<web file>.tmp" in the pool; the manager's thread
/// registers the results (workers never touch the pool's list). The first
/// failed job stops the builder: queued jobs are dropped and no job is
/// accepted any more. Job bytes are copied only within the memory budget;
/// beyond it the worker reads the pool's "qub" file again.
///
/// addJob, waitForIdleAndTakeResults and the destructor are called by the
/// owner's thread. Temporary files of failed or discarded jobs are removed.
class LIVEGENCORE_EXPORT WebFileBuilder {
public:
  using tSourceModelFileDescriptor = ofGeometryPoolManager::tSourceModelFileDescriptor;
  /// (descriptor of the web file, its temporary file).
  using tResults = std::vector<std::pair<tSourceModelFileDescriptor, std::string>>;

  /// Starts WorkerCount(ideal thread count, requestedWorkers) workers.
  WebFileBuilder(std::uint64_t memoryBudget, int requestedWorkers, ofGeometryPoolManager& pool);
  /// Drops queued jobs, waits for the running ones, removes their files and
  /// joins the workers.
  ~WebFileBuilder();
  WebFileBuilder(const WebFileBuilder&) = delete;
  WebFileBuilder& operator=(const WebFileBuilder&) = delete;

  /// max(1, min(idealThreadCount - 1, requested)): a processor is left for
  /// the thread that fetches.
  static int WorkerCount(int idealThreadCount, int requested);
  int getWorkerCount() const { return int(mWorkers.size()); }

  /// Queues the conversion of the "qub" file of descriptor (bit 63 ignored);
  /// data (may be null) holds its bytes. False once the builder is stopped.
  bool addJob(tSourceModelFileDescriptor descriptor, const char* data, std::uint64_t length);
  /// Waits until no job is queued or running (polling every 15 ms), moves
  /// the results out; false when the builder is stopped.
  bool waitForIdleAndTakeResults(tResults& results);

private:
  struct Job;
  struct Tools;
  class Worker;
  friend class Worker;

  bool isIdleLocked() const;
  void waitForIdle();
  bool processJob(Job& job, Tools& tools) const;

  ofGeometryPoolManager& mPool;
  std::string mPoolFolder;
  mutable qz::qzMutex mMutex;
  qz::qzWaitCondition mCondition;
  std::deque<std::unique_ptr<Job>> mJobs;
  tResults mResults;
  std::vector<std::unique_ptr<Worker>> mWorkers;
  std::uint64_t mPendingBytes = 0;
  const std::uint64_t mMemoryBudget;
  bool mStopped = false;
};

} // namespace of
