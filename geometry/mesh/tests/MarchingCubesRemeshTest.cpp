/*
 * Checks the remeshing of a distance field's offset surface stage by stage and then as a whole.
 * The first tests reach the grid set-up, edge crossings and node meshing through the access class,
 * followed by the triangle flagging and reordering helpers. Whole runs of remesh are then judged
 * by their console text, closedness, orientation and distance from the source. The last tests call
 * projectOnEdges on small hand-made meshes over a plane or a ridge, where the edges to be split
 * are known.
 */
#include "MeshProcessingTestMeshes.h"

#include "distancefield/tSurfacicDistanceFieldAccess.h"

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <qzSceneGraph/qzStandardMesh.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Math.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using meshtest::makeMesh;
using tVector = Wm4::Vector3<float>;
using Access = tSurfacicDistanceFieldAccess;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Splits at newlines only, so a leading carriage return stays part of its line; a newline at the
// very end adds no empty line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Remeshed {
  qz::qzPointer<qz::qzTriMesh> mesh;
  std::string console;
};

// The capture must start before remesh runs and be fetched after it. GoogleTest allows one stdout
// capture at a time, so calls to this helper cannot be nested.
Remeshed remeshed(const qzSurfacicDistanceField& field, std::uint32_t iterations, bool dual) {
  testing::internal::CaptureStdout();
  Remeshed out{field.remesh(iterations, dual), ""};
  out.console = testing::internal::GetCapturedStdout();
  return out;
}

// Sums the signed tetrahedra between the origin and each triangle. For a closed mesh the result is
// the enclosed volume, positive when the triangles wind counterclockwise seen from outside, so one
// number checks the orientation.
float signedVolume(const qz::qzTriMesh& mesh) {
  const qz::qzVertexBuffer& v = *mesh.getVertexBuffer();
  float volume = 0.0f;
  for (const auto& t : meshtest::trianglesOf(mesh))
    volume += v.Position3(int(t[0])).Dot(v.Position3(int(t[1])).Cross(v.Position3(int(t[2])))) / 6.0f;
  return volume;
}

int triangleCount(const qz::qzTriMesh& mesh) { return mesh.getIndexBuffer()->GetIndexQuantity() / 3; }

/// The ridge z = 1 - |x| over [-2, 2]^2, facing up.
qz::qzPointer<qz::qzTriMesh> ridge() {
  return makeMesh({{-2, -2, -1}, {0, -2, 1}, {0, 2, 1}, {-2, 2, -1}, {2, -2, -1}, {2, 2, -1}},
                  {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}});
}

} // namespace

TEST(MarchingCubesRemesh, Grid) {
  // A vertex box of largest extent 7 r grows to E = 10 r.
  tVector origin;
  float h = 0.0f;
  const qzBBox box = qzBBox::Make(tVector(0, 0, 0), tVector(7, 1, 2));
  // Cells of 0.8 need 10 / 0.8 = 12.5 to cover E, and the next power of two is 16. The grid then
  // spans 12.8, and starting 6.4 before the centre on every axis keeps the box in its middle.
  EXPECT_EQ(Access::computeGrid(box, 1.0f, origin, h), 16u);
  EXPECT_FLOAT_EQ(h, 0.8f);
  for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(origin[a], box.getCenter()[a] - 6.4f);

  const std::pair<std::uint32_t, std::uint32_t> powers[] = {{0, 1}, {1, 1}, {13, 16}, {16, 16}, {17, 32},
                                                             {1u << 20, 1u << 20}};
  for (const auto& [m, n] : powers) EXPECT_EQ(Access::gridCellsPerAxis(m), n) << "m = " << m;

  // Offsets that would make h = 0 or the cell count infinite, and grids
  // beyond the 20 bits of the edge keys, are refused.
  for (const float offset : {0.0f, -1.0f, std::nanf(""), kInf, 1e-6f})
    EXPECT_EQ(Access::computeGrid(box, offset, origin, h), 0u) << "offset " << offset;
  // A return of 0 cells is the refusal; origin and h are not checked then.
  EXPECT_EQ(Access::computeGrid(qzBBox(), 1.0f, origin, h), 0u) << "no vertices";
}

TEST(MarchingCubesRemesh, EdgeCrossings) {
  const tVector a(0, 0, 0), b(4, 0, 0);
  const float far = Wm4::Math<float>::MAX_REAL;
  struct Case {
    float pa, pb;
    tVector expected;
  };
  // With -0.5 and 1.5 the zero lies at 0.5 / 2 = a quarter of the edge, x = 1. An infinite
  // potential gives no usable ratio, so the midpoint x = 2 is taken, whichever end is infinite.
  // Equal potentials would divide by zero and yield the far point instead.
  for (const Case& c : {Case{-0.5f, 1.5f, {1, 0, 0}}, Case{kInf, -0.2f, {2, 0, 0}}, Case{-0.2f, kInf, {2, 0, 0}},
                        Case{0.3f, 0.3f, {far, far, far}}}) {
    const tVector p = Access::edgeCrossing(a, b, c.pa, c.pb);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p[k], c.expected[k]) << c.pa << " " << c.pb;
  }
}

// Every crossed grid edge gets one vertex, shared by the cells around it.
TEST(MarchingCubesRemesh, OneVertexPerCrossedGridEdge) {
  const meshtest::tSoup sphere = meshtest::cubeSphere(3);
  const auto mesh = makeMesh(sphere.positions, sphere.triangles);
  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(0.3f);
  tVector origin;
  float h = 0.0f;
  qzBBox box;
  // The box is rebuilt from the same vertices, so that the grid can be computed here and handed to
  // remeshNode.
  for (const tVector& p : sphere.positions) box.selfExpand(p);
  const std::uint32_t n = std::uint32_t(Access::computeGrid(box, 0.3f, origin, h));
  ASSERT_EQ(n, 16u);
  qzSurfacicDistanceField::tEdgeVertices vertices;
  Access::remeshNode(field, n, origin, h, vertices);

  // A corner is inside when its potential is below 0; a potential of exactly 0 counts as outside.
  const auto inside = [&](std::uint32_t i, std::uint32_t j, std::uint32_t k) {
    return field.computePotential(origin + tVector(float(i), float(j), float(k)) * h) < 0.0f;
  };
  std::size_t crossed = 0;
  for (std::uint32_t i = 0; i <= n; ++i)
    for (std::uint32_t j = 0; j <= n; ++j)
      for (std::uint32_t k = 0; k <= n; ++k) {
        const bool here = inside(i, j, k);
        // Each corner counts just its edges towards higher i, j and k, so an edge between two
        // corners is counted once. The bounds drop the edges that would leave the grid after
        // corner n.
        crossed += (i < n && inside(i + 1, j, k) != here) + (j < n && inside(i, j + 1, k) != here) +
                   (k < n && inside(i, j, k + 1) != here);
      }
  // Guards against a grid that misses the surface, where 0 vertices would match 0 crossings.
  EXPECT_GT(crossed, 100u);
  EXPECT_EQ(vertices.positions.size(), crossed);
  EXPECT_EQ(vertices.vertexOfEdge.size(), crossed);
  ASSERT_EQ(vertices.corners.size() % 3, 0u);
  // Checked with ASSERT because the corners are used as indices when the mesh is built next.
  for (const std::uint32_t c : vertices.corners) ASSERT_LT(c, vertices.positions.size());
  // If two cells made their own vertex on a common edge, the triangles would not join there and
  // the surface would have open borders.
  EXPECT_TRUE(meshtest::isClosedManifold(meshtest::trianglesOf(*makeMesh(vertices.positions, [&] {
    meshtest::tTriangles t;
    for (std::size_t i = 0; i < vertices.corners.size(); i += 3)
      t.push_back({vertices.corners[i], vertices.corners[i + 1], vertices.corners[i + 2]});
    return t;
  }()))));
}

TEST(MarchingCubesRemesh, FlaggedTrianglesMoveFirst) {
  struct Case {
    std::vector<bool> marks;
    std::uint32_t count;
    meshtest::tTriangles expected;
  };
  const meshtest::tTriangles start = {{0, 1, 2}, {1, 2, 3}, {2, 3, 0}};
  // The order is not kept. For marks {false, true, true} the unflagged triangle 0 trades places
  // with the last flagged one, giving 2, 1, 0; for {true, false, true} triangles 1 and 2 swap. The
  // marks still describe the old positions, so they must not be used to look up triangles
  // afterwards.
  for (const Case& c : {Case{{true, true, true}, 3, start},
                        Case{{false, true, true}, 2, {{2, 3, 0}, {1, 2, 3}, {0, 1, 2}}},
                        Case{{false, false, false}, 0, start}, Case{{true, false, true}, 2, {{0, 1, 2}, {2, 3, 0}, {1, 2, 3}}}}) {
    const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, start);
    EXPECT_EQ(qzSurfacicDistanceField::moveFlaggedTrianglesFirst(*mesh, c.marks), c.count);
    EXPECT_EQ(meshtest::trianglesOf(*mesh), c.expected);
  }
  const auto empty = makeMesh({{0, 0, 0}}, {});
  EXPECT_EQ(qzSurfacicDistanceField::moveFlaggedTrianglesFirst(*empty, {}), 0u);
}

TEST(MarchingCubesRemesh, ThinAndFarTriangles) {
  const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 0.866f, 0}, {0.5f, 0.01f, 0}, {0, 0, 3}},
                             {{0, 1, 2}, {0, 1, 3}, {0, 1, 99}, {0, 1, 4}});
  std::vector<bool> marks;
  // Triangle 1 is only 0.01 high on a base of 1 and is flagged. Triangle 2 names vertex 99 of a
  // mesh with five, and is passed over without a flag.
  qzSurfacicDistanceField::flagThinTriangles(*mesh, 0.1f, marks);
  EXPECT_EQ(marks, (std::vector<bool>{false, true, false, false}));

  const auto plane = makeMesh({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}, {{0, 1, 2}, {0, 2, 3}});
  qzSurfacicDistanceField field(plane.get());
  field.setSurfaceOffset(1.0f);
  // Centroid heights 0, 0, (no triangle), 1 above the plane.
  field.flagFarTriangles(*mesh, marks, 0.5f);
  EXPECT_EQ(marks, (std::vector<bool>{false, false, false, true}));
}

TEST(MarchingCubesRemesh, RefusedOffsetsGiveAnEmptyMeshSilently) {
  const meshtest::tSoup sphere = meshtest::cubeSphere(2);
  const auto mesh = makeMesh(sphere.positions, sphere.triangles);
  for (const float offset : {0.0f, -0.5f, std::nanf(""), kInf, 1e-7f}) {
    qzSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(offset);
    // Refusal still returns a mesh object, with empty buffers, so a caller has to look at the
    // counts.
    const Remeshed out = remeshed(field, 2, true);
    EXPECT_EQ(out.console, "") << offset;
    EXPECT_EQ(out.mesh->getVertexBuffer()->GetVertexQuantity(), 0) << offset;
    EXPECT_EQ(out.mesh->getIndexBuffer()->GetIndexQuantity(), 0) << offset;
  }
}

TEST(MarchingCubesRemesh, ConsoleLinesWithoutIterations) {
  const meshtest::tSoup sphere = meshtest::cubeSphere(4);
  const auto mesh = makeMesh(sphere.positions, sphere.triangles);
  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(0.1f);
  const Remeshed out = remeshed(field, 0, false);
  const std::vector<std::string> lines = linesOf(out.console);
  // Zero iterations print no iteration line, which leaves these five. The times vary from run to
  // run, so those two lines are matched by pattern.
  ASSERT_EQ(lines.size(), 5u) << out.console;
  EXPECT_EQ(lines[0], "\rmeshing isosurface");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("\rmarching cubes done in [0-9]+ ms"))) << lines[1];
  EXPECT_EQ(lines[2], "\rprojection");
  EXPECT_EQ(lines[3], "\rlocal refinement");
  EXPECT_TRUE(std::regex_match(lines[4], std::regex("projection done in: [0-9]+ ms\\."))) << lines[4];
  EXPECT_TRUE(meshtest::isClosedManifold(meshtest::trianglesOf(*out.mesh)));
  // Projected onto the field's mesh: every vertex on the polyhedron inscribed
  // in the unit sphere (its faces sag up to 0.05 below it).
  const qz::qzVertexBuffer& v = *out.mesh->getVertexBuffer();
  // The offset surface itself lies near radius 1.1, well outside this band, so unprojected
  // vertices would fail.
  for (int i = 0; i < v.GetVertexQuantity(); ++i) EXPECT_NEAR(v.Position3(i).Length(), 0.975f, 0.03f);
}

TEST(MarchingCubesRemesh, StandardSphereComesBackClosedAndOutward) {
  qz::qzAttributes layout = meshtest::positionsOnly();
  layout.SetNormalChannels(3);
  qz::qzPointer<qz::qzGeometry> sphere(qz::qzStandardMesh(layout, false, nullptr).Sphere(10, 10, 1.0f));
  const qz::qzPointer<qz::qzTriMesh> mesh =
      new qz::qzTriMesh(sphere->getVertexBuffer().get(), sphere->getIndexBuffer().get());
  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(0.15f);
  // Both runs use the same field, so the second also shows that the first left it usable.
  for (const bool dual : {false, true}) {
    const Remeshed out = remeshed(field, 2, dual);
    EXPECT_NE(out.console.find("\riteration 1\n"), std::string::npos);
    EXPECT_EQ(out.console.find("dual projection\n") != std::string::npos, dual);
    ASSERT_GT(triangleCount(*out.mesh), 50);
    EXPECT_TRUE(meshtest::isClosedManifold(meshtest::trianglesOf(*out.mesh))) << "dual " << dual;
    // A unit ball has volume 4.19; an inverted mesh would give a negative value.
    EXPECT_GT(signedVolume(*out.mesh), 2.0f) << "dual " << dual;
    // The field mesh's layout, normals regenerated pointing out.
    const qz::qzVertexBuffer& v = *out.mesh->getVertexBuffer();
    ASSERT_TRUE(v.GetAttributes().HasNormal());
    int outward = 0;
    // About the origin, a normal points outward when its dot product with the position is
    // positive.
    for (int i = 0; i < v.GetVertexQuantity(); ++i) outward += v.Normal3(i).Dot(v.Position3(i)) > 0.0f;
    EXPECT_EQ(outward, v.GetVertexQuantity()) << "dual " << dual;
  }
}

TEST(EdgeProjection, FlatRegionSplitsNothing) {
  const auto plane = makeMesh({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}, {{0, 1, 2}, {0, 2, 3}});
  qzSurfacicDistanceField field(plane.get());
  field.setSurfaceOffset(1.0f);
  // An open grid a unit above: its boundary edges have one triangle.
  meshtest::tSoup grid = meshtest::flatGrid(2);
  for (tVector& p : grid.positions) p += tVector(-1, -1, 1);
  const auto mesh = makeMesh(grid.positions, grid.triangles, meshtest::withNormalsAndColour());
  std::vector<float> depths;
  // The plane lies 1 below the whole edge, so the depths are constant and show no crease to split
  // at.
  field.sampleEdgeDepths({0, 0, 1}, {1, 0, 1}, {0, 0, 1}, {0, 0, 1}, 100.0f, depths);
  ASSERT_EQ(depths.size(), 102u);
  for (const float d : depths) EXPECT_FLOAT_EQ(d, 1.0f);
  field.projectOnEdges(*mesh);
  EXPECT_EQ(meshtest::trianglesOf(*mesh), grid.triangles);
  ASSERT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), int(grid.positions.size()));
  for (int i = 0; i < int(grid.positions.size()); ++i) {
    EXPECT_EQ(mesh->getVertexBuffer()->Position3(i), grid.positions[std::size_t(i)]);
    // Old vertices have this colour, while a vertex added by a split gets (0, 1, 1), as the crease
    // test shows.
    EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, i), Wm4::ColorRGB(1.0f, 0.2f, 0.0f));
  }
}

// A square above a ridge: its diagonal crosses the crest and is split there,
// the new vertex moved down onto it; its four sides have one triangle each.
TEST(EdgeProjection, CreaseSplitsTheCrossingEdge) {
  const auto crest = ridge();
  qzSurfacicDistanceField field(crest.get());
  field.setSurfaceOffset(1.0f);
  // Along the diagonal the ridge is 1.5 below at both ends and 0.5 below at the middle, so the
  // split is due at (0, 0). Two of the sides cross the crest as well but stay whole.
  const auto mesh = makeMesh({{-1, -1, 1.5f}, {1, -1, 1.5f}, {1, 1, 1.5f}, {-1, 1, 1.5f}}, {{0, 1, 2}, {0, 2, 3}},
                             meshtest::withNormalsAndColour());
  field.projectOnEdges(*mesh);
  const meshtest::tTriangles triangles = meshtest::trianglesOf(*mesh);
  // Both triangles share the diagonal and are halved at one common vertex, which is appended as
  // number 4 behind the old ones.
  ASSERT_EQ(triangles.size(), 4u);
  const qz::qzVertexBuffer& v = *mesh->getVertexBuffer();
  ASSERT_EQ(v.GetVertexQuantity(), 5);
  const tVector added = v.Position3(4);
  EXPECT_NEAR(added[0], 0.0f, 0.02f);
  EXPECT_NEAR(added[1], 0.0f, 0.02f);
  EXPECT_NEAR(added[2], 1.0f, 0.02f);
  EXPECT_EQ(v.Color3(0, 4), Wm4::ColorRGB(0.0f, 1.0f, 1.0f));
  for (const auto& t : triangles) {
    const tVector n = (v.Position3(int(t[1])) - v.Position3(int(t[0]))).Cross(v.Position3(int(t[2])) - v.Position3(int(t[0])));
    EXPECT_GT(n[2], 0.0f) << "orientation kept";
  }
}

// A fan above the ridge whose two inner edges O-B and O-C cross the crest:
// triangle (O, B, C) has two split sides and is cut in three. With a flap
// (B, O, F) on O-B that edge has three triangles, and every one of them is
// cut at the same new vertex (no side O-B is left behind as a T-junction).
TEST(EdgeProjection, SplitSidesCutEveryTriangleNamingThem) {
  const auto crest = ridge();
  qzSurfacicDistanceField field(crest.get());
  field.setSurfaceOffset(1.0f);
  // O is vertex 0, and A, B, C, D are 1 to 4. O-B and O-C pass x = 0 a third of the way along, at
  // y = -1/3 and 1/3.
  const std::vector<tVector> fan{{-0.5f, 0, 1.5f}, {-1, -1, 1.5f}, {1, -1, 1.5f}, {1, 1, 1.5f}, {-1, 1, 1.5f}};
  const meshtest::tTriangles fanTriangles{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
  struct Case {
    const char* name;
    bool flap;
    std::size_t triangles;
  };
  // Triangles OAB and OCD give two each, OBC three, and ODA stays whole: 8. The flap is cut in two
  // as well, which makes 10.
  for (const Case& c : {Case{"fan", false, 8}, Case{"fan with a flap on O-B", true, 10}}) {
    std::vector<tVector> positions = fan;
    meshtest::tTriangles triangles = fanTriangles;
    if (c.flap) {
      positions.push_back({0.5f, -1.5f, 1.5f});
      triangles.push_back({2, 0, 5});
    }
    const auto mesh = makeMesh(positions, triangles, meshtest::withNormalsAndColour());
    field.projectOnEdges(*mesh);
    const meshtest::tTriangles out = meshtest::trianglesOf(*mesh);
    EXPECT_EQ(out.size(), c.triangles) << c.name;
    const qz::qzVertexBuffer& v = *mesh->getVertexBuffer();
    // Two new vertices with or without the flap: all triangles on O-B must use the same one, not a
    // copy each.
    ASSERT_EQ(v.GetVertexQuantity(), int(positions.size()) + 2) << c.name;
    for (int i = int(positions.size()); i < v.GetVertexQuantity(); ++i) {
      EXPECT_NEAR(v.Position3(i)[0], 0.0f, 0.02f) << c.name;
      EXPECT_NEAR(v.Position3(i)[2], 1.0f, 0.02f) << c.name;
    }
    for (const auto& t : out) {
      for (int s = 0; s < 3; ++s) {
        // Ordering the two ends lets one test catch a side in either direction; the split sides
        // are 0-2 and 0-3.
        const std::uint32_t a = std::min(t[s], t[(s + 1) % 3]), b = std::max(t[s], t[(s + 1) % 3]);
        EXPECT_FALSE(a == 0 && (b == 2 || b == 3)) << c.name << ": a split side is left whole";
      }
      const tVector n =
          (v.Position3(int(t[1])) - v.Position3(int(t[0]))).Cross(v.Position3(int(t[2])) - v.Position3(int(t[0])));
      EXPECT_GT(n[2], 0.0f) << c.name << ": orientation kept";
    }
  }
}
