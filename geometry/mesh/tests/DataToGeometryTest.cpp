/*
 * Runs the qzDataToGeometry converters on small hand-built inputs and compares what they draw
 * vertex by vertex, colour by colour and index by index. A test builds a mesh, field, point buffer
 * or voxelizer, often writing a field's results straight in through the test access instead of
 * computing them, and hands the converter's raw result to read(). That helper takes ownership,
 * checks reference counts and layout, and copies the channels into a Drawn, which outlives the
 * geometry. Expected values are worked out from the input's dimensions, so a changed proportion,
 * vertex order or winding in a converter fails here.
 */
#include "MeshProcessingTestMeshes.h"
#include "QuadRecordsTestAccess.h"
#include "SurfaceTestSupport.h"

#include <qzMeshLib/qzDataToGeometry.h>
#include <qzMeshLib/qzHierarchicalVoxelizer.h>
#include <qzMeshLib/qzMeshProperties.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzGenericGeometry.h>

#include <Wm4/ColorRGB.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace meshtest;

namespace {

using Field = qzCrossFieldTestAccess;
using tColour = Wm4::ColorRGB;
// As a triangle's angle, infinity stands for one left free; the cross field test expects such a
// cross in red.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.1415927f;

/// A converter's result read back: its one face list (quads or triangles)
/// and the channels its vertex buffer has.
struct Drawn {
  // Tells which of the two face lists the indices came from: four indices a face when true, three
  // when false.
  bool quads = false;
  // read() expects one of normals and colours to be filled, with one entry per position, and the
  // other to stay empty.
  std::vector<tVector3f> positions, normals;
  std::vector<tColour> colours;
  std::vector<std::uint32_t> indices;
};

// Consumes its argument: the geometry is released on return, so a converter's result can be read
// once and the Drawn must hold copies.
Drawn read(qz::qzGenericGeometry* made) {
  // A converter hands out its result unreferenced. The pointer on the next line then takes the
  // first reference, and dropping it deletes the geometry.
  EXPECT_EQ(made->GetReferences(), 0);
  const qz::qzPointer<qz::qzGenericGeometry> geometry(made);
  const qz::qzVertexBuffer& vertices = *geometry->getVertexBuffer();
  // The geometry holds the only references to its buffers.
  EXPECT_EQ(vertices.GetReferences(), 1);
  EXPECT_EQ(vertices.GetAttributes().GetPositionChannels(), 3);
  Drawn drawn;
  // The list not in use is told by its single index, because a list in use may be empty. A graph
  // without edges has no quad indices, so the first test fails, but its triangle list holds one
  // index and the result still counts as quads.
  drawn.quads = geometry->getQuadBuffer()->GetIndexQuantity() > 1 ||
                geometry->getIndexBuffer()->GetIndexQuantity() == 1;
  const qz::qzIndexBuffer& faces = drawn.quads ? *geometry->getQuadBuffer() : *geometry->getIndexBuffer();
  EXPECT_EQ(faces.GetReferences(), 1);
  EXPECT_EQ(faces.GetIndexType(), qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < faces.GetIndexQuantity(); ++i) drawn.indices.push_back(std::uint32_t(faces[i]));
  const bool normals = vertices.GetAttributes().HasNormal(), colours = vertices.GetAttributes().HasColor(0);
  // Exactly one of the two channels must be present: glyphs with normals have no colours, and
  // coloured geometry has no normals.
  EXPECT_NE(normals, colours);
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
    drawn.positions.push_back(vertices.Position3(v));
    if (normals) drawn.normals.push_back(vertices.Normal3(v));
    if (colours) drawn.colours.push_back(vertices.Color3(0, v));
  }
  return drawn;
}

// The size check returns from this helper before the loop could index past the shorter list. It
// does not end the calling test, which goes on with its next statement.
void expectNear(const std::vector<tVector3f>& got, const std::vector<tVector3f>& want, float tolerance = 1e-5f) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], want[i][k], tolerance) << "vertex " << i << " axis " << k;
}

void expectColours(const std::vector<tColour>& got, const std::vector<tColour>& want, float tolerance = 1e-6f) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], want[i][k], tolerance) << "vertex " << i << " channel " << k;
}

/// A point buffer: positions, and normals, colour 0 and point sizes when
/// asked for.
qz::qzPointer<qz::qzVertexBuffer> pointsOf(const std::vector<tVector3f>& positions,
                                           const std::vector<tVector3f>& normals = {},
                                           const std::vector<tColour>& colours = {}, float size = 0.0f) {
  // The layout has to be complete before the buffer is created from it, and the loop below repeats
  // the same conditions so that it writes just the channels that were asked for.
  qz::qzAttributes layout = positionsOnly();
  if (!normals.empty()) layout.SetNormalChannels(3);
  if (!colours.empty()) layout.SetColorChannels(0, 3);
  if (size > 0.0f) layout.SetPSizeChannels(1);
  qz::qzPointer<qz::qzVertexBuffer> points = new qz::qzVertexBuffer(layout, int(positions.size()));
  // Normals and colours are indexed by position, so a list that is not empty needs at least as
  // many entries as there are positions.
  for (std::size_t i = 0; i < positions.size(); ++i) {
    points->Position3(int(i)) = positions[i];
    if (!normals.empty()) points->Normal3(int(i)) = normals[i];
    if (!colours.empty()) points->Color3(0, int(i)) = colours[i];
    if (size > 0.0f) points->PSize1(int(i)) = size;
  }
  return points;
}

/// Six vertices, four triangles, nine edges: a 2 x 1 strip of squares.
qz::qzPointer<qz::qzTriMesh> strip() {
  // The nine edges matter to callers that set cut flags by hand, since the flags are listed one
  // per edge. The count follows from 6 vertices - 9 edges + 4 triangles = 1, as for any disk.
  return makeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                  {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}});
}

std::vector<tVector3f> fivePoints() { return {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}}; }

/// A voxelizer over a box, to the given level, of a field with no surface.
struct Voxels {
  // Runs after the member initialisers below, so the query and the surface already exist when the
  // voxelization reads them.
  explicit Voxels(std::uint32_t level) {
    voxelizer.setMaxLevel(level);
    voxelizer.computeVoxelization(qzBBox::Make(tVector3f(0, 0, 0), tVector3f(1, 2, 3)));
  }
  // The order of these three members is binding: the surface takes the query's raw pointer and the
  // voxelizer the surface's address, so each must be built before the next and destroyed after it.
  // For the same reason an object must stay where it was built.
  std::unique_ptr<qzPointSetQuery> query = plainQuery({{0, 0, 0}, {1, 2, 3}}, true, 0.1f);
  FieldSurface surface{query.get(), [](const tVector3f& x) { return x[0] - 0.5f; }};
  qzHierarchicalVoxelizer voxelizer{&surface};
};

// Checks sizes alone, over normal, empty and overflowing inputs; the tests further down check the
// contents.
TEST(DataToGeometryTest, Counts) {
  const auto mesh = strip();
  qzCrossField field(mesh.get());
  // One basis for each of the strip's 4 triangles, and 2 singular vertices on the next line: 8 * 4
  // + 6 * 2 = 44 vertices and 12 * 4 + 24 * 2 = 96 indices.
  Field::bases(field).assign(4, tVector3f(1, 0, 0));
  Field::singular(field) = {1, 4};
  qzCrossField cut(mesh.get());
  // Three of the nine edges are cut, so K = 3 gives 12 vertices and 36 indices.
  Field::cut(cut) = {true, false, false, true, false, false, false, false, true};
  const qzCrossField uncomputed(mesh.get()), meshless(nullptr);
  qzMeshProperties curved(mesh.get());
  curved.computeCurvature();
  // Level 0 leaves the root as one leaf with 8 corners and 6 * 4 = 24 indices. Level 1 gives 8
  // leaves whose shared corners form a 3 x 3 x 3 lattice: 27 vertices, 8 * 24 = 192 indices.
  const Voxels one(0), eight(1);
  const auto bare = pointsOf(fivePoints());
  // Five points with normals and sizes. Prisms take 8 vertices and 36 indices a point (40 and
  // 180), octahedra 6 and 24 (30 and 120), and splats of 6 segments 7 and 18 (35 and 90).
  const auto oriented = pointsOf(fivePoints(), std::vector<tVector3f>(5, tVector3f(0, 0, 1)), {}, 0.25f);
  // The table below names edges (0, 1) and (1, 3) from both ends and (0, 2) from one end. All
  // three must be drawn once, so M = 3 gives 24 vertices and 48 indices.
  const auto graph = pointsOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // Edges (0, 1), (0, 2), (1, 3); vertex 7 does not exist.
  const std::vector<std::set<std::uint64_t>> neighbours = {{1, 2}, {0, 3}, {}, {1, 7}};

  struct Case {
    const char* name;
    // The conversion is deferred to the loop, so it runs under its own trace. The lambdas capture
    // by reference, so the inputs above must live until the loop ends.
    std::function<qz::qzGenericGeometry*()> draw;
    bool quads;
    std::size_t vertices, indices;
  } cases[] = {
      {"cross field: 8T + 6S, 12T + 24S", [&] { return qzDataToGeometry::CrossFieldToGeometry(field); }, false, 44, 96},
      {"cross field without a mesh", [&] { return qzDataToGeometry::CrossFieldToGeometry(meshless); }, false, 0, 0},
      {"curvature: the mesh's counts", [&] { return qzDataToGeometry::CurvatureToGeometry(curved); }, false, 6, 12},
      {"cut graph: 4K, 12K", [&] { return qzDataToGeometry::CutGraphToGeometry(cut); }, false, 12, 36},
      {"cut graph of an uncomputed field", [&] { return qzDataToGeometry::CutGraphToGeometry(uncomputed); }, false,
       0, 0},
      {"graph: 8M, 16M", [&] { return qzDataToGeometry::GraphToGeometry(graph.get(), neighbours); }, true, 24, 48},
      {"graph without edges", [&] { return qzDataToGeometry::GraphToGeometry(graph.get(), {}); }, true, 0, 0},
      {"voxelizer root", [&] { return qzDataToGeometry::HierarchicalVoxelizerToGeometry(one.voxelizer); }, true, 8,
       24},
      {"voxelizer, 8 leaves", [&] { return qzDataToGeometry::HierarchicalVoxelizerToGeometry(eight.voxelizer); },
       true, 27, 192},
      {"normal glyphs", [&] { return qzDataToGeometry::VertexBufferToGeometry(oriented.get(), true); }, false, 40,
       180},
      {"octahedra when asked", [&] { return qzDataToGeometry::VertexBufferToGeometry(oriented.get(), false); }, false,
       30, 120},
      {"octahedra without normals", [&] { return qzDataToGeometry::VertexBufferToGeometry(bare.get(), true); }, false,
       30, 120},
      {"no points", [&] { return qzDataToGeometry::VertexBufferToGeometry(nullptr, true); }, false, 0, 0},
      {"tangent triangles", [&] { return qzDataToGeometry::VertexBufferToGeometry2(oriented.get()); }, false, 15, 15},
      {"tangent triangles without normals", [&] { return qzDataToGeometry::VertexBufferToGeometry2(bare.get()); },
       false, 0, 0},
      {"splats of 6", [&] { return qzDataToGeometry::VertexBufferToSplatGeometry(oriented.get(), 1.0f, 6); }, false,
       35, 90},
      {"splats of 0", [&] { return qzDataToGeometry::VertexBufferToSplatGeometry(oriented.get(), 1.0f, 0); }, false,
       5, 0},
      // (k + 1) V wraps to 0 in 32 bits and 3kV to 0xFFFFFFF1.
      {"splats of 2^32 - 1",
       [&] { return qzDataToGeometry::VertexBufferToSplatGeometry(oriented.get(), 1.0f, 0xFFFFFFFFu); }, false, 0, 0},
      // Five points of 0x33333334 segments: in 32 bits 9 vertices and 12
      // indices, each a count that a buffer could hold.
      {"splats of 0x33333334",
       [&] { return qzDataToGeometry::VertexBufferToSplatGeometry(oriented.get(), 1.0f, 0x33333334u); }, false, 0, 0},
      {"splats without sizes", [&] { return qzDataToGeometry::VertexBufferToSplatGeometry(bare.get(), 1.0f, 6); },
       false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn drawn = read(c.draw());
    EXPECT_EQ(drawn.quads, c.quads);
    EXPECT_EQ(drawn.positions.size(), c.vertices);
    EXPECT_EQ(drawn.indices.size(), c.indices);
    // Stops the test at the first index out of range instead of reporting a failure for each one;
    // the cases after it are then not run.
    for (const std::uint32_t index : drawn.indices) ASSERT_LT(index, c.vertices);
  }
}

// A corner that names no vertex: one line, and nothing drawn.
TEST(DataToGeometryTest, CornerOfNoVertex) {
  const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 5}});
  qzCrossField field(mesh.get());
  // All three edges are flagged as cut, so an empty drawing comes from the bad corner and not from
  // a lack of edges to draw.
  Field::cut(field) = {true, true, true};
  const qzMeshProperties properties(mesh.get());
  struct Case {
    const char* name;
    std::function<qz::qzGenericGeometry*()> draw;
    // The reporter's prefix; the rest of the message is the same in all three cases. For the cut
    // graph the line is expected from qzMeshProperties, not from the converter.
    const char* line;
  } cases[] = {
      {"cross field", [&] { return qzDataToGeometry::CrossFieldToGeometry(field); }, "CrossFieldToGeometry: "},
      {"curvature", [&] { return qzDataToGeometry::CurvatureToGeometry(properties); }, "CurvatureToGeometry: "},
      {"cut graph", [&] { return qzDataToGeometry::CutGraphToGeometry(field); }, "qzMeshProperties: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Capture starts after the inputs are built and surrounds just the conversion, so the exact
    // comparison below also fails on a second line of output.
    testing::internal::CaptureStdout();
    const Drawn drawn = read(c.draw());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(drawn.positions.empty());
    EXPECT_TRUE(drawn.indices.empty());
    EXPECT_EQ(out, std::string(c.line) + "corner 2 of triangle 0 is vertex 5, but the mesh has 3 vertices\n");
  }
}

// One triangle of sides 6, 8 and 10 (smallest altitude 4.8, size 1.6) with
// basis 2x: its cross at a quarter turn and, where the angle is free, along
// the basis in red; one singular vertex at its second corner.
TEST(DataToGeometryTest, CrossField) {
  // The altitude onto the longest side is 6 * 8 / 10 = 4.8, and a third of it is the cross size
  // 1.6.
  const auto mesh = makeMesh({{0, 0, 0}, {6, 0, 0}, {0, 8, 0}}, {{0, 1, 2}});
  const float s = 1.6f;
  // The centroid, (0 + 6 + 0) / 3 and (0 + 0 + 8) / 3, lifted off the triangle along its normal by
  // a thousandth of the cross size.
  const tVector3f c(2.0f, 8.0f / 3.0f, 0.001f * s);
  const tColour brown(0.7f, 0.5f, 0.2f), orange(0.9f, 0.5f, 0.2f);
  struct Case {
    const char* name;
    float angle;
    // The expected arms: e1 is the unit basis turned by the angle, and e2 is e1 x normal. At a
    // quarter turn e1 = y and e2 = y x z = x; for the free angle e1 = x and e2 = x x z = -y.
    tVector3f e1, e2;
    tColour colour;
  } cases[] = {{"a quarter turn", 0.5f * kPi, {0, 1, 0}, {1, 0, 0}, tColour(1, 1, 1)},
               {"a free angle", kInfinity, {1, 0, 0}, {0, -1, 0}, tColour(1, 0, 0)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    qzCrossField field(mesh.get());
    // The length of 2 is deliberate input: the expected arms are still s long, so the basis length
    // must not scale the cross.
    Field::bases(field) = {{2, 0, 0}};
    Field::angles(field) = {k.angle};
    Field::singular(field) = {1};
    const Drawn drawn = read(qzDataToGeometry::CrossFieldToGeometry(field));
    const tVector3f p(6, 0, 0);
    // Vertices 0 to 3 are a bar along e1, s / 6 to either side; 4 to 7 are the same bar along e2;
    // the last six are an octahedron of radius s about singular vertex 1 at (6, 0, 0).
    expectNear(drawn.positions,
               {c + k.e1 * s, c - k.e1 * s, c + k.e2 * (s / 6), c - k.e2 * (s / 6), c + k.e2 * s, c - k.e2 * s,
                c + k.e1 * (s / 6), c - k.e1 * (s / 6), p + tVector3f(s, 0, 0), p - tVector3f(s, 0, 0),
                p + tVector3f(0, s, 0), p - tVector3f(0, s, 0), p + tVector3f(0, 0, s), p - tVector3f(0, 0, s)});
    // Brown marks just the tip of the e1 arm, which tells the cross's own direction from its three
    // quarter turns.
    expectColours(drawn.colours, {brown, k.colour, k.colour, k.colour, k.colour, k.colour, k.colour, k.colour, orange,
                                  orange, orange, orange, orange, orange});
    // Two triangles for each bar, then eight for the octahedron, whose indices start at 8, after
    // the cross's vertices.
    EXPECT_EQ(drawn.indices, (std::vector<std::uint32_t>{0,  3,  2,  3,  1,  2,  4,  6,  7,  6,  5,  7,
                                                         8,  10, 12, 10, 9,  12, 9,  11, 12, 11, 8,  12,
                                                         10, 8,  13, 9,  10, 13, 11, 9,  13, 8,  11, 13}));
  }
}

// The strip spans 2 in x: t = k / (10 pi / 2). The ramp's stops and its
// clamp at 0.999; a NaN curvature, like none, is flat.
TEST(DataToGeometryTest, Curvature) {
  const auto mesh = strip();
  qzMeshProperties properties(mesh.get());
  auto& values = properties.curvature().values;
  // The properties must already hold one entry per vertex before anything is computed, because the
  // loop below writes six of them in place.
  ASSERT_EQ(values.size(), 6u);
  // The curvature at which t reaches 1 for this mesh, about 15.7.
  const float unit = 31.415928f / 2.0f;
  // Each row is a minimum and a maximum curvature, and the one of larger magnitude picks the
  // colour, whatever its sign. Row 1 gives |-1/6|, orange; row 3 gives 1/3, yellow, since 0.5 is
  // far below 5.2. Row 4 gives 5, clamped to 0.999, whose green is 3 * 0.001 = 0.003.
  const float curvatures[6][2] = {{0, 0},
                                  {-unit / 6, 0.01f},
                                  {0, unit / 2},
                                  {unit / 3, -0.5f},
                                  {0, -5 * unit},
                                  {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (std::size_t v = 0; v < 6; ++v) {
    values[v].minCurvature = curvatures[v][0];
    values[v].maxCurvature = curvatures[v][1];
  }
  const Drawn drawn = read(qzDataToGeometry::CurvatureToGeometry(properties));
  expectColours(drawn.colours, {{1, 1, 1}, {1, 0.5f, 0}, {0.5f, 1, 0}, {1, 1, 0}, {0, 0.003f, 0.997f}, {1, 1, 1}},
                1e-5f);
  const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  // Compared exactly: positions are passed through unchanged, as are the mesh's corners below.
  for (int v = 0; v < 6; ++v) EXPECT_EQ(drawn.positions[std::size_t(v)], vertices.Position3(v));
  std::vector<std::uint32_t> corners;
  for (const auto& t : trianglesOf(*mesh)) corners.insert(corners.end(), t.begin(), t.end());
  EXPECT_EQ(drawn.indices, corners);

  // A computed plane has no curvature anywhere.
  const tSoup grid = flatGrid(4);
  const auto plane = makeMesh(grid.positions, grid.triangles);
  qzMeshProperties flat(plane.get());
  flat.computeCurvature();
  for (const tColour& colour : read(qzDataToGeometry::CurvatureToGeometry(flat)).colours)
    ASSERT_EQ(colour, tColour(1, 1, 1));
}

// The unit square (0, 1, 2), (0, 2, 3): edges (0,1), (1,2), (0,2), (2,3),
// (0,3); the diagonal and the left side cut.
TEST(DataToGeometryTest, CutGraph) {
  const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  qzCrossField field(mesh.get());
  // The flags follow the edge order given above, so entry 2 is the diagonal (0, 2) and entry 4 the
  // left side (0, 3).
  Field::cut(field) = {false, false, true, false, true};
  // Taken before the conversion, so that a reference kept or dropped by the converter shows as a
  // difference.
  const int references = mesh->GetReferences();
  const Drawn drawn = read(qzDataToGeometry::CutGraphToGeometry(field));
  EXPECT_EQ(mesh->GetReferences(), references);
  const tVector3f up(0, 0, 0.01f);
  const tVector3f a(0, 0, 0), b(1, 1, 0), d(0, 1, 0);
  // Each cut edge is a ribbon standing upright on the surface, 0.01 above and below each end.
  // Corner a belongs to both edges and appears twice, because ribbons share no vertices.
  expectNear(drawn.positions, {a + up, a - up, b + up, b - up, a + up, a - up, d + up, d - up}, 1e-7f);
  expectColours(drawn.colours, std::vector<tColour>(8, tColour(0.3f, 1.0f, 0.4f)));
  // Each ribbon's two triangles are listed in both windings, so it faces both ways: 12 indices an
  // edge, with the second ribbon's shifted by 4.
  EXPECT_EQ(drawn.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 0, 2, 1, 2, 3, 2, 1, 3,
                                                       4, 5, 6, 5, 4, 6, 5, 6, 7, 6, 5, 7}));
}

// A mesh that nothing references stays its creator's: the edges and normals
// drawn from it must not take it over and delete it.
TEST(DataToGeometryTest, CutGraphOfAnUnreferencedMesh) {
  // Reports its own destruction through the flag, which has to outlive the mesh. It shares the
  // source mesh's buffers.
  struct Watched : qz::qzTriMesh {
    Watched(const qz::qzTriMesh& of, bool& gone)
        : qz::qzTriMesh(of.getVertexBuffer().get(), of.getIndexBuffer().get()), gone(gone) {}
    ~Watched() override { gone = true; }
    bool& gone;
  };
  const auto square = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  bool gone = false;
  // A raw pointer on purpose: with a count of zero, a single smart pointer made and dropped inside
  // the converter would raise the count to one, lower it to zero and delete the mesh.
  auto* mesh = new Watched(*square, gone);
  qzCrossField field(mesh);
  Field::cut(field) = {false, false, true, false, true};
  EXPECT_EQ(read(qzDataToGeometry::CutGraphToGeometry(field)).positions.size(), 8u);
  // An assertion and not an expectation, since the lines after it read the mesh and delete it.
  ASSERT_FALSE(gone);
  EXPECT_EQ(mesh->GetReferences(), 0);
  delete mesh;
}

// Edges along x (frame z, y) and along z (frame y, x); lengths 4 and 6
// give r = 10 / 2 / 100. A symmetric table draws each edge once.
TEST(DataToGeometryTest, Graph) {
  // The mean edge length is (4 + 6) / 2 = 5, and a hundredth of it is the half width 0.05.
  const std::vector<tVector3f> positions = {{0, 0, 0}, {4, 0, 0}, {0, 0, 6}};
  const std::vector<std::set<std::uint64_t>> neighbours = {{1, 2}, {0}, {0}};
  const tColour c0(0.1f, 0.2f, 0.3f), c1(0.4f, 0.5f, 0.6f), c2(0.7f, 0.8f, 0.9f), white(1, 1, 1);
  const float r = 0.05f;
  const tVector3f x(r, 0, 0), y(0, r, 0), z(0, 0, r), p0 = positions[0], p1 = positions[1], p2 = positions[2];
  struct Case {
    const char* name;
    std::vector<tColour> input, output;
  } cases[] = {{"coloured points", {c0, c1, c2}, {c0, c0, c0, c0, c1, c1, c1, c1, c0, c0, c0, c0, c2, c2, c2, c2}},
               {"no colours", {}, std::vector<tColour>(16, white)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = pointsOf(positions, {}, c.input);
    const Drawn drawn = read(qzDataToGeometry::GraphToGeometry(points.get(), neighbours));
    EXPECT_TRUE(drawn.quads);
    // Eight vertices an edge: two strips crossing at right angles along it, at each end offset
    // both ways along the two frame axes.
    expectNear(drawn.positions, {p0 + z, p0 - z, p0 + y, p0 - y, p1 + z, p1 - z, p1 + y, p1 - y,
                                 p0 + y, p0 - y, p0 + x, p0 - x, p2 + y, p2 - y, p2 + x, p2 - x}, 1e-6f);
    expectColours(drawn.colours, c.output);
    // Each strip is one quad listed in both windings, so an edge has four quads and 16 indices,
    // and the second edge's start at vertex 8.
    EXPECT_EQ(drawn.indices, (std::vector<std::uint32_t>{0,  1,  5,  4,  1,  0,  4,  5,  2,  3,  7,  6,  3,  2,  6,  7,
                                                         8,  9,  13, 12, 9,  8,  12, 13, 10, 11, 15, 14, 11, 10, 14, 15}));
  }
}

TEST(DataToGeometryTest, VoxelizerLeaves) {
  const Voxels root(0);
  const Drawn drawn = read(qzDataToGeometry::HierarchicalVoxelizerToGeometry(root.voxelizer));
  std::vector<tVector3f> corners;
  // Corners are read from the voxelizer so that its own vertex order is the reference; the next
  // line ties the last one to the far corner of the box.
  for (std::uint32_t k = 0; k < 8; ++k) corners.push_back(root.voxelizer.getVertex(k).position);
  EXPECT_EQ(corners[7], tVector3f(1, 2, 3));
  expectNear(drawn.positions, corners, 0.0f);
  expectColours(drawn.colours, std::vector<tColour>(8, tColour(1, 1, 1)));
  EXPECT_EQ(drawn.indices, (std::vector<std::uint32_t>{0, 1, 3, 2, 4, 0, 2, 6, 5, 4, 6, 7,
                                                       1, 5, 7, 3, 6, 2, 3, 7, 5, 1, 0, 4}));

  // Split once: the root is no leaf; the children's faces in node order.
  const Voxels split(1);
  const Drawn leaves = read(qzDataToGeometry::HierarchicalVoxelizerToGeometry(split.voxelizer));
  // Node 1 is the first child, the root being node 0. Its corner list maps the face pattern 0, 1,
  // 3, 2 to shared vertices.
  const auto& first = split.voxelizer.getNode(1).corners;
  EXPECT_EQ(std::vector<std::uint32_t>(leaves.indices.begin(), leaves.indices.begin() + 4),
            (std::vector<std::uint32_t>{first[0], first[1], first[3], first[2]}));
}

// Points at the origin (normal z) and at (2, 2, 2) (normal 2x as stored,
// frame z and 2y): a box of half area 12 gives r = sqrt(12 / pi).
TEST(DataToGeometryTest, PointGlyphs) {
  const auto points = pointsOf({{0, 0, 0}, {2, 2, 2}}, {{0, 0, 1}, {2, 0, 0}});
  // r is about 1.954, which makes the base radius c about 0.195 and the tip radius t about 0.059.
  const float r = std::sqrt(2.0f * 12.0f / 2.0f / kPi), c = 0.1f * r, t = 0.3f * c;
  const tVector3f q(2, 2, 2);
  const Drawn prisms = read(qzDataToGeometry::VertexBufferToGeometry(points.get(), true));
  // Four vertices around the point at radius c, then four around the tip at radius t. The second
  // point's normal is used at its stored length 2, so its prism is twice as tall and its section
  // twice as wide along y.
  expectNear(prisms.positions,
             {{0, -c, 0}, {-c, 0, 0}, {0, c, 0}, {c, 0, 0}, {0, -t, r}, {-t, 0, r}, {0, t, r}, {t, 0, r},
              q - tVector3f(0, 0, c), q - tVector3f(0, 2 * c, 0), q + tVector3f(0, 0, c), q + tVector3f(0, 2 * c, 0),
              q + tVector3f(2 * r, 0, -t), q + tVector3f(2 * r, -2 * t, 0), q + tVector3f(2 * r, 0, t),
              q + tVector3f(2 * r, 2 * t, 0)});
  for (std::size_t v = 0; v < 16; ++v) EXPECT_EQ(prisms.normals[v], v < 8 ? tVector3f(0, 0, r) : tVector3f(2 * r, 0, 0));
  // Two triangles for the base, two for the tip and eight for the four sides: 36 indices. The
  // second glyph repeats them shifted by its 8 vertices.
  const std::vector<std::uint32_t> prism = {0, 1, 2, 0, 2, 3, 4, 7, 6, 4, 6, 5, 1, 5, 6, 1, 6, 2,
                                            2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0, 0, 4, 5, 0, 5, 1};
  for (std::size_t i = 0; i < 72; ++i) EXPECT_EQ(prisms.indices[i], prism[i % 36] + (i < 36 ? 0 : 8)) << i;

  // The octahedron's radius, about 0.651. Its axes are those of the coordinate system, so the
  // second point's normal along x does not turn it.
  const float e = 0.3333f * r;
  const Drawn octahedra = read(qzDataToGeometry::VertexBufferToGeometry(points.get(), false));
  expectNear(std::vector<tVector3f>(octahedra.positions.begin(), octahedra.positions.begin() + 6),
             {{-e, 0, 0}, {e, 0, 0}, {0, -e, 0}, {0, e, 0}, {0, 0, -e}, {0, 0, e}});
  EXPECT_EQ(octahedra.positions[11], q + tVector3f(0, 0, e));
  // All octahedron vertices have the same fixed normal z, even at the point whose stored normal is
  // 2x.
  for (const tVector3f& n : octahedra.normals) ASSERT_EQ(n, tVector3f(0, 0, 1));
  EXPECT_EQ(std::vector<std::uint32_t>(octahedra.indices.begin(), octahedra.indices.begin() + 24),
            (std::vector<std::uint32_t>{0, 4, 2, 2, 4, 1, 1, 4, 3, 3, 4, 0, 2, 5, 0, 1, 5, 2, 3, 5, 1, 0, 5, 3}));

  // One point: no extent, r = 0, every glyph vertex on the point.
  const auto lone = pointsOf({{1, 2, 3}}, {{0, 0, 1}});
  // Exact equality also rules out NaN, which compares unequal to everything, so a zero extent must
  // not lead to a division by zero.
  for (const bool normals : {true, false})
    for (const tVector3f& p : read(qzDataToGeometry::VertexBufferToGeometry(lone.get(), normals)).positions)
      ASSERT_EQ(p, tVector3f(1, 2, 3));
}

// Normal z: t1 = y and t2 = r x, an equilateral triangle of side r about
// each point.
TEST(DataToGeometryTest, TangentTriangles) {
  const auto points = pointsOf({{0, 0, 0}, {2, 2, 2}}, {{0, 0, 1}, {0, 0, 1}});
  const float r = std::sqrt(12.0f / kPi);
  const Drawn drawn = read(qzDataToGeometry::VertexBufferToGeometry2(points.get()));
  EXPECT_EQ(drawn.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  // These two values fix how the triangle is turned, which the centroid and side checks below
  // cannot see. The first corner lies along x at two thirds of the height r * sqrt(3) / 2, and the
  // second half a side down in y.
  EXPECT_NEAR(drawn.positions[0][0], r * std::sqrt(3.0f) / 3.0f, 1e-6f);
  EXPECT_NEAR(drawn.positions[1][1], -r / 2.0f, 1e-6f);
  for (std::size_t i = 0; i < 2; ++i) {
    const tVector3f a = drawn.positions[3 * i], b = drawn.positions[3 * i + 1], c = drawn.positions[3 * i + 2];
    expectNear({(a + b + c) / 3.0f}, {i == 0 ? tVector3f(0, 0, 0) : tVector3f(2, 2, 2)});
    EXPECT_NEAR((a - b).Length(), r, 1e-5f);
    EXPECT_NEAR((b - c).Length(), r, 1e-5f);
    EXPECT_NEAR((c - a).Length(), r, 1e-5f);
  }
  for (const tVector3f& n : drawn.normals) ASSERT_EQ(n, tVector3f(0, 0, 1));
}

// Normal (-0.6, 0, 0.8), stored twice as long: frame a = y, b = (0.8, 0,
// 0.6); rim colour unit(0, 0.6, 1.4); size 0.5 at scale 2, radius 1.
TEST(DataToGeometryTest, Splats) {
  const auto points = pointsOf({{1, 2, 3}}, {{-1.2f, 0, 1.6f}}, {}, 0.5f);
  const Drawn drawn = read(qzDataToGeometry::VertexBufferToSplatGeometry(points.get(), 2.0f, 4));
  // The rim runs a, -b, -a, b around the point and the centre comes last: (1, 2, 3) - (0.8, 0,
  // 0.6) = (0.2, 2, 2.4) is its second vertex.
  expectNear(drawn.positions, {{1, 3, 3}, {0.2f, 2, 2.4f}, {1, 1, 3}, {1.8f, 2, 3.6f}, {1, 2, 3}});
  // The length of (0, 0.6, 1.4), about 1.523, so the rim colour is roughly (0, 0.394, 0.919).
  const float length = std::sqrt(0.36f + 1.96f);
  const tColour rim(0, 0.6f / length, 1.4f / length);
  expectColours(drawn.colours, {rim, rim, rim, rim, tColour(0, 0, 0)});
  // A fan around the centre, index 4; the last triangle wraps from rim vertex 3 back to 0.
  EXPECT_EQ(drawn.indices, (std::vector<std::uint32_t>{0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}));

  // No segment: the black centre alone.
  const auto two = pointsOf({{1, 2, 3}, {4, 5, 6}}, {{0, 0, 1}, {0, 1, 0}}, {}, 0.5f);
  const Drawn centres = read(qzDataToGeometry::VertexBufferToSplatGeometry(two.get(), 1.0f, 0));
  expectNear(centres.positions, {{1, 2, 3}, {4, 5, 6}}, 0.0f);
  expectColours(centres.colours, {tColour(0, 0, 0), tColour(0, 0, 0)}, 0.0f);
}

} // namespace
