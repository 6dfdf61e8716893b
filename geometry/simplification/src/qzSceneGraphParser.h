#pragma once

#include "qzJobScheduler.h"

#include <qzSystem/qzThread.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzSpatial;
class qzTriMesh;
} // namespace qz

/// The thread that walks the scene of a pass, cuts its meshes into batches
/// under the pass's budgets and queues them on the scheduler's loader, in an
/// order that spreads large and small work over the run. In the second pass
/// of a run that writes files, every mesh's entry also names the record of
/// the file that receives its top-level child.
///
/// It blocks in the budgets' semaphores while they are used up (the pass's
/// back-pressure), and never waits for a budget it cannot obtain: an
/// acquisition is capped at the budget, and the open batch is queued before
/// the parser waits for a batch-file slot. The scene is read, never changed;
/// the scheduler changes only sub-trees the parser has finished with.
/// Owned, started and destroyed by the scheduler.
class qzSceneGraphParser : public qz::qzThread {
public:
  qzSceneGraphParser(qzJobScheduler& scheduler, qz::qzSpatial* root, bool doNotStreamAlreadyStreamedNodes,
                     bool appendToBatchFiles);
  /// Waits for the thread without limit.
  ~qzSceneGraphParser() override;

  /// The path of a top-level child's batch file under the output directory,
  /// backslashes turned into "/".
  static std::string BatchFilePath(const std::string& outputDirectory, const std::string& childName,
                                   bool appendToBatchFiles);
  /// Whether a child's name may stand as a file name under the output
  /// directory: not empty, not "." or "..", no "/" nor "\".
  static bool IsPlainFileName(const std::string& name);

protected:
  void run() override;

private:
  /// The open batch being filled.
  struct tOpenBatch {
    std::vector<qzJobScheduler::tMeshBatch::tEntry> mEntries;
    std::uint64_t mTriangles = 0;
    std::uint64_t mBytes = 0;
  };

  void parseTopLevelChildren();
  void parseAllMeshes();
  /// Acquires the batch's budgets, pins its buffers and queues it.
  void closeBatch(tOpenBatch& open);
  std::uint32_t cappedBytes(std::uint64_t bytes) const;

  qzJobScheduler& mScheduler;
  qz::qzSpatial* mRoot;
  bool mDoNotStreamAlreadyStreamedNodes;
  bool mAppendToBatchFiles;
};
