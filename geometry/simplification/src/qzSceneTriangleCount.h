#pragma once

#include <cstdint>
#include <vector>

namespace qz {
class qzSpatial;
class qzTriMesh;
} // namespace qz

namespace MultiPassSimplification {

/// What the whole-scene driver counts before a run: every triangle mesh
/// under the root, once per path that reaches it. Products are 64-bit: a
/// part of 20,000 triangles instanced 250,000 times is 5e9 triangles.
struct tSceneTriangleCount {
  std::uint64_t mPlainTriangles = 0;
  /// N: each mesh's triangles times its instance count.
  std::uint64_t mInstancedTriangles = 0;
  std::uint64_t mMeshes = 0;

  /// Walks the root (null: nothing) and, through nodes, its sub-tree.
  static tSceneTriangleCount Count(qz::qzSpatial* root);
};

/// The instance count of the first instance counter among the mesh's own
/// metadata records (type id 13), 1 when it has none.
std::uint32_t InstanceCountOf(const qz::qzTriMesh& mesh);

/// The triangles a level keeps out of N for one ratio: above 1 an absolute
/// budget min(N, r); a fraction keeps floor(float(N) x r) in single
/// precision, except that exactly 1 keeps N (float(N) loses the low bits
/// from 2^24 on) and that 0, negative and NaN ratios keep nothing.
std::uint64_t KeptTriangles(std::uint64_t instancedTriangles, float ratio);

/// One removal target per ratio (N minus what the level keeps, 0 when it
/// keeps everything), sorted ascending, repeats dropped.
std::vector<std::uint64_t> RemovalTargets(std::uint64_t instancedTriangles, const std::vector<float>& ratios);

} // namespace MultiPassSimplification
