#pragma once

// Meshes of the software feed's tests: real vertex and index buffers with
// the low-definition model's channels (position, fog = instance id,
// texture u of set 0 = material value), and wrappers built over them with
// the linear builder.

#include <LumerisPlugin/GeometryBVHWrapper.h>

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <array>
#include <cstdint>
#include <vector>

namespace softfeedtest {

struct Vertex {
  float x, y, z;
  float fog = 0.0f;
  float u = 0.0f;
};

/// Positions, and fog and u when asked for.
inline qz::qzVertexBuffer* makeVertices(const std::vector<Vertex>& vertices, bool fog = true, bool u = true) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  if (fog) layout.SetFogChannels(1);
  if (u) layout.SetTCoordChannels(0, 1);
  auto* buffer = new qz::qzVertexBuffer(layout, int(vertices.size()));
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    buffer->Position3(int(i)) = Wm4::Vector3<float>(vertices[i].x, vertices[i].y, vertices[i].z);
    if (fog) buffer->Fog1(int(i)) = vertices[i].fog;
    if (u) buffer->TCoord1(0, int(i)) = vertices[i].u;
  }
  return buffer;
}

inline qz::qzIndexBuffer* makeIndices(const std::vector<std::int32_t>& indices) {
  auto* buffer = new qz::qzIndexBuffer(int(indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) (*buffer)[int(i)] = indices[i];
  return buffer;
}

/// A counted wrapper over the buffers with a hierarchy of at most
/// `perLeaf` triangles a leaf and its leaf-local tables.
inline kv::GeometryBVHWrapper* makeWrapper(qz::qzVertexBuffer* vertices, qz::qzIndexBuffer* indices,
                                           unsigned perLeaf) {
  auto* wrapper = new kv::GeometryBVHWrapper;
  wrapper->incrementReferences();
  qzLinearGenericBVHBuilder builder;
  builder.setMaxPrimitivesPerLeaf(perLeaf);
  kv::GeometryBVHWrapper::fillBuilderFromTriangles(builder, qzBVHTriangleContainer(vertices, indices));
  builder.build(wrapper->editBVH(), nullptr, 10);
  wrapper->setBuffers(vertices, indices);
  std::vector<std::uint64_t> pairs;
  std::vector<std::uint32_t> slots;
  wrapper->buildLeafLocalTables(pairs, slots);
  return wrapper;
}

/// Releases a counted wrapper at the end of a scope.
struct Held {
  kv::GeometryBVHWrapper* wrapper;
  ~Held() {
    if (wrapper != nullptr) wrapper->decrementReferences();
  }
  kv::GeometryBVHWrapper* operator->() const { return wrapper; }
  kv::GeometryBVHWrapper& operator*() const { return *wrapper; }
};

/// One triangle a unit apart along x per entry of `instances`, its three
/// vertices carrying that instance id and material value 2.
inline qz::qzGeometry* rowOfTriangles(const std::vector<std::uint32_t>& instances, float spacing = 10.0f) {
  std::vector<Vertex> vertices;
  std::vector<std::int32_t> indices;
  for (std::size_t t = 0; t < instances.size(); ++t) {
    const float x = float(t) * spacing;
    const float id = float(instances[t]);
    vertices.push_back({x, 0, 0, id, 2.0f});
    vertices.push_back({x + 1, 0, 0, id, 2.0f});
    vertices.push_back({x, 1, 0, id, 2.0f});
    for (int k = 0; k < 3; ++k) indices.push_back(std::int32_t(3 * t + k));
  }
  return new qz::qzGeometry(makeVertices(vertices), makeIndices(indices));
}

/// The primitive positions of the leaves under `node`, depth first, left
/// before right.
inline std::vector<unsigned> leafPositions(const qzGenericBVH& bvh, unsigned node = 0) {
  std::vector<unsigned> positions;
  std::vector<unsigned> stack{node};
  while (!stack.empty()) {
    const qzGNode& current = bvh.getNode(stack.back());
    stack.pop_back();
    if (!current.isLeaf()) {
      stack.push_back(current.getRightChildIdx());
      stack.push_back(current.getLeftChildIdx());
      continue;
    }
    for (unsigned p = current.getPrimStartIdx(); p < current.getPrimStartIdx() + current.getNoPrimitives(); ++p)
      positions.push_back(p);
  }
  return positions;
}

} // namespace softfeedtest
