/*
 * Runs a simplification pass as a message loop: other threads post, and the handlers run one after
 * another on this thread, so the job map, the pending count and the result flags need no lock. A
 * loaded batch becomes a job with one record per mesh and a task for the pool; the finished task
 * leads to a cost-log dump or to new levels in the scene. The pending count covers batches and
 * batch files under way, and its return to zero after the parser's end stops the helpers and the
 * loop.
 */
#include "qzJobScheduler.h"

#include "qzAsynchronousDiskWriter.h"
#include "qzAsynchronousMeshLoader.h"
#include "qzFirstSimplificationTask.h"
#include "qzSceneGraphParser.h"
#include "qzSceneWalks.h"
#include "qzSecondSimplificationTask.h"
#include "qzSimplificationThreadPool.h"
#include "tDumpedCostList.h"

#include <qzSimplificationLib/SingleMeshSimplification.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <iostream>

using namespace MultiPassSimplification;

namespace {

// Upper bound of the byte budget, which has to fit the semaphore's count: a limit of 5,000,000,000
// bytes becomes 2,147,483,647, while a limit of 0 stays 0 and turns the byte budget off.
constexpr std::uint64_t kMaxSemaphoreBytes = 0x7FFFFFFF;

} // namespace

// The memory semaphore is built from mMemoryBudget, so that member has to stay declared ahead of
// it in the class.
qzJobScheduler::qzJobScheduler(qz::qzSpatial* root, const tJobLimits& limits, const tPassParameters& parameters)
    : mLimits(limits), mParameters(parameters),
      mMemoryBudget(std::uint32_t(std::min(limits.mMaxLoadedBytes, kMaxSemaphoreBytes))),
      mMemorySemaphore(mMemoryBudget), mMeshSemaphore(limits.mMaxLoadedMeshes),
      mBatchFileSemaphore(limits.mMaxPendingBatchFiles) {
  mPool = std::make_unique<qzSimplificationThreadPool>(std::max<std::uint32_t>(limits.mNoThreads, 1));
  mParser = std::make_unique<qzSceneGraphParser>(*this, root, parameters.getDoNotStreamAlreadyStreamedNodes(),
                                                 parameters.getAppendToBatchFiles());
  mLoader = std::make_unique<qzAsynchronousMeshLoader>(*this);
  mWriter = std::make_unique<qzAsynchronousDiskWriter>(*this);
}

// The message loop ends first, because a running handler uses the helpers destroyed after it. The
// pool goes before the jobs, whose tasks it was given as raw pointers. Batches are plain pointers
// in the map's keys, so those left over are deleted by hand.
qzJobScheduler::~qzJobScheduler() {
  mMessages.stop();
  waitThread();
  mLoader.reset();
  mWriter.reset();
  mParser.reset();
  mPool.reset();
  for (auto& [batch, job] : mJobs) delete batch;
}

qzJobScheduler::tJobMesh::tJobMesh(tJobMesh&& other) noexcept
    : mCollapseCounts(other.mCollapseCounts), mCostLog(other.mCostLog), mOwnedCostLog(std::move(other.mOwnedCostLog)),
      mDumpedCostList(other.mDumpedCostList), mVertexBufferWasResident(other.mVertexBufferWasResident),
      mIndexBufferWasResident(other.mIndexBufferWasResident) {
  // Swapped rather than copied: with the same arrays in both lists, the two destructors would
  // delete them twice.
  mOutput.meshes.swap(other.mOutput.meshes);
  mOutput.attributes = other.mOutput.attributes;
  mOutput.resultFlags = other.mOutput.resultFlags;
}

qzJobScheduler::tJobMesh::~tJobMesh() { freeLevels(); }

void qzJobScheduler::tJobMesh::freeLevels() {
  for (qzSimplificationOutput::qzMeshData& level : mOutput.meshes) {
    delete[] level.vertexData;
    delete[] level.indexData;
  }
  // Clearing the list makes a second call harmless, which matters because the destructor calls
  // this again.
  mOutput.meshes.clear();
}

void qzJobScheduler::postReleaseBatch(tMeshBatch* batch, bool erase) {
  mMessages.push({tMessage::ReleaseBatch, batch, nullptr, 0, erase});
}

void qzJobScheduler::postBatchFileWritten(tBatchFile* record) {
  mMessages.push({tMessage::BatchFileWritten, nullptr, record, 0, false});
}

void qzJobScheduler::postBatchLoaded(tMeshBatch* batch) {
  mMessages.push({tMessage::BatchLoaded, batch, nullptr, 0, false});
}

void qzJobScheduler::postAdjustPending(std::int32_t delta, bool finished) {
  mMessages.push({tMessage::AdjustPending, nullptr, nullptr, delta, finished});
}

void qzJobScheduler::postTaskDone(tMeshBatch* batch) { mMessages.push({tMessage::TaskDone, batch, nullptr, 0, false}); }

void qzJobScheduler::queueBatch(tMeshBatch* batch) {
  ++mBatchesQueued;
  mLoader->queueBatch(batch);
}

// Without a notifier the pass cannot be cancelled.
bool qzJobScheduler::isCancelled() const {
  return mParameters.mProgressNotifier && mParameters.mProgressNotifier->shouldCancel();
}

std::uint32_t qzJobScheduler::getWriterErrorBits() const { return mWriter->getErrorBits(); }

std::size_t qzJobScheduler::getWorkerCount() const { return mPool->getWorkerCount(); }

// The parser starts last, when the threads that consume its batches have been started. The loop
// then lasts until stopSequence or the destructor stops the queue.
void qzJobScheduler::run() {
  mPool->start();
  mLoader->startThread("qzAsynchronousMeshLoader");
  mWriter->startThread("qzAsynchronousDiskWriter");
  mParser->startThread("qzSceneGraphParser");
  tMessage message;
  while (mMessages.take(message)) handle(message);
}

void qzJobScheduler::handle(const tMessage& message) {
  switch (message.mKind) {
  case tMessage::ReleaseBatch:
    releaseBatch(message.mBatch, message.mFlag);
    break;
  case tMessage::BatchFileWritten:
    batchFileWritten(message.mBatchFile);
    break;
  case tMessage::BatchLoaded:
    batchLoaded(message.mBatch);
    break;
  case tMessage::AdjustPending:
    // Set before the count is adjusted, so the parser's closing message, whose delta is 0, can end
    // the pass by itself when nothing is pending, as with a scene that has no meshes.
    mFinished |= message.mFlag;
    adjustPending(message.mDelta);
    break;
  case tMessage::TaskDone:
    taskDone(message.mBatch);
    break;
  }
}

// Zero alone does not end the pass: the count may fall to 0 between two batches while the parser
// is still collecting the next one.
void qzJobScheduler::adjustPending(std::int32_t delta) {
  mPending += delta;
  if (mFinished && mPending == 0) stopSequence();
}

// Runs on the scheduler thread itself, so stopping the message queue comes last and lets run()
// return.
void qzJobScheduler::stopSequence() {
  mParser->waitThread();
  mLoader->stop();
  mWriter->stop();
  mPool->stop();
  mMessages.stop();
}

void qzJobScheduler::batchLoaded(tMeshBatch* batch) {
  // Map nodes keep their address while other batches come and go, so the task and the writer can
  // hold on to this job.
  tJob& job = mJobs[batch];
  job.mMeshes.resize(batch->mEntries.size());
  job.mBatch = batch;
  job.mTask.reset();
  // Asked once, so that all meshes of the batch are treated alike. A cancelled batch skips the
  // loading but is still queued as a task, and so gives back its pins and budgets by the usual
  // route.
  const bool cancelled = isCancelled();
  for (std::size_t i = 0; i < batch->mEntries.size(); ++i) {
    tMeshBatch::tEntry& entry = batch->mEntries[i];
    tJobMesh& record = job.mMeshes[i];
    record.mVertexBufferWasResident = !(entry.mResidency & tMeshBatch::kVertexBufferNotResident);
    record.mIndexBufferWasResident = !(entry.mResidency & tMeshBatch::kIndexBufferNotResident);
    entry.mResidency = 0;
    record.mCollapseCounts = nullptr;
    record.mCostLog = nullptr;
    record.mOwnedCostLog.reset();
    record.mDumpedCostList = nullptr;
    record.freeLevels();
    record.mOutput.resultFlags = 0;
    qz::qzTriMesh* mesh = entry.mMesh;
    if (!cancelled) {
      if (!record.mVertexBufferWasResident) mResidency.load(mesh->getVertexBuffer().get());
      if (!record.mIndexBufferWasResident) mResidency.load(mesh->getIndexBuffer().get());
    }
    if (mParameters.getFirstPass()) {
      if (mParameters.mEdgeCostMap) {
        // Indexing adds the mesh's entry here on the scheduler thread; the worker then goes
        // through the pointer and needs no access to the map.
        record.mCostLog = &(*mParameters.mEdgeCostMap)[mesh];
      } else {
        record.mOwnedCostLog = std::make_unique<tCostLog>();
        record.mCostLog = record.mOwnedCostLog.get();
        if (mParameters.mDumpableEdgeCostMap) record.mDumpedCostList = &(*mParameters.mDumpableEdgeCostMap)[mesh];
      }
    } else if (mParameters.mCollapseCounts) {
      // Looked up without inserting: a mesh that has no counts keeps a null pointer, which
      // taskDone takes as a reason to leave it unchanged.
      const auto found = mParameters.mCollapseCounts->find(mesh);
      if (found != mParameters.mCollapseCounts->end()) {
        record.mCollapseCounts = &found->second;
        // One level per removal target: counts of {100, 250} give two default-filled levels for
        // the task.
        record.mOutput.meshes.resize(found->second.size(), qzSimplificationOutput::DefaultMeshData());
      }
    }
  }
  if (mParameters.getFirstPass())
    job.mTask = std::make_unique<qzFirstSimplificationTask>(*this, job, mParameters.mWeights,
                                                            mParameters.mProgressNotifier);
  else
    job.mTask = std::make_unique<qzSecondSimplificationTask>(*this, job, mParameters.mWeights,
                                                             mParameters.mProgressNotifier);
  // Comes last, since a worker may start on the job at once and the records must be complete and
  // no longer move.
  mPool->addTask(job.mTask.get());
}

void qzJobScheduler::taskDone(tMeshBatch* batch) {
  const auto found = mJobs.find(batch);
  if (found == mJobs.end()) return;
  tJob& job = found->second;
  job.mTask.reset();
  // Out-of-memory and unexpected failures of a worker reach the pass's
  // result; the other per-mesh flags stay in the records.
  for (const tJobMesh& record : job.mMeshes)
    mResultFlags |= record.mOutput.resultFlags & (RESULT_OUT_OF_MEMORY | RESULT_UNSPECIFIED_ERROR);

  // With a cost map the logs are already in place and the batch can go. Otherwise the log lives in
  // the job, so batch and job both stay until the dump is done.
  if (mParameters.getFirstPass()) {
    if (mParameters.mEdgeCostMap)
      releaseBatch(batch, true);
    else
      mWriter->queueEdgeCostDump(batch, &job);
    return;
  }

  // Holds the count up during this function, because releaseBatch takes one off. With one batch
  // left, the count goes 1, 2, 1, then up by one per queued file; without the extra one it would
  // reach 0 and stop the writer before the files were queued.
  adjustPending(+1);
  // Released before the assembly, so that the parser can go on and this batch's own pins do not
  // keep finishBatchFile from freeing its buffers. The batch is not erased yet, as the loop below
  // reads its entries.
  releaseBatch(batch, false);
  qz::qzMutexLocker scene(mSceneMutex);
  for (std::size_t i = 0; i < batch->mEntries.size(); ++i) {
    const tMeshBatch::tEntry& entry = batch->mEntries[i];
    tJobMesh& record = job.mMeshes[i];
    // A mesh the first pass did not measure has no counts, and one whose
    // simplification failed has no levels to trust: both stay as they are
    // instead of leaving the scene with empty levels.
    const bool failed = (record.mOutput.resultFlags &
                         (RESULT_INVALID_MESH | RESULT_UNSPECIFIED_ERROR | RESULT_OUT_OF_MEMORY)) != 0;
    // On cancellation assembleLevels returns RESULT_CANCELED before touching the scene, so calling
    // it then merely records the flag.
    if ((record.mCollapseCounts && !failed) || isCancelled())
      mResultFlags |= assembleLevels(entry.mMesh, record.mOutput);
    tBatchFile* file = entry.mBatchFile;
    // Failed and skipped meshes count as done too, and a child's meshes may be spread over
    // batches: with 5 meshes split 3 and 2, the second batch's last one completes the file.
    if (!file || ++file->mMeshesDone != file->mMeshCount) continue;
    if (mParameters.getDumpMeshFiles() && !isCancelled()) {
      adjustPending(+1);
      mWriter->queueBatchFile(file);
    } else {
      // The parser makes records just when mesh files are to be dumped, so arriving here means the
      // pass was cancelled.
      mResultFlags |= RESULT_CANCELED;
      finishBatchFile(file);
    }
  }
  // Unlocked before the count drops, since that may run stopSequence and wait for other threads.
  scene.unlock();
  adjustPending(-1);
  eraseJob(batch);
}

// Undoes closeBatch of the parser: the pins, then the budgets under the same limit checks, and
// last the pending count, whose drop may stop the pass.
void qzJobScheduler::releaseBatch(tMeshBatch* batch, bool erase) {
  for (const tMeshBatch::tEntry& entry : batch->mEntries) mResidency.unpin(*entry.mMesh);
  if (mLimits.mMaxLoadedBytes != 0) mMemorySemaphore.release(batch->mAcquiredBytes);
  if (mLimits.mMaxLoadedMeshes != 0) mMeshSemaphore.release(batch->mAcquiredMeshes);
  batch->mAcquiredBytes = 0;
  batch->mAcquiredMeshes = 0;
  if (erase) eraseJob(batch);
  adjustPending(-1);
}

// References to the job and its batch are dangling after this call.
void qzJobScheduler::eraseJob(tMeshBatch* batch) {
  mJobs.erase(batch);
  delete batch;
}

void qzJobScheduler::batchFileWritten(tBatchFile* record) {
  {
    qz::qzMutexLocker scene(mSceneMutex);
    finishBatchFile(record);
  }
  adjustPending(-1);
}

// Both callers hold the scene mutex, which the release of the record's node reference needs. The
// slot is given back after the buffers are freed, so a waiting parser does not add a child before
// this one's data has been dealt with.
void qzJobScheduler::finishBatchFile(tBatchFile* record) {
  const bool force = mParameters.getForceDeleteCPUData();
  walkDepthFirst(record->mNode.get(), [&](qz::qzSpatial& spatial, qz::qzNode*, int) {
    if (auto* geometry = dynamic_cast<qz::qzBaseGeometry*>(&spatial)) {
      mResidency.freeUnpinned(geometry->getIndexBuffer().get(), force);
      mResidency.freeUnpinned(geometry->getVertexBuffer().get(), force);
    }
    return true;
  });
  if (mLimits.mMaxPendingBatchFiles != 0) mBatchFileSemaphore.release(1);
  delete record;
}

std::uint32_t qzJobScheduler::assembleLevels(qz::qzTriMesh* mesh, qzSimplificationOutput& output) {
  if (isCancelled()) return RESULT_CANCELED;
  std::vector<qz::qzPointer<qz::qzTriMesh>> levels(output.meshes.size());
  SingleMeshSimplification::BuildMeshesFromMeshData(*mesh, output, levels);
  auto* parent = dynamic_cast<qz::qzNode*>(mesh->editParent());

  // A single level replaces the mesh's buffers in place, so the mesh keeps its identity and its
  // position in the scene. A null level means nothing was left of it, and the mesh is removed.
  if (levels.size() == 1 && !mParameters.getKeepOriginalData()) {
    const qz::qzPointer<qz::qzTriMesh>& level = levels.front();
    if (!level) {
      if (parent) parent->removeChild(mesh);
      return 0;
    }
    if (level->getVertexBuffer().get() != mesh->getVertexBuffer().get()) mesh->setVertexBuffer(level->getVertexBuffer().get());
    if (level->getIndexBuffer().get() != mesh->getIndexBuffer().get()) mesh->setIndexBuffer(level->getIndexBuffer().get());
    return 0;
  }

  const qz::qzPointer<qz::qzLODNode> lod = new qz::qzLODNode;
  // Taken now: once the parent lets go, this may be the mesh's last holder.
  const std::string name = mesh->GetName();
  // Keeps the mesh alive between its removal from the parent and its attachment to the new node.
  qz::qzPointer<qz::qzTriMesh> held = mesh;
  if (parent) parent->removeChild(mesh);
  int next = 0;
  if (mParameters.getKeepOriginalData()) lod->attachLODChild(next++, mesh);
  // Without the original kept, this may free the mesh, so the raw pointer is cleared as well.
  held = nullptr;
  mesh = nullptr;
  // Empty levels take no index, so the children stay contiguous: with the original kept, levels of
  // 800, 0 and 200 triangles become children 1 and 2 after the original at 0.
  for (const qz::qzPointer<qz::qzTriMesh>& level : levels)
    if (level && level->GetTriangleQuantity() > 0) lod->attachLODChild(next++, level.get());
  if (next == 0) {
    std::cout << "Warning, the simplification process has fully erased a geometry (" << name << ")" << std::endl;
    return 0;
  }
  if (!parent) return RESULT_UNSPECIFIED_ERROR;
  parent->attachChild(lod.get());
  return 0;
}
