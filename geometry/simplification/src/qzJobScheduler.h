#pragma once

#include "qzBlockingQueue.h"
#include "qzBufferResidency.h"
#include "tJobLimits.h"
#include "tPassParameters.h"

#include <qzSimplificationLib/qzSimplificationOutput.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzRunnable.h>
#include <qzSystem/qzSemaphore.h>
#include <qzSystem/qzThread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz {
class qzTriMesh;
} // namespace qz

class qzAsynchronousDiskWriter;
class qzAsynchronousMeshLoader;
class qzSceneGraphParser;
class qzSimplificationThreadPool;

/// The thread that drives one simplification pass. The parser, the mesh
/// loader and the disk writer feed it batches of meshes through its message
/// queue; it turns each loaded batch into a job whose task runs on the
/// worker pool, handles the finished task (cost-log dump, level-of-detail
/// assembly, batch files) and gives back the batch's CPU data and budgets.
/// The pass ends once the parser has finished and nothing is pending.
///
/// Threads: the owner constructs it, starts it once (startThread), waits
/// for it and destroys it. The posts may come from any thread. The job map,
/// the result flags and the pending count belong to the scheduler thread,
/// which is also the only one to change the structure of the scene during
/// the pass (the disk writer briefly detaches geometry of finished sub-trees
/// only, under the scene mutex). The budgets are acquired by the parser and released here.
class qzJobScheduler : public qz::qzThread {
public:
  /// One per top-level child written in the second pass.
  struct tBatchFile {
    static constexpr std::uint32_t kDoNotStreamAlreadyStreamedNodes = 1u << 0;
    static constexpr std::uint32_t kAppendToBatchFiles = 1u << 1;

    std::uint32_t mMeshCount = 0;
    std::uint32_t mMeshesDone = 0;
    /// RESULT_DUMP_MESH_ERROR when the save failed.
    std::uint32_t mErrorBits = 0;
    /// The child, held until the record is freed.
    qz::qzPointer<qz::qzSpatial> mNode;
    /// UTF-8.
    std::string mPath;
    std::uint32_t mFlags = 0;
  };

  /// Whole meshes handed out together. Entries hold no references: the
  /// scene keeps the meshes alive. Made by the parser, freed here.
  struct tMeshBatch {
    static constexpr std::uint32_t kVertexBufferNotResident = 1u << 0;
    static constexpr std::uint32_t kIndexBufferNotResident = 1u << 1;
    struct tEntry {
      qz::qzTriMesh* mMesh = nullptr;
      /// The record of the mesh's top-level child, or null.
      tBatchFile* mBatchFile = nullptr;
      /// What the loader found (the two bits above).
      std::uint32_t mResidency = 0;
    };
    std::vector<tEntry> mEntries;
    /// Exactly what the parser acquired for the batch, given back on release.
    std::uint32_t mAcquiredBytes = 0;
    std::uint32_t mAcquiredMeshes = 0;
  };

  /// The job's state for one mesh of its batch. It consumes its output:
  /// level arrays that no mesh took over are freed with the record.
  struct tJobMesh {
    tJobMesh() = default;
    /// Takes over the other's level arrays.
    tJobMesh(tJobMesh&& other) noexcept;
    tJobMesh& operator=(tJobMesh&&) = delete;
    ~tJobMesh();
    /// Frees the level arrays still held and empties the level list.
    void freeLevels();

    /// Second pass: the mesh's numbers of triangles to collapse, or null.
    const std::vector<std::uint64_t>* mCollapseCounts = nullptr;
    /// First pass: the log in the driver's map, or mOwnedCostLog.
    MultiPassSimplification::tCostLog* mCostLog = nullptr;
    /// With a dump file, the log lives here until the writer has dumped it.
    std::unique_ptr<MultiPassSimplification::tCostLog> mOwnedCostLog;
    MultiPassSimplification::tDumpedCostList* mDumpedCostList = nullptr;
    bool mVertexBufferWasResident = true;
    bool mIndexBufferWasResident = true;
    MultiPassSimplification::qzSimplificationOutput mOutput;
  };

  struct tJob {
    std::vector<tJobMesh> mMeshes;
    tMeshBatch* mBatch = nullptr;
    std::unique_ptr<qz::qzRunnable> mTask;
  };

  /// Nothing runs yet. The root, the limits' and the parameters' pointers
  /// are borrowed for the scheduler's life.
  qzJobScheduler(qz::qzSpatial* root, const MultiPassSimplification::tJobLimits& limits,
                 const MultiPassSimplification::tPassParameters& parameters);
  /// Stops the scheduler thread if it runs, then its threads and workers.
  ~qzJobScheduler() override;

  // The posts, each a thread-safe append to the message queue.
  void postReleaseBatch(tMeshBatch* batch, bool erase);
  void postBatchFileWritten(tBatchFile* record);
  void postBatchLoaded(tMeshBatch* batch);
  void postAdjustPending(std::int32_t delta, bool finished);
  void postTaskDone(tMeshBatch* batch);
  /// Forwards to the loader.
  void queueBatch(tMeshBatch* batch);

  /// Read-only after construction; any thread.
  const MultiPassSimplification::tJobLimits& getLimits() const { return mLimits; }
  const MultiPassSimplification::tPassParameters& getParameters() const { return mParameters; }
  qz::qzSemaphore& editMemorySemaphore() { return mMemorySemaphore; }
  qz::qzSemaphore& editMeshSemaphore() { return mMeshSemaphore; }
  qz::qzSemaphore& editBatchFileSemaphore() { return mBatchFileSemaphore; }
  std::uint32_t getMemoryBudget() const { return mMemoryBudget; }
  qzBufferResidency& editResidency() { return mResidency; }
  /// Held while the scene's structure or reference counts change: by the
  /// scheduler around the level-of-detail assembly and the release of a
  /// written sub-tree, by the disk writer around a save. Reference counts
  /// are plain integers, and meshes of different top-level children may
  /// share buffers, so a save and an assembly must not overlap. Taken before
  /// the residency lock when both are held.
  qz::qzMutex& editSceneMutex() { return mSceneMutex; }
  /// Whether the pass's notifier asks to stop; any thread.
  bool isCancelled() const;

  /// After the thread ended: the handlers' result bits, and the writer's.
  std::uint32_t getResultFlags() const { return mResultFlags; }
  std::uint32_t getWriterErrorBits() const;
  std::size_t getWorkerCount() const;
  /// Batches the parser has queued so far; any thread.
  std::uint32_t getBatchesQueued() const { return mBatchesQueued.load(); }

protected:
  void run() override;

private:
  struct tMessage {
    enum tKind { ReleaseBatch = 0, BatchFileWritten = 1, BatchLoaded = 2, AdjustPending = 3, TaskDone = 4 };
    tKind mKind = AdjustPending;
    tMeshBatch* mBatch = nullptr;
    tBatchFile* mBatchFile = nullptr;
    std::int32_t mDelta = 0;
    /// The erase flag of ReleaseBatch, the finished flag of AdjustPending.
    bool mFlag = false;
  };

  void handle(const tMessage& message);
  void adjustPending(std::int32_t delta);
  void stopSequence();
  void batchLoaded(tMeshBatch* batch);
  void taskDone(tMeshBatch* batch);
  void releaseBatch(tMeshBatch* batch, bool erase);
  void batchFileWritten(tBatchFile* record);
  /// Frees the CPU data of every geometry of the record's sub-tree that no
  /// batch in flight holds, then the record and its batch-file slot.
  void finishBatchFile(tBatchFile* record);
  std::uint32_t assembleLevels(qz::qzTriMesh* mesh, MultiPassSimplification::qzSimplificationOutput& output);
  void eraseJob(tMeshBatch* batch);

  MultiPassSimplification::qzBlockingQueue<tMessage> mMessages;
  std::map<tMeshBatch*, tJob> mJobs;
  const MultiPassSimplification::tJobLimits mLimits;
  const MultiPassSimplification::tPassParameters mParameters;
  const std::uint32_t mMemoryBudget;
  qz::qzSemaphore mMemorySemaphore;
  qz::qzSemaphore mMeshSemaphore;
  qz::qzSemaphore mBatchFileSemaphore;
  qzBufferResidency mResidency;
  qz::qzMutex mSceneMutex;
  std::unique_ptr<qzSceneGraphParser> mParser;
  std::unique_ptr<qzAsynchronousMeshLoader> mLoader;
  std::unique_ptr<qzAsynchronousDiskWriter> mWriter;
  std::unique_ptr<qzSimplificationThreadPool> mPool;
  std::uint32_t mResultFlags = 0;
  std::int32_t mPending = 0;
  bool mFinished = false;
  std::atomic<std::uint32_t> mBatchesQueued{0};
};
