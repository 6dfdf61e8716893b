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

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzObjMeshDriver.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include <algorithm>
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

TEST(QuadrangulizerMeshingTest, UnsoundMeshesGiveFiniteFacesOrNone) {
  const float inf = std::numeric_limits<float>::infinity();
  struct tCase {
    const char* name;
    std::function<void(tSoup&)> spoil;
  };
  // Vertex 60 lies inside the 10 x 10 patch.
  const tCase cases[] = {
      {"a vertex no triangle uses", [](tSoup& s) { s.positions.emplace_back(20.0f, 20.0f, 0.0f); }},
      {"a vertex at NaN", [](tSoup& s) { s.positions[60] = tVector3f(std::nanf(""), 5, 0); }},
      {"a vertex at infinity", [inf](tSoup& s) { s.positions[60] = tVector3f(5, inf, 0); }},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tSoup soup = flatGrid(10);
    c.spoil(soup);
    tFieldedMesh patch(soup, tVector3f(1, 0, 0));
    qzTriMeshQuadrangulizer quadrangulizer(&patch.field);
    quadrangulizer.setQuadSizeAbsolute(1.0f);
    testing::internal::CaptureStdout();
    const qz::qzPointer<qz::qzGenericGeometry> result = quadrangulizer.compute();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result);
    const qz::qzVertexBuffer& v = *result->getVertexBuffer();
    const auto faces = facesOf(*result);
    EXPECT_GT(faces.size(), 50u);
    for (const auto& f : faces)
      for (const int i : f)
        ASSERT_TRUE(std::isfinite(v.Position3(i).X()) && std::isfinite(v.Position3(i).Y()) &&
                    std::isfinite(v.Position3(i).Z()));
  }
  // Meshes with nothing to mesh, through the constructor that makes the
  // field: no triangle, and an index of no vertex.
  const tSoup empty{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}};
  tSoup badIndex = flatGrid(2);
  badIndex.triangles.push_back({0, 1, 99});
  for (const tSoup* soup : {&empty, const_cast<const tSoup*>(&badIndex)}) {
    const qz::qzPointer<qz::qzTriMesh> mesh = makeMesh(soup->positions, soup->triangles);
    testing::internal::CaptureStdout();
    qzTriMeshQuadrangulizer quadrangulizer(mesh.get());
    EXPECT_EQ(quadrangulizer.compute(), nullptr);
    testing::internal::GetCapturedStdout();
  }
}

/// The edge of the table that joins a and b.
std::uint32_t edgeOf(const qz::qzTriMesh* mesh, std::uint32_t a, std::uint32_t b) {
  qzMeshProperties properties(mesh);
  const auto& records = properties.edges().records;
  for (std::uint32_t e = 0; e < records.size(); ++e)
    if (records[e].vertex0 == std::min(a, b) && records[e].vertex1 == std::max(a, b)) return e;
  ADD_FAILURE() << "no edge " << a << "-" << b;
  return 0;
}

/// Six vertices, four triangles: a 2 x 1 strip of squares.
tSoup strip() {
  return {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
          {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}}};
}

using tEntries = std::vector<std::pair<std::uint32_t, float>>;
tEntries entries(const tForm& form) {
  tEntries out;
  for (const auto& e : form) out.emplace_back(e.index, e.value);
  return out;
}

TEST(QuadrangulizerSetUpTest, VertexInstancesFollowTheCut) {
  {
    tFieldedMesh plain(strip(), tVector3f(1, 0, 0));
    qzTriMeshQuadrangulizer q(&plain.field);
    Quads::instances(q);
    EXPECT_EQ(Quads::corners(q), (std::vector<std::uint32_t>{0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}));
    EXPECT_EQ(Quads::unknowns(q), 12u);
    std::list<tForm> forms;
    std::list<tEquality> equalities;
    Quads::seams(q, forms, equalities);
    EXPECT_TRUE(forms.empty());
    EXPECT_TRUE(equalities.empty());
  }
  // A cut path 6 - 7 - 8 through the inside of a 4 x 4 grid: only its inner
  // vertex 7 splits, into the next instance, 25.
  const tSoup grid = flatGrid(4);
  const qz::qzPointer<qz::qzTriMesh> probe = makeMesh(grid.positions, grid.triangles);
  tFieldedMesh cut(grid, tVector3f(1, 0, 0), {edgeOf(probe.get(), 6, 7), edgeOf(probe.get(), 7, 8)});
  qzTriMeshQuadrangulizer q(&cut.field);
  Quads::instances(q);
  EXPECT_EQ(Quads::unknowns(q), 2u * 26u);
  std::map<std::uint32_t, std::set<std::uint32_t>> instancesOf;
  for (std::size_t c = 0; c < Quads::corners(q).size(); ++c)
    instancesOf[grid.triangles[c / 3][c % 3]].insert(Quads::corners(q)[c]);
  EXPECT_EQ(instancesOf[7], (std::set<std::uint32_t>{7, 25}));
  EXPECT_EQ(instancesOf[6], std::set<std::uint32_t>{6});
  EXPECT_EQ(instancesOf[8], std::set<std::uint32_t>{8});
}

TEST(QuadrangulizerSetUpTest, SharpEdgesHoldTheCoordinateThatRunsAlongThem) {
  // Two triangles folded at a right angle along the edge 0 - 1 on the x
  // axis; each triangle's basis runs along the edge, so the field angle is
  // the angle between the field and the edge.
  const tSoup fold{{{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}}, {{0, 1, 2}, {1, 0, 3}}};
  struct tCase {
    float degrees0, degrees1;
    std::vector<tEntries> equalities;
    std::vector<tEntries> forms;
  };
  const tCase cases[] = {
      {30, 30, {}, {}},
      {10, 10, {{{1, 1.0f}, {3, -1.0f}}}, {{{1, 1.0f}}}},
      {60, 60, {{{0, 1.0f}, {2, -1.0f}}}, {{{0, 1.0f}}}},
      {10, 30, {}, {}},
      {10, 60, {{{1, 1.0f}, {3, -1.0f}}, {{0, 1.0f}, {2, -1.0f}}}, {{{1, 1.0f}}, {{0, 1.0f}}}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees0 << " and " << c.degrees1);
    tFieldedMesh folded(fold, tVector3f(1, 0, 0));
    Field::angles(folded.field) = {c.degrees0 * kPi / 180.0f, c.degrees1 * kPi / 180.0f};
    qzTriMeshQuadrangulizer q(&folded.field);
    Quads::instances(q);
    std::list<tForm> forms;
    std::list<tEquality> equalities;
    Quads::salient(q, forms, equalities);
    std::vector<tEntries> gotEqualities, gotForms;
    for (const auto& [row, value] : equalities) {
      EXPECT_EQ(value, 0.0f);
      gotEqualities.push_back(entries(row));
    }
    for (const auto& form : forms) gotForms.push_back(entries(form));
    EXPECT_EQ(gotEqualities, c.equalities);
    EXPECT_EQ(gotForms, c.forms);
  }
  // A flat pair of triangles is never sharp.
  tFieldedMesh flat(strip(), tVector3f(1, 0, 0));
  qzTriMeshQuadrangulizer q(&flat.field);
  Quads::instances(q);
  std::list<tForm> forms;
  std::list<tEquality> equalities;
  Quads::salient(q, forms, equalities);
  EXPECT_TRUE(forms.empty() && equalities.empty());
}

TEST(QuadrangulizerSetUpTest, SeamConstraints) {
  const tSoup soup = strip();
  const qz::qzPointer<qz::qzTriMesh> probe = makeMesh(soup.positions, soup.triangles);
  struct tCase {
    const char* name;
    std::uint32_t cut;
    bool split;
    std::vector<std::uint32_t> singular;
    std::size_t equalities, seamForms, singularForms;
  };
  // Split, the seam 0 - 4 gets one equality and two end forms per
  // coordinate; with both sides on the same instances everything cancels;
  // at a singular vertex the seam gives nothing and vertex 0's two
  // instances get a form per coordinate.
  // A border edge on the cut has no second side: it splits nothing and
  // gives nothing.
  const std::uint32_t seam = edgeOf(probe.get(), 0, 4), border = edgeOf(probe.get(), 0, 1);
  const tCase cases[] = {
      {"split", seam, true, {}, 2, 4, 0},
      {"shared instances", seam, false, {}, 0, 0, 0},
      {"singular end", seam, true, {0}, 0, 0, 4},
      {"border edge", border, true, {}, 0, 0, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tFieldedMesh cut(soup, tVector3f(1, 0, 0), {c.cut});
    Field::singular(cut.field) = c.singular;
    qzTriMeshQuadrangulizer q(&cut.field);
    Quads::instances(q);
    EXPECT_EQ(Quads::unknowns(q), c.cut == seam ? 16u : 12u);
    if (!c.split) Quads::corners(q) = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    std::list<tForm> forms, singularForms;
    std::list<tEquality> equalities;
    Quads::seams(q, forms, equalities);
    Quads::singularForms(q, singularForms);
    EXPECT_EQ(equalities.size(), c.equalities);
    EXPECT_EQ(forms.size(), c.seamForms);
    EXPECT_EQ(singularForms.size(), c.singularForms);
    if (c.cut == seam && c.split && c.singular.empty()) {
      // Vertex 0 keeps instance 0 in triangle 0 and takes 6 in triangle 1;
      // vertex 4 keeps 4 in triangle 1 (its edges are walked from 5 down)
      // and takes 7 in triangle 0. Across the seam u6 - u4 = u0 - u7.
      EXPECT_EQ(entries(equalities.front().first), (tEntries{{0, -1.0f}, {8, -1.0f}, {12, 1.0f}, {14, 1.0f}}));
      EXPECT_EQ(entries(forms.front()), (tEntries{{0, -1.0f}, {12, 1.0f}}));
    }
    if (!c.singular.empty()) {
      EXPECT_EQ(entries(singularForms.back()), (tEntries{{13, 1.0f}}));
    }
  }
}

TEST(QuadrangulizerSetUpTest, QuadSizes) {
  const tSoup box{{{0, 0, 0}, {10, 0, 0}, {0, 4, 0}, {10, 4, 2}}, {{0, 1, 3}, {0, 3, 2}}};
  tFieldedMesh mesh(box, tVector3f(1, 0, 0));
  qzTriMeshQuadrangulizer q(&mesh.field);
  EXPECT_EQ(Quads::quadSize(q), 0.5f);
  q.setQuadSizeWRTMeshExtent(0.05f);
  EXPECT_FLOAT_EQ(Quads::quadSize(q), 0.5f);
  q.setQuadSizeAbsolute(2.0f);
  for (const float refused : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    q.setQuadSizeAbsolute(refused);
    q.setQuadSizeWRTMeshExtent(refused);
    EXPECT_EQ(Quads::quadSize(q), 2.0f) << refused;
  }
}

/// A 3 x 3 grid with its inner vertices moved off the lattice.
tSoup jitteredGrid() {
  tSoup soup = flatGrid(3);
  soup.positions[5] = soup.positions[5] + tVector3f(0.2f, -0.1f, 0.0f);
  soup.positions[10] = soup.positions[10] + tVector3f(-0.15f, 0.25f, 0.0f);
  return soup;
}

/// The normalised system of the jittered grid scaled by `scale`, with a
/// field at a slant and quads of 0.7 x scale.
std::pair<Quads::tMapMatrix, std::vector<float>> jitteredSystem(float scale) {
  tSoup soup = jitteredGrid();
  for (tVector3f& p : soup.positions) p = scale * p;
  tFieldedMesh mesh(soup, tVector3f(1, 0.3f, 0));
  qzTriMeshQuadrangulizer q(&mesh.field);
  q.setQuadSizeAbsolute(0.7f * scale);
  Quads::instances(q);
  std::pair<Quads::tMapMatrix, std::vector<float>> system;
  Quads::assemble(q, system.first, system.second);
  return system;
}

TEST(QuadrangulizerParameterizationTest, NormalisedSystem) {
  const auto [a, b] = jitteredSystem(1.0f);
  const std::uint32_t n = 32;
  ASSERT_EQ(a.rowCount(), n);
  double trace = 0.0, uSum = 0.0, vSum = 0.0;
  for (std::uint32_t i = 0; i < n; ++i) {
    trace += a.row(i).at(i);
    for (const auto& [j, value] : a.row(i)) {
      EXPECT_EQ(i % 2, j % 2) << i << ", " << j;
      EXPECT_FLOAT_EQ(value, a.row(j).at(i));
    }
    (i % 2 ? vSum : uSum) += b[i];
  }
  EXPECT_NEAR(trace, double(n), 1e-4 * n);
  // Each triangle's three contributions cancel, so the sums do too.
  EXPECT_NEAR(uSum, 0.0, 1e-5);
  EXPECT_NEAR(vSum, 0.0, 1e-5);

  // The same mesh three times larger with quads three times larger.
  const auto [a3, b3] = jitteredSystem(3.0f);
  for (std::uint32_t i = 0; i < n; ++i) {
    EXPECT_NEAR(b3[i], b[i], 1e-5f) << i;
    ASSERT_EQ(a3.row(i).size(), a.row(i).size());
    for (const auto& [j, value] : a.row(i)) EXPECT_NEAR(a3.row(i).at(j), value, 1e-5f) << i << ", " << j;
  }
}

TEST(QuadrangulizerParameterizationTest, OneTriangleRightHandSidesCancel) {
  const tSoup one{{{0, 0, 0}, {2, 0.3f, 0}, {0.4f, 1.5f, 0.2f}}, {{0, 1, 2}}};
  tFieldedMesh mesh(one, tVector3f(0.6f, 0.8f, 0));
  qzTriMeshQuadrangulizer q(&mesh.field);
  Quads::instances(q);
  Quads::tMapMatrix a;
  std::vector<float> b;
  Quads::assemble(q, a, b);
  EXPECT_NEAR(b[0] + b[2] + b[4], 0.0f, 1e-6f);
  EXPECT_NEAR(b[1] + b[3] + b[5], 0.0f, 1e-6f);
  EXPECT_GT(std::fabs(b[0]) + std::fabs(b[1]), 0.1f);
}

TEST(QuadrangulizerParameterizationTest, FieldAlongXGivesUAlongXAndVAgainstY) {
  // The last triangle is flat (three points on a line): it adds nothing.
  tSoup soup = flatGrid(3);
  soup.triangles.push_back({0, 1, 2});
  tFieldedMesh mesh(soup, tVector3f(1, 0, 0));
  qzTriMeshQuadrangulizer q(&mesh.field);
  q.setQuadSizeAbsolute(1.0f);
  Quads::instances(q);
  EXPECT_EQ(Quads::anchor(q), 0u);
  testing::internal::CaptureStdout();
  Quads::parameterize(q);
  testing::internal::GetCapturedStdout();
  const std::vector<float>& uv = Quads::uv(q);
  ASSERT_EQ(uv.size(), 32u);
  for (std::uint32_t v = 0; v < 16; ++v) {
    // Anchored at vertex 0: u = x and v = -y.
    EXPECT_NEAR(uv[2 * v], soup.positions[v].X(), 1e-3f) << v;
    EXPECT_NEAR(uv[2 * v + 1], -soup.positions[v].Y(), 1e-3f) << v;
  }
}

TEST(QuadrangulizerParameterizationTest, AnchorAtTheFirstSingularVertex) {
  const tSoup soup = strip();
  const qz::qzPointer<qz::qzTriMesh> probe = makeMesh(soup.positions, soup.triangles);
  tFieldedMesh cut(soup, tVector3f(1, 0, 0), {edgeOf(probe.get(), 0, 4)});
  Field::singular(cut.field) = {4, 1};
  qzTriMeshQuadrangulizer q(&cut.field);
  Quads::instances(q);
  // Vertex 4's first edge goes to 5; its first triangle, 3, lies with
  // triangle 0 on vertex 4's second instance, 7.
  EXPECT_EQ(Quads::anchor(q), 7u);
}

/// The isoline samples of a mesh without cut whose vertex i has
/// parameters uv[i].
Quads::tSamples samplesOf(const tSoup& soup, const std::vector<std::pair<float, float>>& uv) {
  tFieldedMesh mesh(soup, tVector3f(1, 0, 0));
  qzTriMeshQuadrangulizer q(&mesh.field);
  q.setQuadSizeAbsolute(1.0f);
  Quads::instances(q);
  Quads::uv(q).clear();
  for (const auto& [u, v] : uv) {
    Quads::uv(q).push_back(u);
    Quads::uv(q).push_back(v);
  }
  Quads::tSamples samples;
  Quads::sample(q, samples);
  return samples;
}

std::size_t pointsAt(const std::vector<tVector3f>& points, const tVector3f& at) {
  return std::size_t(std::count_if(points.begin(), points.end(), [&](const tVector3f& p) { return (p - at).Length() < 1e-5f; }));
}

TEST(QuadrangulizerIsolineTest, EdgeCrossings) {
  const tSoup square{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}};
  {
    // Vertex 0 lies within 1e-4 of u = 0 and of v = 0: one point for all
    // three of its edges.
    const auto s = samplesOf(square, {{0.00002f, -0.00002f}, {0.6f, 0.3f}, {0.7f, 0.6f}, {0.3f, 0.7f}});
    EXPECT_EQ(pointsAt(s.edgePoints, square.positions[0]), 1u);
    EXPECT_EQ(s.edgePoints.size(), 1u);
  }
  {
    // u = 1 is met at lambda = 0.99995 on the edge 0 - 1: the vertex point of
    // 1 stands for it, no point inside the edge.
    const auto s = samplesOf(square, {{0.0f, 0.5f}, {1.00005f, 0.5f}, {1.00005f, 0.6f}, {0.3f, 0.6f}});
    for (const tVector3f& p : s.edgePoints) EXPECT_TRUE(p.Y() == 0.0f || p.Y() == 1.0f || p.X() == 0.0f || p.X() == 1.0f);
    EXPECT_EQ(pointsAt(s.edgePoints, square.positions[1]), 1u);
    for (const tVector3f& p : s.edgePoints) EXPECT_FALSE(p.Y() == 0.0f && p.X() > 0.0f && p.X() < 1.0f) << p.X();
  }
  {
    // The edge 0 - 1 runs along u = 2: its two ends, linked, and no point
    // between them.
    const tSoup one{{{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}}, {{0, 1, 2}}};
    const auto s = samplesOf(one, {{2.0f, 0.2f}, {2.0f, 0.8f}, {3.5f, 0.5f}});
    EXPECT_EQ(pointsAt(s.edgePoints, one.positions[0]), 1u);
    EXPECT_EQ(pointsAt(s.edgePoints, one.positions[1]), 1u);
    EXPECT_TRUE(s.nodes.empty());
    std::size_t onBase = 0;
    for (const tVector3f& p : s.edgePoints) onBase += p.Y() == 0.0f;
    EXPECT_EQ(onBase, 2u);
    bool linked = false;
    for (const auto& [a, b] : s.edgeLinks)
      linked |= s.edgePoints[a].Y() == 0.0f && s.edgePoints[b].Y() == 0.0f && a != b;
    EXPECT_TRUE(linked);
  }
}

TEST(QuadrangulizerIsolineTest, GridNodesAndLinks) {
  {
    // The diagonal 0 - 2 of the square carries the grid points (1, 1) and
    // (2, 2): each gets a node in both triangles.
    const tSoup square{{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2}, {0, 2, 3}}};
    const auto s = samplesOf(square, {{0.3f, 0.3f}, {2.3f, 0.3f}, {2.3f, 2.3f}, {0.3f, 2.3f}});
    EXPECT_EQ(s.nodes.size(), 6u);
    EXPECT_EQ(pointsAt(s.nodes, tVector3f(0.7f, 0.7f, 0)), 2u);
    EXPECT_EQ(pointsAt(s.nodes, tVector3f(1.7f, 1.7f, 0)), 2u);
    EXPECT_EQ(s.nodes.size(), s.nodeNormals.size());
  }
  {
    // The line u = 0 enters across the base at v = -0.5 and leaves at the
    // apex (v = 2.5) past the nodes v = 0, 1, 2 (numbers 0, 1, 2): two mixed
    // links and two node links; each v line gives two mixed links.
    const tSoup one{{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 2.5f, 0}}, {{0, 1, 2}}};
    const auto s = samplesOf(one, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 2.5f}});
    ASSERT_EQ(s.nodes.size(), 3u);
    EXPECT_EQ(s.nodeLinks, (Quads::tSamples::tLinks{{1, 0}, {2, 1}}));
    EXPECT_EQ(s.mixedLinks.size(), 8u);
    std::size_t baseLinks = 0, apexLinks = 0;
    for (const auto& [n, e] : s.mixedLinks) {
      baseLinks += n == 0 && s.edgePoints[e].Y() == -0.5f;
      apexLinks += n == 2 && s.edgePoints[e].Y() == 2.5f;
    }
    EXPECT_EQ(baseLinks, 1u);
    EXPECT_EQ(apexLinks, 1u);
  }
  {
    // Parameters that are not finite or span too many integers sample
    // nothing.
    const tSoup one{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}};
    const float inf = std::numeric_limits<float>::infinity();
    for (const float far : {inf, std::nanf(""), 1e9f}) {
      const auto s = samplesOf(one, {{0.5f, 0.5f}, {far, 0.5f}, {0.5f, 0.2f}});
      EXPECT_TRUE(s.nodes.empty()) << far;
      for (const tVector3f& p : s.edgePoints) EXPECT_TRUE(std::isfinite(p.X()) && std::isfinite(p.Y()));
    }
    // Each axis spans 5001 integers, but the triangle's grid holds 2.5e7
    // points: it is not sampled either.
    EXPECT_TRUE(samplesOf(one, {{0.0f, 0.0f}, {5000.0f, 5000.0f}, {5000.0f, 4999.5f}}).nodes.empty());
  }
}

/// Hand-made samples over the unit square [0, 1]^2 in z = 0: nodes at the
/// given points with normals +z unless given.
struct tGraphCase {
  const char* name;
  std::vector<tVector3f> nodes;
  std::vector<tVector3f> edgePoints;
  Quads::tSamples::tLinks edgeLinks, mixedLinks, nodeLinks;
  std::vector<std::vector<int>> quads, triangles;
  int vertices;
  float normalZ = 1.0f;
};

TEST(QuadrangulizerFacesTest, GraphFacesAndOrientation) {
  const tVector3f a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
  const tGraphCase cases[] = {
      {"4-cycle", {a, b, c, d}, {}, {}, {}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {{0, 1, 2, 3}}, {}, 4},
      {"4-cycle with a diagonal", {a, b, c, d}, {}, {}, {}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}}, {},
       {{0, 1, 2}, {0, 2, 3}}, 4},
      {"against the normals", {a, b, c, d}, {}, {}, {}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {{0, 3, 2, 1}}, {}, 4, -1.0f},
      // Node 4 lies 0.05 quad sizes from node 2 and merges into it.
      {"merged node", {a, b, c, d, tVector3f(1.05f, 1, 0)}, {}, {}, {}, {{0, 1}, {1, 2}, {4, 3}, {3, 0}},
       {{0, 1, 2, 3}}, {}, 4},
      // Nodes 1 and 2 joined through a chain of two edge points; node 4
      // hangs off node 0 and is pruned.
      {"chain and dangling node", {a, b, c, d, tVector3f(-0.5f, -0.5f, 0)},
       {tVector3f(1, 0.4f, 0), tVector3f(1, 0.6f, 0)}, {{0, 1}}, {{1, 0}, {2, 1}}, {{0, 1}, {0, 4}, {2, 3}, {3, 0}},
       {{0, 1, 2, 3}}, {}, 4},
      // An edge point on node 1 stands for it; another, linked to nodes 2
      // and 3, carries the nearer (3) and links the two.
      {"attached and carried", {a, b, c, d}, {tVector3f(1.02f, 0, 0), tVector3f(0.3f, 1, 0)}, {}, {{0, 0}, {2, 1}, {3, 1}},
       {{1, 2}, {3, 0}}, {{0, 1, 2, 3}}, {}, 4},
      {"triangles only", {a, b, c, d}, {}, {}, {}, {{0, 1}, {1, 2}, {2, 0}}, {}, {{0, 1, 2}}, 3},
  };
  const tSoup square{{a, b, c, d}, {{0, 1, 2}, {0, 2, 3}}};
  tFieldedMesh mesh(square, tVector3f(1, 0, 0));
  qzTriMeshQuadrangulizer q(&mesh.field);
  q.setQuadSizeAbsolute(1.0f);
  for (const tGraphCase& g : cases) {
    SCOPED_TRACE(g.name);
    Quads::tSamples s;
    s.nodes = g.nodes;
    s.nodeNormals.assign(g.nodes.size(), tVector3f(0, 0, g.normalZ));
    s.edgePoints = g.edgePoints;
    s.edgeLinks = g.edgeLinks;
    s.mixedLinks = g.mixedLinks;
    s.nodeLinks = g.nodeLinks;
    testing::internal::CaptureStdout();
    const qz::qzPointer<qz::qzGenericGeometry> result = Quads::build(q, s);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result);
    std::vector<std::vector<int>> quads, triangles;
    for (auto& f : facesOf(*result)) (f.size() == 4 ? quads : triangles).push_back(f);
    EXPECT_EQ(quads, g.quads);
    EXPECT_EQ(triangles, g.triangles);
    EXPECT_EQ(result->getVertexBuffer()->GetVertexQuantity(), g.vertices);
    if (g.quads.empty()) {
      EXPECT_EQ(result->getQuadBuffer()->GetIndexQuantity(), 1);
    }
  }
  // Nothing closes a face: no geometry.
  Quads::tSamples open;
  open.nodes = {a, b, c};
  open.nodeNormals.assign(3, tVector3f(0, 0, 1));
  open.nodeLinks = {{0, 1}, {1, 2}};
  testing::internal::CaptureStdout();
  EXPECT_EQ(Quads::build(q, open), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("No. "), std::string::npos);
}

/// A torus of radii 2 and 0.7 around z, n x m squares split in two.
tSoup torus(std::uint32_t n, std::uint32_t m) {
  tSoup soup;
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = 0; j < m; ++j) {
      const float a = 2.0f * kPi * float(i) / float(n), b = 2.0f * kPi * float(j) / float(m);
      soup.positions.emplace_back((2.0f + 0.7f * std::cos(b)) * std::cos(a), (2.0f + 0.7f * std::cos(b)) * std::sin(a),
                                  0.7f * std::sin(b));
    }
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = 0; j < m; ++j) {
      const std::uint32_t a = i * m + j, b = ((i + 1) % n) * m + j, c = ((i + 1) % n) * m + (j + 1) % m,
                          d = i * m + (j + 1) % m;
      soup.triangles.push_back({a, b, c});
      soup.triangles.push_back({a, c, d});
    }
  return soup;
}

/// An open cylinder of radius 1 and height 3 around z, facing out.
tSoup cylinder(std::uint32_t n, std::uint32_t rows) {
  tSoup soup;
  for (std::uint32_t r = 0; r <= rows; ++r)
    for (std::uint32_t i = 0; i < n; ++i) {
      const float a = 2.0f * kPi * float(i) / float(n);
      soup.positions.emplace_back(std::cos(a), std::sin(a), 3.0f * float(r) / float(rows));
    }
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t a = r * n + i, b = r * n + (i + 1) % n, c = (r + 1) * n + (i + 1) % n, d = (r + 1) * n + i;
      soup.triangles.push_back({a, b, c});
      soup.triangles.push_back({a, c, d});
    }
  return soup;
}

struct tSurfaceCase {
  const char* name;
  tSoup soup;
  float quadSize;
  /// The outward direction of the surface at p.
  std::function<tVector3f(const tVector3f&)> outward;
};

TEST(QuadrangulizerMeshingTest, CurvedSurfacesGiveQuadDominantMeshesFacingOut) {
  const tSurfaceCase cases[] = {
      {"sphere", cubeSphere(8), 0.25f, [](const tVector3f& p) { return p; }},
      {"torus", torus(48, 16), 0.3f,
       [](const tVector3f& p) {
         tVector3f ring(p.X(), p.Y(), 0.0f);
         ring.Normalize();
         return p - 2.0f * ring;
       }},
      {"open cylinder", cylinder(32, 12), 0.25f, [](const tVector3f& p) { return tVector3f(p.X(), p.Y(), 0.0f); }},
  };
  char folderName[] = "/tmp/quadmeshXXXXXX";
  ASSERT_NE(::mkdtemp(folderName), nullptr);
  const std::filesystem::path folder(folderName);
  for (const tSurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const qz::qzPointer<qz::qzTriMesh> mesh = makeMesh(c.soup.positions, c.soup.triangles);
    qzTriMeshQuadrangulizer quadrangulizer(mesh.get());
    quadrangulizer.setQuadSizeAbsolute(c.quadSize);
    testing::internal::CaptureStdout();
    const qz::qzPointer<qz::qzGenericGeometry> result = quadrangulizer.compute();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result);
    const int quads = result->GetQuadQuantity(), triangles = result->GetTriangleQuantity();
    EXPECT_GT(quads, 20);
    EXPECT_GT(quads, 4 * triangles);
    const qz::qzVertexBuffer& v = *result->getVertexBuffer();
    int against = 0;
    for (const auto& f : facesOf(*result)) {
      tVector3f centre(0, 0, 0);
      for (const int i : f) {
        ASSERT_TRUE(std::isfinite(v.Position3(i).X()) && std::isfinite(v.Position3(i).Y()) &&
                    std::isfinite(v.Position3(i).Z()));
        centre = centre + v.Position3(i) / float(f.size());
      }
      const tVector3f n = f.size() == 4 ? (v.Position3(f[2]) - v.Position3(f[0])).Cross(v.Position3(f[3]) - v.Position3(f[1]))
                                        : (v.Position3(f[1]) - v.Position3(f[0])).Cross(v.Position3(f[2]) - v.Position3(f[0]));
      if (n.Dot(c.outward(centre)) <= 0.0f) ++against;
    }
    EXPECT_EQ(against, 0);

    // Saved through the OBJ driver as triangles (each quad split along its
    // first diagonal) over the same vertices, and read back by assimp.
    const std::vector<std::vector<int>> faces = facesOf(*result);
    std::vector<std::int32_t> corners;
    for (const auto& f : faces)
      for (const int k : f.size() == 4 ? std::vector<int>{0, 1, 2, 0, 2, 3} : std::vector<int>{0, 1, 2})
        corners.push_back(f[std::size_t(k)]);
    qz::qzPointer<qz::qzIndexBuffer> split = new qz::qzIndexBuffer(int(corners.size()), qz::qzIndexBuffer::IBT_32);
    std::copy(corners.begin(), corners.end(), split->getData());
    qz::qzPointer<qz::qzNode> root(new qz::qzNode());
    root->attachChild(new qz::qzGeometry(result->getVertexBuffer().get(), split.get()));
    const std::string path = (folder / (std::string(c.name) + ".obj")).string();
    qz::qzObjMeshDriver driver;
    ASSERT_TRUE(driver.saveMeshes({qz::qzPointer<qz::qzObject>(root.get())}, path, nullptr, {}, false));
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_TRUE(scene) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh& back = *scene->mMeshes[0];
    EXPECT_EQ(back.mNumFaces, unsigned(2 * quads + triangles));
    for (unsigned k = 0; k < back.mNumVertices; ++k)
      EXPECT_TRUE(std::isfinite(back.mVertices[k].x) && std::isfinite(back.mVertices[k].y) &&
                  std::isfinite(back.mVertices[k].z));
  }
  if (!HasFailure()) std::filesystem::remove_all(folder);
}

} // namespace
