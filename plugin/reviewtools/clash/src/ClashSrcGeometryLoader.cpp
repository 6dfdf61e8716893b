/*
 * Gives the clash library the triangles of a source model as one vertex buffer and one index
 * buffer. loadGeometry fetches a scene node through the slave retriever, collects its meshes and
 * hands them to mergeMeshesIntoBuffers, all under one mutex because the slave, its buffers and the
 * mesh list are shared between calls. Triangle counts come from the instance database instead and
 * need no fetch.
 */
#include <LumerisPlugin/ClashSrcGeometryLoader.h>

#include <LumerisPlugin/ClashInstanceDB.h>

#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>

#include <climits>
#include <mutex>

namespace kv {

struct ClashSrcGeometryLoader::Data {
  const ClashInstanceDB* instanceDB = nullptr;
  /// Made from the display's retriever on the constructing thread, null when
  /// none could be made. The slave, the buffers and the mesh list are used
  /// under the mutex, by one fetch at a time.
  std::unique_ptr<ofLoader::GeometricDataRetrieverInterface> slave;
  qz::qzMutex mutex;
  ofLoader::GeometricDataRetrieverInterface::tBuffers buffers;
  std::vector<qz::qzTriMesh*> meshes;
};

ClashSrcGeometryLoader::ClashSrcGeometryLoader(ofLoader::GeometricDataRetrieverInterface* retriever,
                                               const ClashInstanceDB* instanceDB)
    : mData(std::make_unique<Data>()) {
  mData->instanceDB = instanceDB;
  // Without a retriever the slave stays null, and loadGeometry then answers ST_Error for any id.
  if (retriever) mData->slave.reset(retriever->instanciateSlave());
}

ClashSrcGeometryLoader::~ClashSrcGeometryLoader() = default;

clash::SrcGeometryLoaderInterface::Status ClashSrcGeometryLoader::loadGeometry(std::uint32_t sourceModelId,
                                                                             tGeometry& geometry) {
  std::lock_guard<qz::qzMutex> lock(mData->mutex);
  // Declared after the lock, so the fetched scene is released while the mutex is still held.
  qz::qzPointer<qz::qzSpatial> spatial;
  if (!mData->slave || mData->slave->getGeometricDataNoCache(sourceModelId, mData->buffers, &spatial,
                                                              of::ofBuildProperties::NormalFormat(0)) !=
                           ofLoader::GeometricDataRetrieverInterface::GDR_Success) {
    qz::qzLogObject(qz::WARNING, "clash", qz::qzLog::editPtr())
        << "Network error: cannot retrieve geometry from proxy";
    return ST_Error;
  }
  // The cast gives null both when the fetch left no object and when the object is not a node.
  auto* node = dynamic_cast<qz::qzNode*>(spatial.get());
  if (!node) return ST_NoGeometry;
  node->UpdateGS(true);
  mData->meshes.clear();
  qz::qzMeshUtils::GetMeshes(mData->meshes, node, false);
  const bool merged = mergeMeshesIntoBuffers(mData->meshes, geometry);
  // The list holds raw pointers to meshes of the fetched scene, which is released on return, so
  // they must not stay in the shared member.
  mData->meshes.clear();
  return merged ? ST_Ok : ST_NoGeometry;
}

std::uint32_t ClashSrcGeometryLoader::getNoTriangles(std::uint32_t sourceModelId) {
  return mData->instanceDB ? mData->instanceDB->getSourceModelTriangleCount(sourceModelId) : 0;
}

bool ClashSrcGeometryLoader::mergeMeshesIntoBuffers(const std::vector<qz::qzTriMesh*>& meshes,
                                                    tGeometry& geometry) {
  std::uint64_t vertexTotal = 0, triangleTotal = 0;
  for (const qz::qzTriMesh* mesh : meshes) {
    const qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
    vertexTotal += vertices ? std::uint64_t(vertices->GetVertexQuantity()) : 0;
    triangleTotal += std::uint64_t(mesh->GetTriangleQuantity());
  }
  if (vertexTotal == 0 || triangleTotal == 0) return true;
  // The totals are summed in 64 bits so that they can be compared before the casts to int below;
  // the limit allows 715827882 triangles, whose 2147483646 indices still fit.
  if (vertexTotal > std::uint64_t(INT_MAX) || 3 * triangleTotal > std::uint64_t(INT_MAX)) return false;
  qz::qzAttributes positions;
  positions.SetPositionChannels(3);
  // The smart pointers own the new buffers until the end, so a return from the loop below frees
  // them and leaves the geometry's old buffers in place.
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(positions, int(vertexTotal));
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(3 * triangleTotal), qz::qzIndexBuffer::IBT_32);
  int base = 0, at = 0;
  std::int32_t* out = indices->getData();
  for (const qz::qzTriMesh* mesh : meshes) {
    const qz::qzVertexBuffer* source = mesh->getVertexBuffer().get();
    const int count = source ? source->GetVertexQuantity() : 0;
    for (int v = 0; v < count; ++v) vertices->Position3(base + v) = source->Position3(v);
    for (int t = 0; t < mesh->GetTriangleQuantity(); ++t) {
      int i[3] = {0, 0, 0};
      // False for a corner past its own mesh, which would otherwise name a
      // vertex of the next one.
      if (!mesh->GetTriangle(t, i[0], i[1], i[2])) return false;
      // With meshes of 4 and 3 vertices, base is 4 for the second one, and its triangle (0, 1, 2)
      // is written as 4, 5, 6.
      for (int corner : i) out[at++] = base + corner;
    }
    base += count;
  }
  // The library takes one reference on each buffer and gives it back.
  if (geometry.mVertexBuffer) geometry.mVertexBuffer->DecrementReferences();
  if (geometry.mIndexBuffer) geometry.mIndexBuffer->DecrementReferences();
  geometry.mVertexBuffer = vertices.get();
  geometry.mIndexBuffer = indices.get();
  // The geometry holds raw pointers, so it needs references of its own before the local smart
  // pointers give theirs up on return.
  geometry.mVertexBuffer->IncrementReferences();
  geometry.mIndexBuffer->IncrementReferences();
  return true;
}

} // namespace kv
