/*
 * Constructs and copies the mesh list of a simplification and allocates the vertex and index
 * arrays of one mesh.
 */
#include <qzSimplificationLib/qzSimplificationOutput.h>

#include <memory>

namespace MultiPassSimplification {

qzSimplificationOutput::qzSimplificationOutput(unsigned int n) : meshes(n) {}

qzSimplificationOutput::qzSimplificationOutput(const qzSimplificationOutput& other) = default;

qzSimplificationOutput& qzSimplificationOutput::operator=(const qzSimplificationOutput& other) = default;

qzSimplificationOutput::~qzSimplificationOutput() = default;

qzSimplificationOutput::qzMeshData qzSimplificationOutput::CreateMeshData(const qz::qzAttributes& layout,
                                                                          unsigned int vertexCount,
                                                                          unsigned int triangleCount) {
  // A vertex count below 2^32 times a stride below 2^31 cannot overflow 64
  // bits; an impossible size fails in operator new[].
  const std::uint64_t vertexBytes = std::uint64_t(vertexCount) * std::uint64_t(layout.GetChannelQuantityByte());
  const std::uint32_t indexCount = 3u * triangleCount;
  // Rounds the byte size up to whole floats: 3 vertices of 6 bytes need 18 bytes, so (18 + 3) / 4
  // = 5 floats. The contents are left uninitialised.
  auto vertices = std::make_unique_for_overwrite<float[]>(std::size_t((vertexBytes + 3) / 4));
  auto indices = std::make_unique_for_overwrite<std::uint32_t[]>(indexCount);
  qzMeshData data;
  // Released only after both allocations have succeeded: if the second throws, the first is still
  // freed by its unique_ptr.
  data.vertexData = vertices.release();
  data.indexData = indices.release();
  data.noVertices = vertexCount;
  data.noIndices = indexCount;
  return data;
}

qzSimplificationOutput::qzMeshData qzSimplificationOutput::DefaultMeshData() { return {}; }

} // namespace MultiPassSimplification
