/*
 * Builds standard shapes with qzStandardMesh and judges them by their geometry, without stored
 * reference meshes. A maker is fixed at construction by a vertex layout, an inside flag and an
 * optional transformation, so a test varies one of these and inspects or compares the meshes that
 * come out. The vertex and index buffers are read directly, while closure() sums up a whole mesh
 * as a signed volume and a count of edges without a proper partner. Shapes arrive as raw pointers,
 * which the tests hand to qzPointer before using them.
 */
#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzStandardMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace qztest {
namespace {

using qz::qzGeometry;
using qz::qzPointer;
using qz::qzStandardMesh;

// Layout shared by most tests here: three position floats, three normal floats and two texture
// coordinates in set 0, the set that TCoord2(0, i) reads back.
qz::qzAttributes positionsNormalsUV() {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  attributes.SetTCoordChannels(0, 2);
  return attributes;
}

// Positions rounded to a grid, so that the copies a shape makes along its
// seams count as one point.
using Key = std::tuple<long, long, long>;
// A grid step is 0.0001: 0.50003 and 0.49998 both become 5000 and count as one point. Rounding to
// integers also merges 0 and -0, which seam vertices computed from sines can differ by.
Key key(const tVec& p) {
  return {std::lround(p[0] * 1e4f), std::lround(p[1] * 1e4f), std::lround(p[2] * 1e4f)};
}

// Result of closure(). A watertight, consistently wound mesh has unpaired == 0; the sign of volume
// then tells whether its triangles face outwards (positive) or inwards (negative).
struct Closure {
  double volume = 0.0;
  int unpaired = 0; // directed edges without their reverse, or seen twice
};

// Signed volume, and the check that every edge (of triangles with area) is
// used once in each direction.
Closure closure(const qzGeometry& geometry) {
  const qz::qzVertexBuffer& vertices = *geometry.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *geometry.getIndexBuffer();
  Closure result;
  // Counts how often each directed edge occurs, keyed by rounded positions and not by vertex
  // index, since a seam has different indices at the same place.
  std::map<std::pair<Key, Key>, int> edges;
  for (int t = 0; t < indices.GetIndexQuantity() / 3; ++t) {
    const tVec p[3] = {vertices.Position3(indices[3 * t]), vertices.Position3(indices[3 * t + 1]),
                       vertices.Position3(indices[3 * t + 2])};
    // Each triangle spans a tetrahedron with the origin, and the signed volumes add up to the
    // enclosed one wherever the origin lies. The triangle (1,0,0), (0,1,0), (0,0,1) contributes
    // 1/6; with two corners swapped it contributes -1/6.
    result.volume += double(p[0].Dot(p[1].Cross(p[2]))) / 6.0;
    // The cross product's length is twice the area. Triangles collapsed to a line or point are
    // left out, because their edges would start and end at the same key or repeat a neighbour's
    // edge.
    if ((p[1] - p[0]).Cross(p[2] - p[0]).Length() < 1e-6f) continue;
    for (int j = 0; j < 3; ++j) ++edges[{key(p[j]), key(p[(j + 1) % 3])}];
  }
  for (const auto& [edge, count] : edges) {
    const auto reverse = edges.find({edge.second, edge.first});
    // Neighbouring triangles with the same winding run along their shared edge in opposite
    // directions. A hole leaves an edge without its reverse, and a flipped triangle makes one
    // direction occur twice.
    if (count != 1 || reverse == edges.end() || reverse->second != 1) ++result.unpaired;
  }
  return result;
}

TEST(StandardMesh, ShapesHaveTheirCountsAndClosedOnesEncloseAPositiveVolume) {
  const qzStandardMesh maker(positionsNormalsUV(), false, nullptr);
  // One shape to build, with its exact expected sizes. The closed flag selects the closure check,
  // which a shape with a border cannot pass.
  struct Case {
    const char* what;
    std::function<qzGeometry*()> build;
    int vertices;
    int triangles;
    bool closed;
  };
  // The products show how the counts arise: the box has 6 faces of 4 own corners, and the torus
  // repeats its first sample in both directions, so 8 by 6 gives (8 + 1) * (6 + 1) = 63 vertices
  // for 8 * 6 * 2 = 96 triangles.
  const Case cases[] = {
      {"box", [&] { return maker.Box(1, 2, 3); }, 24, 12, true},
      {"cone", [&] { return maker.Cone(8, 1, 2); }, 25, 24, true},
      {"cone raised to 3 radial samples", [&] { return maker.Cone(2, 1, 2); }, 10, 9, true},
      {"closed cylinder", [&] { return maker.Cylinder(2, 6, 1, 2, false); }, 6 * 5 + 2, 2 * 6 * 2 + 12, true},
      {"open cylinder of one band", [&] { return maker.Cylinder(0, 5, 1, 2, true); }, 10, 10, false},
      {"disk", [&] { return maker.Disk(3, 8, 1); }, 17, 24, false},
      {"rectangle", [&] { return maker.Rectangle(3, 4, 1, 2); }, 12, 12, false},
      {"sphere", [&] { return maker.Sphere(6, 8, 2); }, 42, 80, true},
      {"smallest sphere", [&] { return maker.Sphere(2, 3, 1); }, 5, 6, true},
      {"half sphere", [&] { return maker.HalfSphere(6, 8, 1); }, 11 * 4 + 2, 2 * 9 * 4, true},
      {"torus", [&] { return maker.Torus(8, 6, 2, 0.5f); }, 9 * 7, 96, true},
      {"tetrahedron", [&] { return maker.Tetrahedron(); }, 4, 4, true},
      {"hexahedron", [&] { return maker.Hexahedron(); }, 8, 12, true},
      {"octahedron", [&] { return maker.Octahedron(); }, 6, 8, true},
      {"dodecahedron", [&] { return maker.Dodecahedron(); }, 20, 36, true},
  };
  for (const Case& c : cases) {
    const qzPointer<qzGeometry> mesh(c.build());
    ASSERT_TRUE(mesh) << c.what;
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), c.vertices) << c.what;
    // Fatal on a mismatch, because the loop below reads exactly this many indices.
    ASSERT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 3 * c.triangles) << c.what;
    EXPECT_EQ(mesh->getIndexBuffer()->GetIndexType(), qz::qzIndexBuffer::IBT_32) << c.what;
    // Indices must lie in 0 to vertices - 1 before closure() uses them to look up positions.
    for (int i = 0; i < 3 * c.triangles; ++i) {
      ASSERT_GE((*mesh->getIndexBuffer())[i], 0) << c.what;
      ASSERT_LT((*mesh->getIndexBuffer())[i], c.vertices) << c.what;
    }
    // The loop after this accepts a vertex if contains() does or if its distance from the centre
    // is within 1.0001 radii, so that rounding does not reject vertices lying on the sphere
    // itself.
    EXPECT_TRUE(mesh->getModelBound().isValid()) << c.what;
    // The bound holds every vertex.
    for (int i = 0; i < c.vertices; ++i)
      EXPECT_TRUE(qz::qzBoundingVolume(mesh->getModelBound()).contains(mesh->getVertexBuffer()->Position3(i)) ||
                  (mesh->getVertexBuffer()->Position3(i) - mesh->getModelBound().getCenter()).Length() <=
                      mesh->getModelBound().getRadius() * 1.0001f)
          << c.what << " vertex " << i;
    if (!c.closed) continue;
    const Closure shape = closure(*mesh);
    EXPECT_GT(shape.volume, 0.0) << c.what;
    EXPECT_EQ(shape.unpaired, 0) << c.what;
  }
  // Counts below what the shape can be built with give nothing.
  EXPECT_EQ(maker.Disk(1, 4, 1), nullptr);
  // The result is a null pointer and not an empty mesh, so a caller with variable sample counts
  // has to test it.
  EXPECT_EQ(maker.Rectangle(1, 4, 1, 1), nullptr);
  EXPECT_EQ(maker.HalfSphere(2, 4, 1), nullptr);
  EXPECT_EQ(maker.Torus(0, 4, 1, 1), nullptr);
}

TEST(StandardMesh, InsideFlagReversesTheShapesThatHonourIt) {
  const qzStandardMesh out(positionsNormalsUV(), false, nullptr);
  const qzStandardMesh in(positionsNormalsUV(), true, nullptr);
  // True if each triangle (a, b, c) of the first mesh is (a, c, b) in the second, as 0, 1, 2
  // against 0, 2, 1. The first corner stays in place; only the other two trade positions.
  const auto swapped = [](const qzGeometry& a, const qzGeometry& b) {
    const qz::qzIndexBuffer &x = *a.getIndexBuffer(), &y = *b.getIndexBuffer();
    for (int t = 0; t < x.GetIndexQuantity() / 3; ++t)
      if (x[3 * t] != y[3 * t] || x[3 * t + 1] != y[3 * t + 2] || x[3 * t + 2] != y[3 * t + 1]) return false;
    return true;
  };
  // The four builders share one signature without parameters, so member pointers can run them on
  // both makers.
  for (auto build : {&qzStandardMesh::Tetrahedron, &qzStandardMesh::Hexahedron, &qzStandardMesh::Octahedron,
                     &qzStandardMesh::Dodecahedron}) {
    const qzPointer<qzGeometry> a((out.*build)()), b((in.*build)());
    EXPECT_TRUE(swapped(*a, *b));
    EXPECT_LT(closure(*b).volume, 0.0);
  }
  const qzPointer<qzGeometry> boxOut(out.Box(1, 1, 1)), boxIn(in.Box(1, 1, 1));
  EXPECT_TRUE(swapped(*boxOut, *boxIn));
  // Box normals come from the triangles: the four of a face agree.
  for (int face = 0; face < 6; ++face)
    for (int k = 1; k < 4; ++k)
      expectNear(boxOut->getVertexBuffer()->Normal3(4 * face + k), boxOut->getVertexBuffer()->Normal3(4 * face));
  // The sphere's index buffer is the same for both flag values, unlike the box's above.
  const qzPointer<qzGeometry> sphereOut(out.Sphere(5, 6, 1)), sphereIn(in.Sphere(5, 6, 1));
  EXPECT_TRUE(sphereOut->getIndexBuffer()->Equals(sphereIn->getIndexBuffer().get()));
  // The half sphere's curved faces turn, its flat face (facing -Y) keeps its
  // winding: the inside volume is not the negated outside one.
  const qzPointer<qzGeometry> halfOut(out.HalfSphere(6, 8, 1)), halfIn(in.HalfSphere(6, 8, 1));
  // The flat face takes the last 2 * (6 - 2) = 8 triangles. With 72 triangles, or 216 indices, the
  // loop compares indices 192 to 215.
  const int flat = 2 * (6 - 2);
  const int all = halfOut->getIndexBuffer()->GetIndexQuantity();
  for (int i = all - 3 * flat; i < all; ++i)
    EXPECT_EQ((*halfOut->getIndexBuffer())[i], (*halfIn->getIndexBuffer())[i]);
  expectNear(halfIn->getVertexBuffer()->Normal3(0), -halfOut->getVertexBuffer()->Normal3(0));
}

TEST(StandardMesh, TransformationMovesPositionsAndRenormalisesNormals) {
  // Scaling comes before translation: a point (x, y, z) must arrive at (2x, y, z + 5). The uneven
  // scale would change the length of normals that were not normalised again.
  qz::qzGenericTransformation<float> scale;
  scale.SetScale(tVec(2, 1, 1));
  scale.SetTranslate(tVec(0, 0, 5));
  const qzStandardMesh plain(positionsNormalsUV(), false, nullptr);
  const qzStandardMesh scaled(positionsNormalsUV(), false, &scale);
  const qzPointer<qzGeometry> a(plain.Octahedron()), b(scaled.Octahedron());
  for (int i = 0; i < 6; ++i) {
    const tVec p = a->getVertexBuffer()->Position3(i);
    expectNear(b->getVertexBuffer()->Position3(i), tVec(2 * p[0], p[1], p[2] + 5));
    EXPECT_NEAR(b->getVertexBuffer()->Normal3(i).Length(), 1.0f, 1e-6f);
  }
  // The octahedron's poles: u = 0.5, v = 0 on top and 1 below.
  EXPECT_EQ(a->getVertexBuffer()->TCoord2(0, 4), tUV(0.5f, 0.0f));
  EXPECT_EQ(a->getVertexBuffer()->TCoord2(0, 5), tUV(0.5f, 1.0f));
  // The identity leaves the generated buffer as it is.
  const qz::qzGenericTransformation<float> identity;
  // One mesh is built with a null transformation and the other with an identity, and the whole
  // buffers must compare equal, not merely lie close together.
  const qzStandardMesh same(positionsNormalsUV(), false, &identity);
  const qzPointer<qzGeometry> c(same.Octahedron());
  EXPECT_TRUE(c->getVertexBuffer()->Equals(a->getVertexBuffer().get()));
}

// The torus keeps its bound centred on the origin: moved and stretched, the
// bound still holds every vertex, as the culler and picking need.
TEST(StandardMesh, TransformedTorusBoundHoldsItsVertices) {
  qz::qzGenericTransformation<float> move;
  move.SetScale(tVec(3, 1, 1));
  move.SetTranslate(tVec(10, -4, 2));
  const qzStandardMesh maker(positionsNormalsUV(), false, &move);
  const qzPointer<qzGeometry> torus(maker.Torus(8, 6, 2, 0.5f));
  const qz::qzBoundingVolume& bound = torus->getModelBound();
  // Here contains() alone decides, without the radius tolerance used for the untransformed shapes.
  for (int i = 0; i < torus->getVertexBuffer()->GetVertexQuantity(); ++i)
    EXPECT_TRUE(qz::qzBoundingVolume(bound).contains(torus->getVertexBuffer()->Position3(i))) << i;
}

// Zero sizes give degenerate but finite meshes: no normal divides by a zero
// length.
TEST(StandardMesh, ZeroSizeShapesStayFinite) {
  // The zero y scale flattens even the octahedron, which takes no size argument and could not be
  // degenerate otherwise.
  qz::qzGenericTransformation<float> flatten;
  flatten.SetScale(tVec(1, 0, 1));
  const qzStandardMesh maker(positionsNormalsUV(), false, &flatten);
  const std::function<qzGeometry*()> builders[] = {
      [&] { return maker.Box(0, 0, 0); },         [&] { return maker.Cone(4, 0, 0); },
      [&] { return maker.Cylinder(1, 4, 0, 0, false); }, [&] { return maker.Disk(2, 4, 0); },
      [&] { return maker.Rectangle(2, 2, 0, 0); }, [&] { return maker.Sphere(3, 4, 0); },
      [&] { return maker.HalfSphere(3, 4, 0); },  [&] { return maker.Torus(3, 3, 0, 0); },
      [&] { return maker.Octahedron(); }};
  for (const auto& build : builders) {
    const qzPointer<qzGeometry> mesh(build());
    const qz::qzVertexBuffer& v = *mesh->getVertexBuffer();
    for (int i = 0; i < v.GetVertexQuantity(); ++i)
      for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(std::isfinite(v.Position3(i)[k]));
        ASSERT_TRUE(std::isfinite(v.Normal3(i)[k]));
      }
    EXPECT_TRUE(std::isfinite(mesh->getModelBound().getRadius()));
  }
}

// A layout without normals or coordinates still builds every shape.
TEST(StandardMesh, PositionsOnlyLayoutBuilds) {
  qz::qzAttributes positions;
  positions.SetPositionChannels(3);
  const qzStandardMesh maker(positions, false, nullptr);
  const qzPointer<qzGeometry> torus(maker.Torus(4, 4, 1, 0.25f));
  // Four samples each way plus the repeated one give 5 * 5 = 25 vertices, the same rule as with
  // the full layout.
  EXPECT_EQ(torus->getVertexBuffer()->GetVertexQuantity(), 25);
  EXPECT_GT(closure(*torus).volume, 0.0);
}

} // namespace
} // namespace qztest
