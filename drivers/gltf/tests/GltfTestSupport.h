#pragma once

// Test-side pieces of the glTF tests: documents made with tinygltf's model
// and writer (the library's own compiled copy), loading and saving through
// the driver over memory and scene walks (temporary folders and whole files
// come from qzSystem's test support).

#include "QzTestSupport.h"
#include "qzTinyGltf.h"

#include <qzGltf/GltfMeshDriver.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace qztest {

using tObjects = qz::qzCoreMeshDriver::tObjects;

/// A glTF model under construction: each add... appends one item and answers
/// its index.
struct GltfDocument {
  tinygltf::Model model;

  GltfDocument() {
    model.asset.version = "2.0";
    model.scenes.emplace_back();
    model.defaultScene = 0;
  }

  int addBuffer(std::vector<unsigned char> bytes) {
    tinygltf::Buffer buffer;
    buffer.data = std::move(bytes);
    model.buffers.push_back(std::move(buffer));
    return int(model.buffers.size()) - 1;
  }
  int addView(int buffer, std::size_t offset, std::size_t length, std::size_t stride = 0, int target = 34962) {
    tinygltf::BufferView view;
    view.buffer = buffer;
    view.byteOffset = offset;
    view.byteLength = length;
    view.byteStride = stride;
    view.target = target;
    model.bufferViews.push_back(view);
    return int(model.bufferViews.size()) - 1;
  }
  int addAccessor(int view, std::size_t offset, int componentType, std::size_t count, int type,
                  bool normalized = false) {
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.byteOffset = offset;
    accessor.componentType = componentType;
    accessor.count = count;
    accessor.type = type;
    accessor.normalized = normalized;
    model.accessors.push_back(accessor);
    return int(model.accessors.size()) - 1;
  }
  /// The values in a buffer of their own, with one view over them.
  template <class T> int addView(const std::vector<T>& values, int target = 34962, std::size_t stride = 0) {
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    const std::size_t size = bytes.size();
    return addView(addBuffer(std::move(bytes)), 0, size, stride, target);
  }
  int addPositions(const std::vector<float>& xyz) {
    return addAccessor(addView(xyz), 0, TINYGLTF_COMPONENT_TYPE_FLOAT, xyz.size() / 3, TINYGLTF_TYPE_VEC3);
  }
  int addIndices(const std::vector<std::uint32_t>& indices) {
    return addAccessor(addView(indices, 34963), 0, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size(),
                       TINYGLTF_TYPE_SCALAR);
  }
  /// A mesh of one primitive.
  int addMesh(int positions, int indices, int mode = TINYGLTF_MODE_TRIANGLES, int normals = -1, int material = -1,
              const std::string& name = "mesh") {
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = positions;
    if (normals >= 0) primitive.attributes["NORMAL"] = normals;
    primitive.indices = indices;
    primitive.mode = mode;
    primitive.material = material;
    tinygltf::Mesh mesh;
    mesh.name = name;
    mesh.primitives.push_back(primitive);
    model.meshes.push_back(mesh);
    return int(model.meshes.size()) - 1;
  }
  int addNode(int mesh = -1, const std::string& name = "node", std::vector<int> children = {}) {
    tinygltf::Node node;
    node.mesh = mesh;
    node.name = name;
    node.children = std::move(children);
    model.nodes.push_back(node);
    return int(model.nodes.size()) - 1;
  }
  /// A root of the default scene.
  int addRoot(int mesh = -1, const std::string& name = "node") {
    const int node = addNode(mesh, name);
    model.scenes[0].nodes.push_back(node);
    return node;
  }
  /// A triangle (0,0,0), (1,0,0), (0,1,0) with indices 0 1 2, as a mesh;
  /// its positions are buffer 0.
  int addTriangleMesh(const std::string& name = "triangle") {
    const int positions = addPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const int indices = addIndices({0, 1, 2});
    return addMesh(positions, indices, TINYGLTF_MODE_TRIANGLES, -1, -1, name);
  }

  /// JSON with the buffers embedded, or the binary container.
  std::string write(bool binary) const {
    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    writer.WriteGltfSceneToStream(&model, out, false, binary);
    return out.str();
  }
};

inline const qz::GltfMeshDriver& driver() {
  static const qz::GltfMeshDriver sDriver;
  return sDriver;
}

/// The bytes loaded through the device form; null when the load fails,
/// with the driver's messages in messages.
inline qz::qzPointer<qz::qzScene> loadBytes(const std::string& bytes, std::vector<qz::qzErrorMessage>* messages = nullptr,
                                           const qz::qzVariant::qzVariantMapImpl& options = {}) {
  std::string copy = bytes;
  qz::qzIoDeviceByteContainer<std::string> device(copy);
  tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  driver().clearErrorMessages();
  const bool loaded = driver().loadMeshes(out, device, nullptr, options, images);
  if (messages) driver().getLastErrorsAndWarnings(*messages);
  if (!loaded || out.size() != 1) return {};
  return qz::qzPointer<qz::qzScene>(dynamic_cast<qz::qzScene*>(out[0].get()));
}

inline qz::qzPointer<qz::qzScene> load(const GltfDocument& document, bool binary = false) {
  return loadBytes(document.write(binary));
}

/// The spatial saved through the device form, empty when the save fails.
inline std::string saveBytes(qz::qzSpatial* root, bool binary) {
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  qz::qzVariant::qzVariantMapImpl options;
  if (binary) options[qz::GltfMeshDriver::sOptionOriginalFile] = std::string("export.glb");
  tObjects objects{qz::qzPointer<qz::qzObject>(root)};
  if (!driver().saveMeshes(objects, device, nullptr, options, false)) bytes.clear();
  return bytes;
}

/// The geometries of a tree, depth first in child order.
inline void collectGeometries(const qz::qzSpatial* spatial, std::vector<const qz::qzGeometry*>& out) {
  if (!spatial) return;
  if (spatial->IsDerived(qz::qzGeometry::TYPE)) out.push_back(static_cast<const qz::qzGeometry*>(spatial));
  if (!spatial->IsDerived(qz::qzNode::TYPE)) return;
  const auto* node = static_cast<const qz::qzNode*>(spatial);
  for (int i = 0; i < node->getNbChildren(); ++i) collectGeometries(node->getChild(i), out);
}

inline std::vector<const qz::qzGeometry*> geometries(const qz::qzSpatial* spatial) {
  std::vector<const qz::qzGeometry*> out;
  collectGeometries(spatial, out);
  return out;
}

/// The indices of a geometry.
inline std::vector<std::uint32_t> indicesOf(const qz::qzGeometry& geometry) {
  const qz::qzIndexBuffer& buffer = *geometry.getIndexBuffer();
  std::vector<std::uint32_t> out;
  for (int i = 0; i < buffer.GetIndexQuantity(); ++i) out.push_back(std::uint32_t(buffer[i]));
  return out;
}

} // namespace qztest
