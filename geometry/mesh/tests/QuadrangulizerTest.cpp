#include "MeshProcessingTestMeshes.h"
#include "QuadRecordsTestAccess.h"
#include "quad/qzIsolineSamples.h"

#include <qzMeshLib/qzCrossField.h>
#include <qzMeshLib/qzMeshProperties.h>
#include <qzMeshLib/qzTriMeshQuadrangulizer.h>

#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace meshtest;

namespace {

using Field = qzCrossFieldTestAccess;
using Quads = qzTriMeshQuadrangulizerTestAccess;
using tForm = Quads::tForm;
using tEquality = Quads::tEquality;

constexpr float kPi = std::numbers::pi_v<float>;

std::uint32_t edgeCount(const qz::qzTriMesh* mesh) {
  qzMeshProperties properties(mesh);
  return std::uint32_t(properties.edges().records.size());
}

/// A mesh with a field set by hand: in every triangle the basis is the
/// triangle's first side and the angle turns it onto `direction` (projected
/// into the triangle), no singular vertex and the cut edges given.
struct tFieldedMesh {
  tFieldedMesh(const tSoup& soup, const tVector3f& direction, const std::set<std::uint32_t>& cutEdges = {})
      : mesh(makeMesh(soup.positions, soup.triangles)), field(mesh.get()) {
    qzMeshProperties properties(mesh.get());
    const auto& normals = properties.triangleNormals().values;
    for (std::size_t t = 0; t < soup.triangles.size(); ++t) {
      tVector3f b = soup.positions[soup.triangles[t][1]] - soup.positions[soup.triangles[t][0]];
      b.Normalize();
      const tVector3f& n = normals[t];
      Field::bases(field)[t] = b;
      Field::angles(field)[t] = std::atan2(n.Cross(b).Dot(direction), b.Dot(direction));
    }
    Field::cut(field).assign(properties.edges().records.size(), false);
    for (const std::uint32_t e : cutEdges) Field::cut(field)[e] = true;
  }
  qz::qzPointer<qz::qzTriMesh> mesh;
  qzCrossField field;
};

/// The faces of a geometry as index lists.
std::vector<std::vector<int>> facesOf(const qz::qzGenericGeometry& g) {
  std::vector<std::vector<int>> faces;
  for (int q = 0; q < g.GetQuadQuantity(); ++q) {
    std::vector<int> f(4);
    g.GetQuad(q, f[0], f[1], f[2], f[3]);
    faces.push_back(f);
  }
  for (int t = 0; t < g.GetTriangleQuantity(); ++t) {
    std::vector<int> f(3);
    g.GetTriangle(t, f[0], f[1], f[2]);
    faces.push_back(f);
  }
  return faces;
}

TEST(QuadrangulizerMeshingTest, FlatPatchGivesUnitQuads) {
  tFieldedMesh patch(flatGrid(10), tVector3f(1, 0, 0));
  qzTriMeshQuadrangulizer quadrangulizer(&patch.field);
  quadrangulizer.setQuadSizeAbsolute(1.0f);
  testing::internal::CaptureStdout();
  const qz::qzPointer<qz::qzGenericGeometry> quads = quadrangulizer.compute();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(quads);
  EXPECT_EQ(quads->GetTriangleQuantity(), 0);
  EXPECT_GT(quads->GetQuadQuantity(), 50);
  const qz::qzVertexBuffer& v = *quads->getVertexBuffer();
  for (const auto& f : facesOf(*quads))
    for (std::size_t k = 0; k < f.size(); ++k)
      EXPECT_NEAR((v.Position3(f[k]) - v.Position3(f[(k + 1) % f.size()])).Length(), 1.0f, 1e-3f);
  for (const char* line : {"begin Grid\n", "begin vec\n", "begin nodes\n", "collapsing connexity graph\n",
                           "init OK\n", "collapsing done\n", "computing cycles\n", "done\n", "No. Quads:"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}

} // namespace
