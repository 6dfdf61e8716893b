/*
 * Builds indexed triangle lists from a few parameters and answers nearest-hit queries over such
 * lists through Embree. One MeshData can feed both makeMesh and EmbreeOracle, which receive the
 * same index triples in the same order, so a triangle number from the oracle is the position of
 * its triple in `indices`. The oracle copies positions and indices into Embree's buffers and
 * commits the scene while it is constructed, so it can be queried at once and doesn't need the
 * MeshData afterwards.
 */
#pragma once

// Meshes made in code for the hierarchy tests and benchmarks, and Embree's
// nearest-hit query over the same triangles (the oracle of the ray tests;
// Embree is linked into the tests and the benchmark only).

#include <QzTestMeshes.h>

#include <Wm4/Vector3.h>

#include <embree3/rtcore.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace bvhtest {

struct MeshData {
  std::vector<Wm4::Vector3<float>> positions;
  // Three zero-based indices into `positions` per triangle.
  std::vector<std::int32_t> indices;
};

inline qz::qzPointer<qz::qzTriMesh> makeMesh(const MeshData& data) {
  return qztest::makeTriMesh(data.positions, data.indices);
}

/// A latitude-longitude sphere of rows x columns quads, its radius waved by
/// bump, triangles facing outwards.
inline MeshData bumpySphere(int rows, int columns, float radius, float bump) {
  MeshData m;
  const float pi = 3.14159265358979f;
  // Both loops include their end value: the last column repeats the first one's places, up to
  // rounding, and each pole is a whole row of coincident vertices. Pole quads therefore each
  // contribute one triangle of practically no area.
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      const float theta = pi * float(r) / float(rows), phi = 2.0f * pi * float(c) / float(columns);
      const float rr = radius * (1.0f + bump * std::sin(20.0f * theta) * std::sin(20.0f * phi));
      m.positions.emplace_back(std::sin(theta) * std::cos(phi) * rr, std::sin(theta) * std::sin(phi) * rr,
                               std::cos(theta) * rr);
    }
  // Rows are columns + 1 vertices long: with 4 columns, at(1, 2) is 1 * 5 + 2 = 7.
  const auto at = [columns](int r, int c) { return std::int32_t(r * (columns + 1) + c); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      m.indices.insert(m.indices.end(), {at(r, c), at(r + 1, c), at(r, c + 1)});
      m.indices.insert(m.indices.end(), {at(r, c + 1), at(r + 1, c), at(r + 1, c + 1)});
    }
  return m;
}

/// n triangles of random size and orientation scattered in a cube of side
/// `side`, overlapping one another.
inline MeshData triangleSoup(int n, float side, unsigned seed) {
  MeshData m;
  std::mt19937 random(seed);
  // Offsets reach 5% of `side` either way, so corners can lie slightly outside the cube: for side
  // 10, between -0.5 and 10.5.
  std::uniform_real_distribution<float> place(0.0f, side), offset(-side * 0.05f, side * 0.05f);
  for (int i = 0; i < n; ++i) {
    const Wm4::Vector3<float> c(place(random), place(random), place(random));
    for (int k = 0; k < 3; ++k) {
      m.positions.push_back(c + Wm4::Vector3<float>(offset(random), offset(random), offset(random)));
      // Triangles share no vertices, so the indices simply count up from 0.
      m.indices.push_back(std::int32_t(m.positions.size() - 1));
    }
  }
  return m;
}

/// Embree's scene over one mesh.
class EmbreeOracle {
public:
  explicit EmbreeOracle(const MeshData& m) : device(rtcNewDevice("threads=1")), scene(rtcNewScene(device)) {
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), m.positions.size()));
    for (std::size_t i = 0; i < m.positions.size(); ++i)
      for (int a = 0; a < 3; ++a) v[3 * i + std::size_t(a)] = m.positions[i][a];
    auto* t = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0,
                                                                  RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t),
                                                                  m.indices.size() / 3));
    for (std::size_t i = 0; i < m.indices.size(); ++i) t[i] = std::uint32_t(m.indices[i]);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // Attaching gave the scene its own reference, so the local one can go.
    rtcReleaseGeometry(geometry);
    // Builds the hierarchy; queries are valid only after this commit.
    rtcCommitScene(scene);
  }
  ~EmbreeOracle() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
  EmbreeOracle(const EmbreeOracle&) = delete;
  EmbreeOracle& operator=(const EmbreeOracle&) = delete;

  struct Hit {
    bool hit = false;
    // Measured in lengths of the ray direction, which needn't be normalised: from z = -3 along (0,
    // 0, 2), a surface at z = -1 gives t = 1.
    float t = 0.0f;
    unsigned triangle = 0xFFFFFFFFu;
    float u = 0.0f, v = 0.0f;
  };

  Hit intersect(const Wm4::Vector3<float>& o, const Wm4::Vector3<float>& d, float tMin, float tMax) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = o[0];
    rh.ray.org_y = o[1];
    rh.ray.org_z = o[2];
    rh.ray.dir_x = d[0];
    rh.ray.dir_y = d[1];
    rh.ray.dir_z = d[2];
    rh.ray.tnear = tMin;
    rh.ray.tfar = tMax;
    rh.ray.mask = 0xFFFFFFFFu;
    // Embree writes this only on a hit, so the value still being here after the query means a
    // miss.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &rh);
    Hit hit;
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return hit;
    hit.hit = true;
    // On a hit Embree shortens tfar to the hit's distance.
    hit.t = rh.ray.tfar;
    hit.triangle = rh.hit.primID;
    hit.u = rh.hit.u;
    hit.v = rh.hit.v;
    return hit;
  }

private:
  // Declared before `scene` because members are initialised in this order and the scene is created
  // from the device.
  RTCDevice device;
  RTCScene scene;
};

} // namespace bvhtest
