// Arbitrary oriented clouds (NaN normals and coordinates, infinities,
// duplicates, huge coordinates, 1 to 48 points) through both point-set
// surfaces (potential, gradient, projection at points of the input), the
// regular-grid mesher at depth 3 and the hierarchical polygonizer at
// maximum level 4: nothing crashes, and every index of a mesh names one of
// its vertices.
#include <qzMeshLib/qzAPSSSurface.h>
#include <qzMeshLib/qzHierarchicalPolygonizer.h>
#include <qzMeshLib/qzPointSetQuery.h>
#include <qzMeshLib/qzRIMLSSurface.h>
#include <qzMeshLib/qzRegularGridSurfaceMesher.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "surfaces: %s\n", what);
  std::abort();
}

void checkMesh(qz::qzGeometry* made) {
  qz::qzPointer<qz::qzGeometry> geometry(made);
  const int vertices = geometry->getVertexBuffer()->GetVertexQuantity();
  const qz::qzIndexBuffer& indices = *geometry->getIndexBuffer();
  require(indices.GetIndexQuantity() % 3 == 0, "a partial triangle");
  for (int i = 0; i < indices.GetIndexQuantity(); ++i)
    require(indices[i] >= 0 && indices[i] < vertices, "an index of no vertex");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The meshers write their progress lines.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A flags byte (bit 0: mesh with the grid, bit 1: polygonize), then
  // points of six floats: position and normal.
  constexpr std::size_t kPoint = 6 * sizeof(float);
  if (size < 1 + kPoint) return 0;
  const std::uint8_t flags = data[0];
  const unsigned count = unsigned(std::min<std::size_t>((size - 1) / kPoint, 48));
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices(new qz::qzVertexBuffer(layout, int(count)));
  for (unsigned i = 0; i < count; ++i) {
    float record[6];
    std::memcpy(record, data + 1 + i * kPoint, kPoint);
    vertices->Position3(int(i)) = Wm4::Vector3<float>(record[0], record[1], record[2]);
    vertices->Normal3(int(i)) = Wm4::Vector3<float>(record[3], record[4], record[5]);
  }
  qzPointSetQuery query(vertices.get());
  query.computePointRadii();
  const qzAPSSSurface apss(&query);
  const qzRIMLSSurface rimls(&query);
  const qz::qzVertexBuffer& points = *query.getVertices();
  for (unsigned i = 0; i < count; ++i) {
    const Wm4::Vector3<float> x = points.Position3(int(i)) * 0.9f;
    Wm4::Vector3<float> gradient;
    const qzPointSetSurface* surfaces[] = {&apss, &rimls};
    for (const qzPointSetSurface* surface : surfaces) {
      surface->computePotential(x);
      surface->computeGradient(x);
      surface->computePotentialAndGradient(x, gradient);
      surface->projectOntoSurface(x, &gradient, 3);
    }
  }
  if (flags & 1) {
    qzRegularGridSurfaceMesher mesher(&apss);
    mesher.setDepth(3);
    checkMesh(mesher.computeMesh());
    qzRegularGridSurfaceMesher planes(&rimls);
    planes.setDepth(3);
    checkMesh(planes.computeMesh());
  }
  if (flags & 2) {
    qzHierarchicalPolygonizer polygonizer(&apss);
    polygonizer.setMaxLevel(4);
    checkMesh(polygonizer.computeMesh());
  }
  return 0;
}
