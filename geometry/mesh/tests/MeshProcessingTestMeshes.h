#pragma once

// Meshes made in code for the mesh-processing tests and benchmarks: any
// vertex layout, and closed spheres made of a subdivided cube projected onto
// the unit sphere (every vertex of valency 4 to 6, no poles), and flat
// grids.

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace meshtest {

using tVector3f = Wm4::Vector3<float>;
using tTriangles = std::vector<std::array<std::uint32_t, 3>>;

inline qz::qzAttributes positionsOnly() {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  return attributes;
}

/// Positions, normals and colour 0.
inline qz::qzAttributes withNormalsAndColour() {
  qz::qzAttributes layout = positionsOnly();
  layout.SetNormalChannels(3);
  layout.SetColorChannels(0, 3);
  return layout;
}

/// A new mesh with the positions and triangles as given in the layout (its
/// other channels zero).
inline qz::qzPointer<qz::qzTriMesh> makeMesh(const std::vector<tVector3f>& positions, const tTriangles& triangles,
                                             const qz::qzAttributes& attributes = positionsOnly()) {
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(attributes, int(positions.size()));
  for (std::size_t i = 0; i < positions.size(); ++i) vertices->Position3(int(i)) = positions[i];
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(3 * triangles.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t t = 0; t < triangles.size(); ++t)
    for (int k = 0; k < 3; ++k) (*indices)[int(3 * t) + k] = std::int32_t(triangles[t][std::size_t(k)]);
  return new qz::qzTriMesh(vertices.get(), indices.get());
}

/// The same as a geometry, for the operations that take one.
inline qz::qzPointer<qz::qzGeometry> geometryOf(const std::vector<tVector3f>& positions, const tTriangles& triangles,
                                                const qz::qzAttributes& attributes = positionsOnly()) {
  const qz::qzPointer<qz::qzTriMesh> mesh = makeMesh(positions, triangles, attributes);
  return new qz::qzGeometry(mesh->getVertexBuffer().get(), mesh->getIndexBuffer().get());
}

struct tSoup {
  std::vector<tVector3f> positions;
  tTriangles triangles;
};

/// The unit cube's surface cut into n x n squares a face, two triangles a
/// square, facing out, its vertices moved onto the unit sphere (12 n^2
/// triangles) or left on the cube (flat).
inline tSoup cubeSphere(int n, bool onSphere = true) {
  tSoup soup;
  std::map<std::array<int, 3>, std::uint32_t> numbers;
  const auto vertex = [&](std::array<int, 3> lattice) {
    const auto [at, added] = numbers.emplace(lattice, std::uint32_t(soup.positions.size()));
    if (added) {
      tVector3f p(2.0f * float(lattice[0]) / float(n) - 1.0f, 2.0f * float(lattice[1]) / float(n) - 1.0f,
                  2.0f * float(lattice[2]) / float(n) - 1.0f);
      if (onSphere) p.Normalize();
      soup.positions.push_back(p);
    }
    return at->second;
  };
  for (int axis = 0; axis < 3; ++axis)
    for (const int side : {0, n}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      // (u, v, axis) is right-handed: the side at n faces +axis.
      const bool outward = side == n;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          std::uint32_t corner[4];
          const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          for (int k = 0; k < 4; ++k) {
            std::array<int, 3> lattice{};
            lattice[std::size_t(axis)] = side;
            lattice[std::size_t(u)] = i + steps[k][0];
            lattice[std::size_t(v)] = j + steps[k][1];
            corner[k] = vertex(lattice);
          }
          if (outward) {
            soup.triangles.push_back({corner[0], corner[1], corner[2]});
            soup.triangles.push_back({corner[0], corner[2], corner[3]});
          } else {
            soup.triangles.push_back({corner[0], corner[2], corner[1]});
            soup.triangles.push_back({corner[0], corner[3], corner[2]});
          }
        }
    }
  return soup;
}

/// An n x n grid of unit squares in z = 0, two triangles a square, facing
/// +z: (n + 1)^2 vertices, row by row.
inline tSoup flatGrid(std::uint32_t n) {
  tSoup soup;
  for (std::uint32_t y = 0; y <= n; ++y)
    for (std::uint32_t x = 0; x <= n; ++x) soup.positions.emplace_back(float(x), float(y), 0.0f);
  for (std::uint32_t y = 0; y < n; ++y)
    for (std::uint32_t x = 0; x < n; ++x) {
      const std::uint32_t a = y * (n + 1) + x;
      soup.triangles.push_back({a, a + 1, a + n + 2});
      soup.triangles.push_back({a, a + n + 2, a + n + 1});
    }
  return soup;
}

/// Two copies of flatGrid(n), the second lifted by `gap` along z: parts
/// that only a close-pair search joins.
inline tSoup twoSheets(std::uint32_t n, float gap) {
  tSoup soup = flatGrid(n);
  const std::uint32_t V = std::uint32_t(soup.positions.size());
  for (std::uint32_t v = 0; v < V; ++v) soup.positions.push_back(soup.positions[v] + tVector3f(0, 0, gap));
  for (std::uint32_t t = 0, T = std::uint32_t(soup.triangles.size()); t < T; ++t)
    soup.triangles.push_back({soup.triangles[t][0] + V, soup.triangles[t][1] + V, soup.triangles[t][2] + V});
  return soup;
}

/// The vertex buffer's bytes.
inline std::string bytesOf(const qz::qzVertexBuffer& vertices) {
  return std::string(reinterpret_cast<const char*>(vertices.getDataByte()),
                     std::size_t(vertices.GetVertexQuantity()) * std::size_t(vertices.GetVertexSizeByte()));
}

/// FNV-1a over the bytes, carried on from h: a fingerprint of results that
/// must stay the same to the byte.
inline std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t h = 14695981039346656037ull) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

/// The fingerprint of the mesh's vertex bytes and index list.
inline std::uint64_t fingerprintOf(const qz::qzTriMesh& mesh) {
  const std::string vertices = bytesOf(*mesh.getVertexBuffer());
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  std::vector<std::int32_t> list(std::size_t(indices.GetIndexQuantity()));
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = indices[int(i)];
  return fnv1a(list.data(), list.size() * sizeof(std::int32_t), fnv1a(vertices.data(), vertices.size()));
}

/// The mesh's triangles as stored.
inline tTriangles trianglesOf(const qz::qzTriMesh& mesh) {
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  tTriangles triangles;
  for (int i = 0; i + 2 < indices.GetIndexQuantity(); i += 3)
    triangles.push_back({std::uint32_t(indices[i]), std::uint32_t(indices[i + 1]), std::uint32_t(indices[i + 2])});
  return triangles;
}

/// Whether every directed side appears exactly once and its reverse too: a
/// closed, consistently oriented surface.
inline bool isClosedManifold(const tTriangles& triangles) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> sides;
  for (const auto& t : triangles)
    for (int k = 0; k < 3; ++k)
      if (!sides.emplace(t[std::size_t(k)], t[std::size_t(k + 1) % 3]).second) return false;
  for (const auto& [a, b] : sides)
    if (!sides.count({b, a})) return false;
  return true;
}

} // namespace meshtest
