/*
 * Turns a byte buffer that holds one serialized object into a scene-graph spatial and, on request,
 * converts its normals to another storage format. The bytes are wrapped in a read-only device, the
 * caller's driver parses them, the single result is handed out, and then the vertex buffers found
 * below it are converted in place. Failures are logged at debug level and returned as GDR_Failed.
 */
#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <LiveGenCore/ofNormalFormat.h>
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace ofLoader {

namespace {

qz::qzLogObject debug() { return qz::qzLogObject(qz::DEBUG, "ofgeom", qz::qzLog::editPtr()); }

} // namespace

GeometricDataRetrieverInterface::~GeometricDataRetrieverInterface() = default;

// A conversion can fail after *out is set, so callers must go by the returned result, not by the
// pointer.
GeometricDataRetrieverInterface::GetGeometricDataResult GeometricDataRetrieverInterface::ExtractSpatialFromQubBuffer(
    qz::qzCoreMeshDriver* driver, const std::vector<char>& bytes, qz::qzPointer<qz::qzSpatial>* out,
    tNormalFormat stored, tNormalFormat wanted) {
  if (!out) return GDR_Success;
  *out = nullptr;
  if (!driver) {
    debug() << "ExtractSpatialFromQubBuffer QzStream is missing";
    return GDR_Failed;
  }
  // Declared outside the inner block because spatial below is a raw pointer into it: the object
  // must stay held until *out takes it.
  qz::qzCoreMeshDriver::tObjects objects;
  {
    qz::qzIoDeviceByteContainerReadOnly device(bytes.data(), bytes.size());
    qz::qzCatalog<qz::qzImage> images("images");
    if (!driver->loadMeshes(objects, device, nullptr, {}, images)) {
      debug() << "ExtractSpatialFromQubBuffer fail to load mesh";
      return GDR_Failed;
    }
  }
  // GeometryFormatDriver meets this with any number of meshes, since it puts them all under one
  // root.
  if (objects.size() != 1) {
    debug() << "ExtractSpatialFromQubBuffer unexpected object count " << objects.size();
    return GDR_Failed;
  }
  auto* spatial = dynamic_cast<qz::qzSpatial*>(objects[0].get());
  if (!spatial) {
    debug() << "ExtractSpatialFromQubBuffer mesh is null";
    return GDR_Failed;
  }
  *out = spatial;
  if (wanted == of::ofBuildProperties::NF_Invalid) return GDR_Success;
  std::vector<qz::qzTriMesh*> meshes;
  qz::qzMeshUtils::GetMeshes(meshes, spatial, true);
  for (qz::qzTriMesh* mesh : meshes) {
    qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
    if (!vertices || !of::normalformat::ConvertPositionAndNormal(*vertices, stored, wanted)) {
      debug() << "ExtractSpatialFromQubBuffer fail to convert normal format";
      return GDR_Failed;
    }
  }
  return GDR_Success;
}

} // namespace ofLoader
