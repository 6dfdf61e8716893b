#include <qzSimplificationLib/SingleMeshSimplification.h>
#include <qzSimplificationLib/qzSimplificationOutput.h>

#include "SingleMeshSimplifier.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cassert>
#include <climits>
#include <cstring>
#include <iterator>

namespace SingleMeshSimplification {

namespace {

using qzMeshData = MultiPassSimplification::qzSimplificationOutput::qzMeshData;

/// A clone of the source, or null when its Clone fails; a target that a
/// failed Clone made is released with the holder.
qz::qzPointer<qz::qzTriMesh> cloneMesh(const qz::qzTriMesh& source) {
  qz::qzRttiInterface* target = nullptr;
  const bool cloned = source.Clone(target);
  const qz::qzPointer<qz::qzRttiInterface> holder(target);
  if (!cloned || !target || !target->IsDerived(qz::qzTriMesh::TYPE)) return nullptr;
  return static_cast<qz::qzTriMesh*>(target);
}

/// The clone of one record, or null with the record untouched.
qz::qzPointer<qz::qzTriMesh> buildMesh(const qz::qzTriMesh& source, const qz::qzAttributes& layout,
                                       qzMeshData& record) {
  if (record.noIndices == 0 || record.noVertices == 0) return nullptr;
  assert(record.indexData && record.vertexData && "counts without arrays");
  // The buffers count in int: a record they cannot hold stays the caller's.
  if (record.noIndices > std::uint64_t(INT_MAX) || record.noVertices > std::uint64_t(INT_MAX)) return nullptr;
  const int noIndices = int(record.noIndices);
  const int noVertices = int(record.noVertices);

  qz::qzPointer<qz::qzTriMesh> clone = cloneMesh(source);
  if (!clone) return nullptr;
  // Both buffers are made before either array is freed, so that a buffer
  // that finds no room leaves the record whole.
  const qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(noIndices, qz::qzIndexBuffer::IBT_32);
  const qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, noVertices);
  if (indices->GetIndexQuantity() != noIndices || vertices->GetVertexQuantity() != noVertices) return nullptr;

  std::memcpy(indices->getData(), record.indexData, std::size_t(noIndices) * sizeof(std::uint32_t));
  delete[] record.indexData;
  record.indexData = nullptr;
  record.noIndices = 0;
  const std::size_t vertexBytes = std::size_t(noVertices) * std::size_t(vertices->GetVertexSizeByte());
  if (vertexBytes > 0) std::memcpy(vertices->getDataByte(), record.vertexData, vertexBytes);
  delete[] record.vertexData;
  record.vertexData = nullptr;
  record.noVertices = 0;

  clone->setIndexBuffer(indices);
  clone->setVertexBuffer(vertices);
  return clone;
}

} // namespace

unsigned int SimplifyMesh(const qz::qzTriMesh& mesh, const std::vector<unsigned int>* targets,
                          MultiPassSimplification::qzSimplificationOutput* output,
                          std::list<std::pair<float, unsigned int>>* costLog, const qz::qzVertexBuffer* weights,
                          qz::qzProgressNotifierInterface* progress) {
  return SingleMeshSimplifier(mesh, targets, output, costLog, weights, progress).run();
}

void BuildMeshesFromMeshData(const qz::qzTriMesh& source, MultiPassSimplification::qzSimplificationOutput& output,
                             std::vector<qz::qzPointer<qz::qzTriMesh>>& result) {
  // The source may be held by the result alone (levels rebuilt from one of
  // an earlier run's): what the result lets go is released only after the
  // last clone was made.
  const std::size_t count = output.meshes.size();
  std::vector<qz::qzPointer<qz::qzTriMesh>> released;
  if (result.size() > count)
    released.assign(std::make_move_iterator(result.begin() + std::ptrdiff_t(count)),
                    std::make_move_iterator(result.end()));
  result.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    if (qz::qzPointer<qz::qzTriMesh> mesh = buildMesh(source, output.attributes, output.meshes[i])) {
      released.push_back(std::move(result[i]));
      result[i] = std::move(mesh);
    }
}

} // namespace SingleMeshSimplification
