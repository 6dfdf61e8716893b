#pragma once

// Meshes made in code for the assembly analysis tests and benchmark.

#include <QzTestMeshes.h>

#include <Wm4/Triangle3.h>
#include <Wm4/Vector3.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace assemblytest {

using V3 = Wm4::Vector3<float>;

struct MeshData {
  std::vector<V3> positions;
  std::vector<std::int32_t> indices;

  Wm4::Triangle3<float> triangle(std::size_t i) const {
    return Wm4::Triangle3<float>(positions[std::size_t(indices[3 * i])], positions[std::size_t(indices[3 * i + 1])],
                                 positions[std::size_t(indices[3 * i + 2])]);
  }
  std::size_t triangleCount() const { return indices.size() / 3; }
};

inline qz::qzPointer<qz::qzTriMesh> makeMesh(const MeshData& data) {
  return qztest::makeTriMesh(data.positions, data.indices);
}

/// The mesh with vertex normals: normals[i] for vertex i, or one normal for
/// every vertex when a single one is given.
inline qz::qzPointer<qz::qzTriMesh> makeMesh(const MeshData& data, const std::vector<V3>& normals) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  auto* vertices = new qz::qzVertexBuffer(attributes, int(data.positions.size()));
  for (std::size_t i = 0; i < data.positions.size(); ++i) {
    vertices->Position3(int(i)) = data.positions[i];
    vertices->Normal3(int(i)) = normals.size() == 1 ? normals[0] : normals[i];
  }
  auto* indices = new qz::qzIndexBuffer(int(data.indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < data.indices.size(); ++i) (*indices)[int(i)] = data.indices[i];
  return new qz::qzTriMesh(vertices, indices);
}

/// The box from `low` to `low + side` as 8 corners (corner x + 2y + 4z) and
/// 12 triangles, two per face in the order -z, +z, -y, +y, -x, +x, facing
/// outwards (or inwards when insideOut).
inline MeshData box(const V3& low, const V3& side, bool insideOut = false) {
  MeshData m;
  for (int c = 0; c < 8; ++c)
    m.positions.push_back(low + V3(c & 1 ? side[0] : 0.0f, c & 2 ? side[1] : 0.0f, c & 4 ? side[2] : 0.0f));
  const std::int32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                     {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (const auto& f : faces) {
    if (insideOut)
      m.indices.insert(m.indices.end(), {f[0], f[2], f[1]});
    else
      m.indices.insert(m.indices.end(), {f[0], f[1], f[2]});
  }
  return m;
}

inline MeshData cube(const V3& low, float side = 1.0f, bool insideOut = false) {
  return box(low, V3(side, side, side), insideOut);
}

inline MeshData singleTriangle(const V3& a, const V3& b, const V3& c) {
  MeshData m;
  m.positions = {a, b, c};
  m.indices = {0, 1, 2};
  return m;
}

/// n triangles of random shape, each within `size` of a random centre in
/// the box from `low` to `low + extent`.
inline MeshData triangleSoup(std::mt19937& random, int n, const V3& low, float extent, float size) {
  std::uniform_real_distribution<float> place(0.0f, extent), offset(-size, size);
  MeshData m;
  for (int i = 0; i < n; ++i) {
    const V3 c = low + V3(place(random), place(random), place(random));
    for (int k = 0; k < 3; ++k) {
      m.positions.push_back(c + V3(offset(random), offset(random), offset(random)));
      m.indices.push_back(std::int32_t(m.positions.size() - 1));
    }
  }
  return m;
}

/// A latitude-longitude sphere of rows x columns quads (2 rows x columns
/// triangles) facing outwards, its radius waved by bump.
inline MeshData bumpySphere(int rows, int columns, const V3& centre, float radius, float bump) {
  MeshData m;
  const float pi = 3.14159265358979f;
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      const float theta = pi * float(r) / float(rows), phi = 2.0f * pi * float(c) / float(columns);
      const float rr = radius * (1.0f + bump * std::sin(7.0f * theta) * std::sin(9.0f * phi));
      m.positions.push_back(centre + V3(std::sin(theta) * std::cos(phi) * rr, std::sin(theta) * std::sin(phi) * rr,
                                        std::cos(theta) * rr));
    }
  const auto at = [columns](int r, int c) { return std::int32_t(r * (columns + 1) + c); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      m.indices.insert(m.indices.end(), {at(r, c), at(r + 1, c), at(r, c + 1)});
      m.indices.insert(m.indices.end(), {at(r, c + 1), at(r + 1, c), at(r + 1, c + 1)});
    }
  return m;
}

/// A 200 x 200 sheet at height z waved by up to 5 (sin of x times cos of y),
/// of rows x columns quads (2 rows x columns triangles).
inline MeshData wavySheet(int rows, int columns, float z) {
  MeshData m;
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j <= columns; ++j) {
      const float x = 200.0f * float(i) / float(rows), y = 200.0f * float(j) / float(columns);
      m.positions.push_back(V3(x, y, z + 5.0f * std::sin(x * 0.05f) * std::cos(y * 0.04f)));
    }
  const auto at = [columns](int i, int j) { return std::int32_t(i * (columns + 1) + j); };
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
      m.indices.insert(m.indices.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return m;
}

/// The side of a cylinder about the z axis through centre (radius, from
/// z = 0 to length above it), over the angles from `from` to `to` radians
/// in `segments` strips, facing outwards (a pin or shaft) or inwards (a
/// hole or bearing shell). `place` maps each local point, so the tube can
/// lie along another axis.
template <typename Place>
inline MeshData tube(float radius, float length, int segments, float from, float to, bool inward, Place place) {
  MeshData m;
  for (int s = 0; s <= segments; ++s) {
    const float angle = from + (to - from) * float(s) / float(segments);
    for (float z : {0.0f, length})
      m.positions.push_back(place(V3(radius * std::cos(angle), radius * std::sin(angle), z)));
  }
  for (int s = 0; s < segments; ++s) {
    const std::int32_t a = 2 * s, b = a + 1, c = a + 2, d = a + 3;
    if (inward)
      m.indices.insert(m.indices.end(), {a, b, c, c, b, d});
    else
      m.indices.insert(m.indices.end(), {a, c, b, c, d, b});
  }
  return m;
}

} // namespace assemblytest
