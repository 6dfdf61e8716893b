#pragma once

#include <qzSimplificationLib/qzSimplificationLibExport.h>

#include <qzSceneGraph/qzAttributes.h>

#include <cstdint>
#include <vector>

namespace MultiPassSimplification {

/// The levels of detail that the single-mesh simplification made of one
/// mesh, as raw arrays: one record per level, level 0 first, all in one
/// vertex layout.
///
/// Ownership: the arrays of a record come from CreateMeshData (array new)
/// and belong to whoever consumes the record, usually
/// SingleMeshSimplification::BuildMeshesFromMeshData, which frees the ones it
/// converts. Copying an output or a record copies the pointers, never the
/// arrays, and the destructor frees none of them.
///
/// Filled by one worker at a time and read after its job ended; nothing in
/// it locks.
class QZSIMPLIFICATIONLIB_EXPORT qzSimplificationOutput {
public:
  /// One level (32 bytes).
  struct qzMeshData {
    /// noVertices vertices in the owning output's layout; the vertex size
    /// in bytes is the stride.
    float* vertexData = nullptr;
    /// noIndices vertex indices, three a triangle.
    std::uint32_t* indexData = nullptr;
    std::uint64_t noVertices = 0;
    std::uint64_t noIndices = 0;
  };

  /// n all-zero records, an empty layout, no result flags.
  explicit qzSimplificationOutput(unsigned int n = 0);
  qzSimplificationOutput(const qzSimplificationOutput& other);
  qzSimplificationOutput& operator=(const qzSimplificationOutput& other);
  ~qzSimplificationOutput();

  /// Arrays for vertexCount vertices of the layout (⌈bytes / 4⌉ units, the
  /// bytes counted in 64 bits) and for 3 x triangleCount indices, both
  /// uninitialised. noIndices is 3 x triangleCount in 32-bit arithmetic, as
  /// the index array is sized; meshes below 2^30 triangles never wrap. Zero
  /// counts still allocate two empty arrays. Throws std::bad_alloc when
  /// either array finds no memory (nothing is left allocated then).
  static qzMeshData CreateMeshData(const qz::qzAttributes& layout, unsigned int vertexCount,
                                   unsigned int triangleCount);
  /// All four fields zero.
  static qzMeshData DefaultMeshData();

  std::vector<qzMeshData> meshes;
  qz::qzAttributes attributes;
  /// The OR of the single-mesh results for this output's mesh.
  std::uint32_t resultFlags = 0;
};

static_assert(sizeof(qzSimplificationOutput::qzMeshData) == 32);

} // namespace MultiPassSimplification
