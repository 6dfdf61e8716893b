/*
 * Sizes a run: the scene walk sums plain and instanced triangles, and separate functions turn
 * level ratios into numbers of triangles to remove from a total. A mesh weighs in with its
 * instance count, found among its metadata. RemovalTargets applies KeptTriangles to each ratio and
 * normalises the list, so its result can be shorter than its input.
 */
#include "qzSceneTriangleCount.h"

#include "qzSceneWalks.h"

#include <qzSimplificationLib/qzInstanceCounterMetadata.h>

#include <qzSceneGraph/qzTriMesh.h>

#include <algorithm>
#include <cmath>

namespace MultiPassSimplification {

tSceneTriangleCount tSceneTriangleCount::Count(qz::qzSpatial* root) {
  tSceneTriangleCount count;
  walkDepthFirst(root, [&](qz::qzSpatial& spatial, qz::qzNode*, int) {
    if (const auto* mesh = dynamic_cast<const qz::qzTriMesh*>(&spatial)) {
      const std::uint64_t triangles = std::uint32_t(std::max(0, mesh->GetTriangleQuantity()));
      ++count.mMeshes;
      count.mPlainTriangles += triangles;
      count.mInstancedTriangles += triangles * InstanceCountOf(*mesh);
    }
    return true;
  });
  return count;
}

std::uint32_t InstanceCountOf(const qz::qzTriMesh& mesh) {
  for (std::uint32_t i = 0; i < mesh.getMetadataQuantity(); ++i) {
    const qz::qzMetadataInterface* metadata = mesh.getMetadataAt(i);
    if (!metadata || metadata->getMetadataTypeId() != qz::qzInstanceCounterMetadata::MetadataTypeId) continue;
    // The first record with the type id decides: if the cast fails, the answer is 1 and later
    // records are not tried.
    const auto* counter = dynamic_cast<const qz::qzInstanceCounterMetadata*>(metadata);
    return counter ? counter->getNoInstances() : 1u;
  }
  return 1u;
}

std::uint64_t KeptTriangles(std::uint64_t instancedTriangles, float ratio) {
  if (ratio > 1.0f) {
    // 2^64 and beyond (and infinity) cannot be converted: they keep all.
    if (ratio >= 18446744073709551616.0f) return instancedTriangles;
    return std::min(instancedTriangles, std::uint64_t(ratio));
  }
  if (ratio == 1.0f) return instancedTriangles;
  // Negated so that NaN, which fails every ordered comparison, also returns 0.
  if (!(ratio > 0.0f)) return 0;
  return std::uint64_t(std::floor(float(instancedTriangles) * ratio));
}

std::vector<std::uint64_t> RemovalTargets(std::uint64_t instancedTriangles, const std::vector<float>& ratios) {
  std::vector<std::uint64_t> targets;
  targets.reserve(ratios.size());
  for (const float ratio : ratios) {
    const std::uint64_t kept = KeptTriangles(instancedTriangles, ratio);
    targets.push_back(instancedTriangles > kept ? instancedTriangles - kept : 0);
  }
  std::sort(targets.begin(), targets.end());
  // unique drops only neighbouring repeats, hence the sort first: 1000 triangles with ratios 0.5,
  // 500 and 0.25 give 500, 500, 750, then 500, 750.
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  return targets;
}

} // namespace MultiPassSimplification
