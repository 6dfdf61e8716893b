// The four-wide hierarchy over a mesh that came from a file: any vertex
// coordinates (NaN and infinities included) and any index values. The build
// must read nothing outside the buffers, keep every valid triangle exactly
// once and no other, and the three queries must only report valid triangles
// within their limits.
#include "FuzzMesh.h"

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzQBVH.h>

#include <qzSceneGraph/qzTriMesh.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "four-wide hierarchy: %s\n", what);
  std::abort();
}

constexpr std::size_t kRayFloats = 7;  // origin, direction, limit
constexpr std::size_t kRays = 2;

} // namespace

// Input: a leaf-size byte, a plane-count byte (modulo 9), two rays of seven
// floats, the planes' four floats each, then the mesh (FuzzMesh.h).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned leafSize = data[0];
  const unsigned noPlanes = data[1] % 9;
  data += 2;
  size -= 2;
  const std::size_t queryBytes = (kRays * kRayFloats + 4 * std::size_t(noPlanes)) * sizeof(float);
  if (size < queryBytes) return 0;
  std::vector<float> query(queryBytes / sizeof(float));
  std::memcpy(query.data(), data, queryBytes);
  data += queryBytes;
  size -= queryBytes;
  bvhfuzz::FuzzMesh fuzzMesh;
  if (!bvhfuzz::readMesh(data, size, fuzzMesh)) return 0;
  const qz::qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(fuzzMesh.vertices, fuzzMesh.indices);

  // Which triangles name only vertices of the mesh.
  const qzBVHTriangleContainer source(mesh.get());
  std::vector<int> valid(source.getQuantity(), 0);
  for (unsigned t = 0; t < source.getQuantity(); ++t) valid[t] = source.getBBox(t).isEmpty() ? 0 : 1;

  const auto form = qzQBVH::tQBVHDataFlags(qzQBVH::eTrianglesVertices | qzQBVH::eTrianglesEquations);
  qzQBVH q;
  q.buildFromMesh(form, *mesh, leafSize);
  std::vector<int> seen(valid.size(), 0);
  for (unsigned j = 0; j < q.getNoTriangleQuadruplets(); ++j)
    for (unsigned k = 0; k < 4; ++k) {
      const unsigned index = q.getTriangleIndices()[j].index[k];
      if (index == qzQBVH::sNoTriangle) continue;
      require(index < valid.size(), "lane names no triangle");
      ++seen[index];
    }
  // A triangle whose box is empty may still be valid (NaN corners): only
  // those with a box must all be there, and none may be there twice.
  for (std::size_t t = 0; t < valid.size(); ++t) {
    require(seen[t] <= 1, "triangle in two lanes");
    require(!valid[t] || seen[t] == 1, "valid triangle lost");
  }

  for (std::size_t r = 0; r < kRays; ++r) {
    const float* ray = query.data() + r * kRayFloats;
    const Wm4::Vector3<float> o(ray[0], ray[1], ray[2]), d(ray[3], ray[4], ray[5]);
    const float limit = ray[6];
    for (int policy = 0; policy < 3; ++policy) {
      float t = limit;
      Wm4::Vector2<float> b;
      unsigned triangle = 0;
      if (q.intersectRay(o, d, 0.0f, t, b, triangle, qzQBVH::tIntersectionPolicy(policy))) {
        require(triangle < valid.size() && seen[triangle] == 1, "ray hit names no kept triangle");
        require(t >= 0.0f && t < limit, "ray hit outside its limits");
      }
    }
    float t = limit;
    Wm4::Vector2<float> b;
    unsigned triangle = 0;
    if (q.intersectRaySymmetric(o, d, t, b, triangle)) {
      require(triangle < valid.size() && seen[triangle] == 1, "symmetric hit names no kept triangle");
      require(t >= 0.0f && t < std::fabs(limit), "symmetric hit outside its limit");
    }
  }

  std::vector<Wm4::Vector4<float>> planes;
  for (unsigned p = 0; p < noPlanes; ++p) {
    const float* f = query.data() + kRays * kRayFloats + 4 * p;
    planes.emplace_back(f[0], f[1], f[2], f[3]);
  }
  qzQBVH::tSOASinglePlaneEqn* set = qzQBVH::CreateSOAPlaneEquationSet(planes.data(), noPlanes);
  const bool inside = q.intersectConvexHull(set, noPlanes);
  qzQBVH::DeleteSOAPlaneEquationSet(set);
  if (noPlanes == 0) require(inside == (q.getNoNodes() + q.getNoTriangleQuadruplets() > 0), "no plane");
  return 0;
}
