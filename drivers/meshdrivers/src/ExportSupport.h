#pragma once

// What the STL, SVG and DXF exports share: the one root they accept, the
// walk over its tree, the buffers of one geometry held in memory for a
// visit, and the save to a path through the device form.

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <Wm4/Vector3.h>

#include <fstream>
#include <string>

namespace qz::meshexport {

/// The root of an export: the list's one object when it is a spatial.
inline qzSpatial* exportRoot(const qzCoreMeshDriver::tObjects& objects) {
  if (objects.size() != 1 || !objects.front() || !objects.front()->IsDerived(qzSpatial::TYPE)) return nullptr;
  return static_cast<qzSpatial*>(objects.front().get());
}

inline bool cancelled(const qzProgressNotifierInterface* notifier) { return notifier && notifier->shouldCancel(); }

/// Visits the spatial, then, for a node, each child in slot order (empty
/// slots skipped), depth first, asking the notifier before each child. A
/// visit answers false to stop the whole walk. True when the walk went
/// through: neither cancelled nor stopped.
template <class Visit>
bool walkTree(qzSpatial& spatial, const qzProgressNotifierInterface* notifier, Visit& visit) {
  if (!visit(spatial)) return false;
  if (!spatial.IsDerived(qzNode::TYPE)) return true;
  const auto& node = static_cast<const qzNode&>(spatial);
  for (int i = 0; i < node.getNbChildren(); ++i) {
    qzSpatial* child = node.getChild(i);
    if (child == nullptr) continue;
    if (cancelled(notifier) || !walkTree(*child, notifier, visit)) return false;
  }
  return true;
}

/// Holds a geometry's vertex and index buffers in memory for its scope,
/// putting back afterwards what it loaded.
class GeometryData {
public:
  explicit GeometryData(const qzBaseGeometry& geometry)
      : mVertices(geometry.getVertexBuffer().get()), mIndices(geometry.getIndexBuffer().get()),
        mVertexLoader(mVertices), mIndexLoader(mIndices) {}

  /// Whether both buffers exist and are in memory, and positions have three
  /// coordinates at least.
  bool present() const {
    return mVertices && mIndices && mVertices->isCPUResident() && mIndices->isCPUResident() &&
           mVertices->GetAttributes().GetPositionChannels() >= 3;
  }
  /// Whether a buffer that exists could not be brought into memory.
  bool missing() const {
    return (mVertices && mVertices->GetVertexQuantity() > 0 && !mVertices->isCPUResident()) ||
           (mIndices && mIndices->GetIndexQuantity() > 0 && !mIndices->isCPUResident());
  }
  int vertexCount() const { return mVertices ? mVertices->GetVertexQuantity() : 0; }
  int indexCount() const { return mIndices ? mIndices->GetIndexQuantity() : 0; }
  /// The index at a position below indexCount, read at the buffer's width.
  std::uint32_t index(int position) const {
    return mIndices->GetIndexType() == qzIndexBuffer::IBT_16 ? mIndices->GetShortData()[position]
                                                            : std::uint32_t(mIndices->getData()[position]);
  }
  bool isVertex(std::uint32_t index) const { return index < std::uint32_t(vertexCount()); }
  Wm4::Vector3<float> position(std::uint32_t vertex) const { return mVertices->Position3(int(vertex)); }

private:
  qzVertexBuffer* mVertices;
  qzIndexBuffer* mIndices;
  qzDataLoader mVertexLoader;
  qzDataLoader mIndexLoader;
};

/// The path form of a write-only driver: the file is created (or emptied)
/// for binary writing under the path's bytes as they are, and the driver's
/// device form writes it. True only when that succeeded and the file was
/// closed whole.
inline bool saveToPath(const qzCoreMeshDriver& driver, const qzCoreMeshDriver::tObjects& objects,
                       const std::string& path, qzProgressNotifierInterface* notifier,
                       const qzVariant::qzVariantMapImpl& options, bool append) {
  std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return false;
  qzIoDeviceStdStreamProxy device(nullptr, &file);
  const bool saved = driver.saveMeshes(objects, device, notifier, options, append);
  // The last bytes leave the file's buffer only here: a full disk shows now.
  file.close();
  return saved && !file.fail();
}

} // namespace qz::meshexport
