// Arbitrary triangle meshes (indices beyond the vertex count, NaN and
// infinite positions, point and line triangles, up to 64 triangles) through
// the distance field: construction, single and batched potentials, rays
// and padded triangles from every vertex, the along-line samples, and
// remeshing at maximum level 4. Nothing crashes, a batch sample that
// reached a triangle names one, and every index of the remeshed mesh names
// one of its vertices.
#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "FuzzTriangleMesh.h"
#include "distancefield/tPotentialFromDF.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using tVector = Wm4::Vector3<float>;
using tBatch = qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "distance field: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The remesher writes its progress lines.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A flags byte (bit 0: remesh, bit 1: 16-bit indices, bit 2: the offset
  // relative to the mesh box), the offset float, the vertex count byte
  // (modulo 65), the vertices (three floats each), then triangles of three
  // index bytes (indices up to 255 may name no vertex).
  if (size < 6) return 0;
  const std::uint8_t flags = data[0];
  const float offset = meshfuzz::readFloat(data + 1);
  const std::uint32_t noVertices = data[5] % 65u;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  const qz::qzPointer<qz::qzTriMesh> mesh = meshfuzz::readMesh(data, size, 6, noVertices, 64, (flags & 2) != 0, layout);
  if (!mesh) return 0;
  const qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();

  qzSurfacicDistanceField field(mesh.get());
  if (flags & 4)
    field.setSurfaceOffsetWRTObjectScale(offset);
  else
    field.setSurfaceOffset(offset);
  const float r = field.getSurfaceOffset();

  // Queries from each vertex and from a point beside it.
  const std::uint32_t count = std::max<std::uint32_t>(noVertices, 1);
  tBatch samples(count), gradients(count);
  std::vector<float> potentials((count + 3) & ~3u), parameters((count + 3) & ~3u);
  std::vector<std::uint32_t> nearest((count + 3) & ~3u);
  const tPotentialFromDF potential(&field, -r, nearest.data());
  qzBBox box;
  for (std::uint32_t v = 0; v < count; ++v) {
    const tVector p = noVertices ? vertices->Position3(int(v)) : tVector(0.0f, 0.0f, 0.0f);
    const tVector beside = p + tVector(0.25f, -0.5f, 0.125f);
    samples.set(v, beside);
    box.selfExpand(beside);
    tVector direction;
    field.computePotential(beside);
    field.computeGradient(beside, direction);
    field.computePotentialAndGradient(p, direction);
    tVector gradient;
    potential.samplePotentialAndGradient(beside, gradient);
    float tMin = 0.0f, tMax = 10.0f;
    std::uint32_t triangle = 0;
    field.intersectRay(beside, tVector(0.0f, 0.6f, 0.8f), tMin, tMax, triangle, (v & 1) != 0);
    for (std::uint32_t t = 0; t < field.getNoTriangles(); ++t) {
      float tEnter = std::numeric_limits<float>::infinity(), tExit = -tEnter;
      field.intersectPaddedTriangle(t, beside, tVector(0.6f, 0.0f, 0.8f), tEnter, tExit);
      field.computeNearestTrianglePoint(t, beside);
    }
    parameters[v] = float(v);
  }
  potential.multisamplePotentialAndGradient(samples, count, box, potentials.data(), gradients);
  for (std::uint32_t v = 0; v < count; ++v) {
    if (!std::isfinite(potentials[v])) continue;
    require(nearest[v] < field.getNoTriangles(), "a batch sample's triangle is no triangle");
  }
  potential.isosurfaceInsideBBox(box);
  potential.multiSamplePotentialAndGradientAlongLine(samples.get(0), tVector(0.0f, 0.0f, 1.0f),
                                                     count, parameters.data(), potentials.data(),
                                                     gradients);

  if (flags & 1) {
    const qz::qzPointer<qz::qzTriMesh> remeshed = field.remeshV2(1 + (flags >> 6), 0.0001f, 4, 5);
    const int made = remeshed->getVertexBuffer()->GetVertexQuantity();
    const qz::qzIndexBuffer& out = *remeshed->getIndexBuffer();
    require(out.GetIndexQuantity() % 3 == 0, "a partial triangle");
    for (int i = 0; i < out.GetIndexQuantity(); ++i)
      require(out[i] >= 0 && out[i] < made, "an index of no vertex");
  }
  return 0;
}
