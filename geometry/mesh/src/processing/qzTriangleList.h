#pragma once

// How the mesh-processing operations read a triangle mesh: the vertex count
// and the index buffer as 32-bit corners, three per triangle (a trailing one
// or two indices are ignored). Meshes come from files, so every operation
// checks its input once, before it reads a corner.

#include <cstdint>

namespace qz {
class qzTriMesh;
} // namespace qz

namespace qz::meshlib {

struct tTriangleList {
  const std::uint32_t* corners = nullptr; ///< 3 per triangle; null when there are none
  std::uint32_t triangles = 0;
  std::uint32_t vertices = 0;
};

/// The mesh's triangles, or false after one line on standard output, headed
/// by `operation`, when the mesh has no vertex or index buffer, either is
/// not in memory, the indices are not 32-bit values, or a corner names no
/// vertex.
bool readTriangleList(const qz::qzTriMesh& mesh, const char* operation, tTriangleList& list);

} // namespace qz::meshlib
