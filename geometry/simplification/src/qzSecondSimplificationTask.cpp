/*
 * Turns a mesh's per-level removal counts into triangle targets and has the simplifier write the
 * levels into the mesh's record, handing its result bits back to the caller.
 */
#include "qzSecondSimplificationTask.h"

#include <qzSimplificationLib/SingleMeshSimplification.h>

#include <qzSceneGraph/qzTriMesh.h>

#include <qzSystem/qzLogObject.h>

std::vector<unsigned int> qzSecondSimplificationTask::Targets(std::uint32_t triangles,
                                                              const std::vector<std::uint64_t>& counts) {
  std::vector<unsigned int> targets;
  targets.reserve(counts.size());
  // For 100 triangles, counts 30 and 150 give targets 70 and 0.
  for (const std::uint64_t count : counts) {
    if (count > 0xFFFFFFFFull) {
      qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr(), nullptr)
          << "Triangle to collapse is out of bound " << count;
      // Keeps one target per count, so that position i still stands for level i.
      targets.push_back(0);
    } else {
      // A count beyond the mesh removes it all; the difference in 32 bits
      // would wrap to a target that keeps everything.
      targets.push_back(count >= triangles ? 0u : triangles - std::uint32_t(count));
    }
  }
  return targets;
}

std::uint32_t qzSecondSimplificationTask::simplify(const qz::qzTriMesh& mesh, qzJobScheduler::tJobMesh& record) {
  // Returning 0 adds no result bits, and the record's output stays as it was.
  if (!record.mCollapseCounts) return 0;
  const std::vector<unsigned int> targets =
      Targets(std::uint32_t(mesh.GetTriangleQuantity()), *record.mCollapseCounts);
  return SingleMeshSimplification::SimplifyMesh(mesh, &targets, &record.mOutput, nullptr, mWeights, mNotifier);
}
