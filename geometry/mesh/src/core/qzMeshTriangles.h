#pragma once

// The triangles of a mesh read as the operations that tolerate bad input
// see them: 32-bit or 16-bit indices through their own type, three per
// triangle (a trailing one or two ignored), and a flag per triangle telling
// whether all its corners name vertices. Meshes come from files; the
// operations skip the triangles that name no vertex.

#include <array>
#include <cstdint>
#include <vector>

namespace qz {
class qzTriMesh;
} // namespace qz

namespace qz::meshlib {

struct tMeshTriangles {
  /// Empty when the mesh has no vertex or index array in memory or its
  /// indices are of another type.
  explicit tMeshTriangles(const qz::qzTriMesh& mesh);

  std::uint32_t count() const { return std::uint32_t(corners.size()); }

  std::vector<std::array<std::uint32_t, 3>> corners;
  std::vector<bool> valid;
  std::uint32_t vertices = 0;
};

} // namespace qz::meshlib
