/*
 * Converts mesh containers to gzip-compressed "ofgeom" files on background threads. addJob()
 * queues a job, a Worker takes it and runs processJob(), which writes a temporary file next to the
 * final place, and waitForIdleAndTakeResults() hands the list of these files to the caller. Queue,
 * results, byte count and the workers' flags are shared and guarded by mMutex, while the
 * conversion itself runs outside it. One failed job empties the queue and makes addJob() refuse
 * further work.
 */
#include <LiveGenCore/WebFileBuilder.h>

#include <LiveGenCore/GeometryFormatDriver.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzThread.h>

#include <algorithm>
#include <fstream>

namespace of {

namespace {

constexpr qz::qzIoDeviceDelegable::DelegableType kGzipType = 261;
constexpr int kGzipLevel = 7;
constexpr std::uint64_t kCompressorBuffer = 0x300000;
constexpr std::uint32_t kIdlePollMs = 15;

void critical(const std::string& text) { qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << text; }

} // namespace

struct WebFileBuilder::Job {
  tSourceModelFileDescriptor mDescriptor = 0;
  std::vector<char> mData;
  // When false, the job carries no copy of the input and processJob() reads it from the pool
  // folder.
  bool mHasData = false;
  bool mSucceeded = false;
  std::string mTemporaryPath;
};

/// What one worker converts with; made once per worker, never shared.
struct WebFileBuilder::Tools {
  // Can come back null; processJob() tests for that and fails the job.
  std::unique_ptr<qz::qzIoDeviceCompressorInterface> mCompressor =
      qz::qzIoDeviceCompressFactory::CreateCompressor(kGzipType, kGzipLevel, kCompressorBuffer);
  UniversalQebDriver mDecoder{UniversalQebDriver::DeCompressors};
  GeometryFormatDriver mWriter;
};

class WebFileBuilder::Worker : public qz::qzThread {
public:
  explicit Worker(WebFileBuilder& builder) : mBuilder(builder) {}
  ~Worker() override = default;

  bool mStop = false; // guarded by the builder's mutex
  bool mBusy = false; // guarded by the builder's mutex

protected:
  void run() override;

private:
  WebFileBuilder& mBuilder;
};

// A finished job is reported at the top of the next round, under the same lock that takes the next
// job. Its result and the cleared busy flag thus become visible together, and a waiter cannot see
// an idle builder whose last result is missing.
void WebFileBuilder::Worker::run() {
  auto tools = std::make_unique<Tools>();
  std::unique_ptr<Job> done;
  for (;;) {
    std::unique_ptr<Job> job;
    bool stop = false;
    {
      qz::qzMutexLocker lock(mBuilder.mMutex);
      if (done) {
        if (done->mSucceeded) {
          mBuilder.mResults.emplace_back(done->mDescriptor, done->mTemporaryPath);
        } else {
          // The results gathered so far stay in place; just the jobs not yet started are dropped.
          mBuilder.mStopped = true;
          mBuilder.mJobs.clear();
          mBuilder.mPendingBytes = 0;
        }
        done.reset();
        mBusy = false;
      }
      if (!mStop) {
        // No loop is needed around the wait: the conditions are tested again below, and a wake-up
        // without work just leads to another round.
        if (mBuilder.mJobs.empty()) mBuilder.mCondition.wait(&mBuilder.mMutex);
        if (!mStop && !mBuilder.mJobs.empty()) {
          // Taken from the back, so the newest job runs first and results do not follow the order
          // of addJob().
          job = std::move(mBuilder.mJobs.back());
          mBuilder.mJobs.pop_back();
          // The count is unsigned and may already have been set to 0 elsewhere, so the subtraction
          // is capped to keep it from wrapping.
          mBuilder.mPendingBytes -= std::min<std::uint64_t>(mBuilder.mPendingBytes, job->mData.size());
          mBusy = true;
        }
      }
      stop = mStop;
      if (stop) mBusy = false;
    }
    if (stop) return;
    if (job) {
      job->mSucceeded = mBuilder.processJob(*job, *tools);
      done = std::move(job);
    }
  }
}

int WebFileBuilder::WorkerCount(int idealThreadCount, int requested) {
  // Leaves one hardware thread free for the rest of the program: with 8 ideal threads and 16
  // requested there are 7 workers. On a single core, or for a request of 0, one worker remains.
  return std::max(1, std::min(idealThreadCount - 1, requested));
}

WebFileBuilder::WebFileBuilder(std::uint64_t memoryBudget, int requestedWorkers, ofGeometryPoolManager& pool)
    : mPool(pool), mPoolFolder(pool.getFolder()), mMemoryBudget(memoryBudget) {
  const int count = WorkerCount(qz::qzSystemUtils::GetIdealThreadCount(), requestedWorkers);
  for (int i = 0; i < count; ++i) {
    mWorkers.push_back(std::make_unique<Worker>(*this));
    mWorkers.back()->startThread(nullptr);
  }
}

WebFileBuilder::~WebFileBuilder() {
  {
    qz::qzMutexLocker lock(mMutex);
    // Jobs not yet started are dropped, but those being converted run to their end before the
    // destructor goes on.
    mJobs.clear();
    mPendingBytes = 0;
    mCondition.wakeAll();
  }
  waitForIdle();
  // Results that nobody took would leave their temporary files behind. The list is read without
  // the lock because the queue is empty and no worker is busy, so nothing can add to it.
  for (const auto& result : mResults) qz::qzDirUtils::RemoveFileUtf8(result.second);
  mResults.clear();
  for (auto& worker : mWorkers) {
    {
      qz::qzMutexLocker lock(mMutex);
      worker->mStop = true;
      // All workers share one condition, so waking a single one might reach the wrong thread and
      // leave this one asleep.
      mCondition.wakeAll();
    }
    worker->waitThread(0x7FFFFFFF);
  }
  mWorkers.clear();
}

bool WebFileBuilder::addJob(tSourceModelFileDescriptor descriptor, const char* data, std::uint64_t length) {
  qz::qzMutexLocker lock(mMutex);
  if (mStopped) return false;
  auto job = std::make_unique<Job>();
  job->mDescriptor = descriptor | ofGeometryPoolManager::kWebBit;
  // The budget limits the copies held in memory, not the number of jobs. With a budget of 100 and
  // 90 pending, a further 10 is no longer copied, as the sum must stay below 100; such a job needs
  // its source file in the pool when it runs.
  if (data && length != 0 && mPendingBytes + length < mMemoryBudget) {
    job->mData.assign(data, data + length);
    job->mHasData = true;
    mPendingBytes += length;
  }
  mJobs.push_back(std::move(job));
  mCondition.wakeOne();
  return true;
}

bool WebFileBuilder::isIdleLocked() const {
  // Both tests are needed: a job being converted has left the queue and shows just in its worker's
  // busy flag.
  if (!mJobs.empty()) return false;
  for (const auto& worker : mWorkers)
    if (worker->mBusy) return false;
  return true;
}

void WebFileBuilder::waitForIdle() {
  for (;;) {
    {
      qz::qzMutexLocker lock(mMutex);
      if (isIdleLocked()) return;
    }
    qz::qzThread::msleep(kIdlePollMs);
  }
}

bool WebFileBuilder::waitForIdleAndTakeResults(tResults& results) {
  waitForIdle();
  qz::qzMutexLocker lock(mMutex);
  results = std::move(mResults);
  mResults.clear();
  // False says that some job failed. The files of the successful ones are still in results, and
  // from here on they are the caller's to move or delete, since the destructor no longer knows
  // them.
  return !mStopped;
}

namespace {

/// The meshes of one container stream written as "ofgeom" through the gzip
/// compressor into output.
bool convertQubToOfGeom(qz::qzIoDevice& input, qz::qzIoDevice& output, qz::qzCoreMeshDriver& decoder,
                        qz::qzIoDeviceCompressorInterface& compressor, const GeometryFormatDriver& writer) {
  qz::qzCoreMeshDriver::tObjects objects;
  qz::qzCatalog<qz::qzImage> images("images");
  if (!decoder.loadMeshes(objects, input, nullptr, {}, images)) {
    critical("ConverQubToOfGeom fail to parse input stream");
    return false;
  }
  // Attached once the meshes are loaded, so an unreadable input leaves the compressor untouched
  // for the next job.
  if (!compressor.beginDelegation(&output)) {
    critical("ConverQubToOfGeom fail to initialize compressor");
    return false;
  }
  if (!writer.saveMeshes(objects, compressor, nullptr, {}, false)) {
    // The compressor serves the next job: it is detached without flushing.
    compressor.clearDelegation();
    critical("ConverQubToOfGeom fail to stream geometry");
    return false;
  }
  if (!compressor.endDelegation()) {
    critical("ConverQubToOfGeom fail to finalize compressor");
    return false;
  }
  return true;
}

} // namespace

bool WebFileBuilder::processJob(Job& job, Tools& tools) const {
  const std::string relative = ofGeometryPoolManager::ComputeRelativeFilePath(job.mDescriptor);
  job.mTemporaryPath = mPoolFolder + "/" + relative + ".tmp";
  std::ifstream file;
  std::unique_ptr<qz::qzIoDevice> input;
  if (job.mHasData) {
    input = std::make_unique<qz::qzIoDeviceByteContainerReadOnly>(job.mData.data(), job.mData.size());
  } else {
    // Clearing the web bit that addJob() set turns the output's descriptor back into that of the
    // source file.
    const std::string qub =
        mPoolFolder + "/" + ofGeometryPoolManager::ComputeRelativeFilePath(job.mDescriptor & ~ofGeometryPoolManager::kWebBit);
    file.open(qub, std::ios::binary | std::ios::in);
    if (!file.is_open()) {
      critical("Fail to open " + qub);
      return false;
    }
    input = std::make_unique<qz::qzIoDeviceStdStreamProxy>(&file, nullptr);
  }
  // Opened after the input, so a missing source leaves no temporary file behind.
  std::ofstream out(job.mTemporaryPath, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    critical("Fail to open " + job.mTemporaryPath);
    return false;
  }
  qz::qzIoDeviceStdStreamProxy output(nullptr, &out);
  bool converted = tools.mCompressor &&
                   convertQubToOfGeom(*input, output, *tools.mDecoder.editMeshDriver(), *tools.mCompressor, tools.mWriter);
  // What the stream still buffers reaches the disk only now: a full disk
  // shows here, after the compressor said it was done.
  out.close();
  if (converted && out.fail()) {
    critical("Fail to write file " + job.mTemporaryPath);
    converted = false;
  }
  if (!converted) {
    critical("Fail to convert qub to ofgeom.web " + relative);
    // A half-written file must not stay in the pool folder, and a failed job does not enter the
    // result list through which the destructor would find it.
    qz::qzDirUtils::RemoveFileUtf8(job.mTemporaryPath);
  }
  // The copy is no longer needed once converted; free it before the result
  // waits in the list.
  std::vector<char>().swap(job.mData);
  return converted;
}

} // namespace of
