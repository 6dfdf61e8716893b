// Arbitrary triangle meshes (indices beyond the vertex count, NaN and
// infinite positions, 16-bit index buffers, up to 32 triangles) through the
// isotropic sampler at any density, the marching-cubes remesh without
// refinement rounds, and the edge splitting by depth rays. Nothing crashes,
// every sample is finite, and every index of a remeshed or split mesh names
// one of its vertices. Work is bounded by the harness: the sampler runs on
// grids of at most 8 cells per axis, the remesh and the edge splitting on
// meshes at most 16 offsets across (invalid offsets and densities always
// run: they are refused at once).
#include <qzMeshLib/qzIsotropicSurfaceSampler.h>
#include <qzMeshLib/qzSurfacicDistanceField.h>

#include "FuzzTriangleMesh.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using tVector = Wm4::Vector3<float>;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "sampler and remesh: %s\n", what);
  std::abort();
}

void requireIndexed(const qz::qzTriMesh& mesh) {
  const int made = mesh.getVertexBuffer()->GetVertexQuantity();
  const qz::qzIndexBuffer& out = *mesh.getIndexBuffer();
  require(out.GetIndexQuantity() % 3 == 0, "a partial triangle");
  for (int i = 0; i < out.GetIndexQuantity(); ++i) require(out[i] >= 0 && out[i] < made, "an index of no vertex");
}

bool usable(float value) { return std::isfinite(value) && value > 0.0f; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The remesher and the edge table write their lines.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A flags byte (bit 0: sample, bit 1: with normals, bit 2: remesh, bit
  // 3: its dual projection, bit 4: split the input mesh's edges, bit 5:
  // 16-bit indices, bit 6: density from the mesh box), the density float,
  // the offset float, the vertex count byte (modulo 33), the vertices
  // (three floats each), then triangles of three index bytes.
  if (size < 10) return 0;
  const std::uint8_t flags = data[0];
  const float density = meshfuzz::readFloat(data + 1), offset = meshfuzz::readFloat(data + 5);
  const std::uint32_t noVertices = data[9] % 33u;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetColorChannels(0, 3);
  const bool shortIndices = (flags & 32) != 0;
  const qz::qzPointer<qz::qzTriMesh> mesh = meshfuzz::readMesh(data, size, 10, noVertices, 32, shortIndices, layout);
  if (!mesh) return 0;
  qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
  qz::qzIndexBuffer* indices = mesh->getIndexBuffer().get();
  qzBBox box;
  for (std::uint32_t v = 0; v < noVertices; ++v) box.selfExpand(vertices->Position3(int(v)));
  qzBBox::tAxis axis;
  const float extent = box.isEmpty() ? 0.0f : box.getMaxExtent(axis);

  if (flags & 1) {
    qzIsotropicSurfaceSampler sampler(mesh.get());
    if (flags & 64)
      sampler.setDensityOnMeshExtent(density);
    else
      sampler.setDensity(density);
    const float d = sampler.getDensity();
    // Cells per axis about extent sqrt(3 pi d).
    if (!usable(d) || !std::isfinite(extent) || !(extent * std::sqrt(9.43f * d) > 8.0f)) {
      qz::qzAttributes wanted;
      wanted.SetPositionChannels(3);
      if (flags & 2) wanted.SetNormalChannels(3);
      const std::unique_ptr<qz::qzVertexBuffer> samples(sampler.sample(wanted));
      for (int i = 0; i < samples->GetVertexQuantity(); ++i) {
        const tVector p = samples->Position3(i);
        require(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]), "a sample that is not finite");
      }
    }
  }

  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(offset);
  const qzBBox finite = [&] {
    qzBBox b;
    for (std::uint32_t v = 0; v < noVertices; ++v) {
      const tVector p = vertices->Position3(int(v));
      if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) b.selfExpand(p);
    }
    return b;
  }();
  const float finiteExtent = finite.isEmpty() ? 0.0f : finite.getMaxExtent(axis);
  const bool bounded = !usable(offset) || !(finiteExtent > 16.0f * offset);
  if ((flags & 4) && bounded) {
    const qz::qzPointer<qz::qzTriMesh> remeshed = field.remesh(0, (flags & 8) != 0);
    requireIndexed(*remeshed);
  }
  if ((flags & 16) && usable(offset) && bounded && std::isfinite(extent)) {
    const qz::qzPointer<qz::qzTriMesh> copy(new qz::qzTriMesh(vertices, indices));
    const qz::qzIndexBuffer* before = copy->getIndexBuffer().get();
    field.projectOnEdges(*copy);
    // A mesh with 16-bit indices, or one naming no vertex, stays as it is;
    // new buffers name their vertices.
    require(!shortIndices || copy->getIndexBuffer().get() == before, "a 16-bit mesh was split");
    if (copy->getIndexBuffer().get() != before) requireIndexed(*copy);
  }
  return 0;
}
