// SimplifyMesh on meshes built in code: what it writes in each mode, the
// tables it builds (welding, edge numbering, feature lines), the collapse
// loop's rules (fold-over rejection, cancellation, progress) and the faults
// it must survive (bad indices, zero-area slivers, unloadable buffers).

#include <qzSimplificationLib/MultiPassSimplification.h>
#include <qzSimplificationLib/SingleMeshSimplification.h>

#include "LazyMeshes.h"
#include "SimplificationMeshes.h"
#include "SingleMeshSimplifier.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <thread>

using namespace simplificationtest;
using SingleMeshSimplification::SimplifyMesh;
using SingleMeshSimplification::SingleMeshSimplifier;
using tLog = std::list<std::pair<float, unsigned int>>;

namespace {

constexpr std::uint32_t kTop = SingleMeshSimplifier::kTopBit;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// The default weights of a layout, owned by the holder.
qz::qzPointer<qz::qzVertexBuffer> defaultWeights(const qz::qzAttributes& layout) {
  return MultiPassSimplification::CreateDefaultWeights(layout);
}

/// Two outputs of the same levels, compared record by record, then freed.
void expectSameLevelsAndFree(tOutput& x, tOutput& y, std::size_t levels) {
  for (std::size_t l = 0; l < levels; ++l) {
    EXPECT_EQ(readLevel(x, l).positions, readLevel(y, l).positions) << "level " << l;
    EXPECT_EQ(readLevel(x, l).triangles, readLevel(y, l).triangles) << "level " << l;
  }
  freeLevels(x);
  freeLevels(y);
}

/// An output whose records and layout are set, to tell untouched from
/// written.
tOutput presetOutput() {
  tOutput output(2);
  output.meshes[0].noVertices = 77;
  output.attributes.SetFogChannels(1);
  return output;
}

void expectUntouched(const tOutput& output) {
  ASSERT_EQ(output.meshes.size(), 2u);
  EXPECT_EQ(output.meshes[0].noVertices, 77u);
  EXPECT_EQ(output.attributes.GetFogChannels(), 1);
}

std::uint64_t loggedTriangles(const tLog& log) {
  std::uint64_t sum = 0;
  for (const auto& entry : log) sum += entry.second;
  return sum;
}

} // namespace

TEST(SimplifyMesh, MeshesItCannotReadAreInvalidAndNothingIsWritten) {
  const auto square = [](const std::vector<int>& indices) {
    return makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, indices);
  };
  struct Case {
    const char* name;
    qz::qzPointer<qz::qzTriMesh> mesh;
  };
  qz::qzAttributes flat;
  flat.SetPositionChannels(2);
  const auto planar = [&] {
    auto* vertices = new qz::qzVertexBuffer(flat, 3);
    vertices->Position2(1) = Wm4::Vector2<float>(1, 0);
    vertices->Position2(2) = Wm4::Vector2<float>(1, 1);
    return qz::qzPointer<qz::qzTriMesh>(new qz::qzTriMesh(vertices, square({0, 1, 2})->getIndexBuffer().get()));
  };
  const Case cases[] = {
      {"no index buffer", new qz::qzTriMesh(square({})->getVertexBuffer().get(), nullptr)},
      {"no vertex buffer", new qz::qzTriMesh(nullptr, square({0, 1, 2})->getIndexBuffer().get())},
      {"an index equal to the vertex count", square({0, 1, 2, 0, 2, 4})},
      {"a negative index", square({0, 1, -1})},
      {"two position channels", planar()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned> targets = {1, 0};
    tOutput output = presetOutput();
    tLog log = {{1.0f, 1}};
    CountingNotifier progress;
    EXPECT_EQ(SimplifyMesh(*c.mesh, &targets, &output, &log, nullptr, &progress), 32u);
    expectUntouched(output);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(progress.progress(), 0.0);
  }
}

TEST(SimplifyMesh, TheModesSetTheRemovalGoal) {
  const auto mesh = makeGrid(6, positionsOnly(), wave);
  const double a = mesh->GetTriangleQuantity();
  const std::vector<unsigned> targets = {36};
  struct Case {
    const char* name;
    bool targets, output, log;
    std::uint64_t removed;  // by the log, when there is one
  };
  const Case cases[] = {
      {"neither levels nor log", false, false, false, 0},
      {"an output without targets", false, true, false, 0},
      {"targets without an output", true, false, false, 0},
      {"targets without an output, with a log: the first pass", true, false, true, 72},
      {"levels and a log", true, true, true, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tOutput output;
    tLog log;
    CountingNotifier progress;
    EXPECT_EQ(SimplifyMesh(*mesh, c.targets ? &targets : nullptr, c.output ? &output : nullptr,
                           c.log ? &log : nullptr, nullptr, &progress),
              0u);
    // The progress always adds up to the mesh's triangles.
    EXPECT_EQ(progress.progress(), a);
    if (c.log) {
      // A collapse removes one or two triangles of the grid.
      EXPECT_GE(loggedTriangles(log), c.removed);
      EXPECT_LE(loggedTriangles(log), c.removed + 1);
    }
    EXPECT_EQ(output.meshes.size(), c.targets && c.output ? 1u : 0u);
    if (c.output) {
      EXPECT_TRUE(output.attributes == mesh->getVertexBuffer()->GetAttributes());
    }
    freeLevels(output);
  }
}

TEST(SimplifyMesh, LevelsAreWrittenWhenTheirTargetIsReached) {
  // 8 vertices of which 1 duplicates 0 and 7 is used by nothing; 4
  // triangles, and two stray indices (not even vertices) that make none.
  const auto mesh = makeMesh({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {9, 9, 9}},
                             {1, 2, 3, 0, 3, 4, 2, 5, 6, 2, 6, 3, 8, 99});
  const std::vector<unsigned> targets = {9, 2, 3, 0};
  tOutput output;
  tLog log;
  ASSERT_EQ(SimplifyMesh(*mesh, &targets, &output, &log, nullptr, nullptr), 0u);
  ASSERT_EQ(output.meshes.size(), 4u);

  // A target not below the triangle count: the welded mesh before any
  // collapse, its vertices in their order, without the duplicate and the
  // unused one; every triangle as given, renumbered.
  const tLevel whole = readLevel(output, 0);
  EXPECT_EQ(whole.positions,
            std::vector<tVector3f>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}));
  std::vector<std::array<std::uint32_t, 3>> sorted = whole.triangles;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}}));
  // Target 3 comes after target 2 in the list, so it is written with it.
  EXPECT_EQ(output.meshes[2].noIndices, output.meshes[1].noIndices);
  EXPECT_LE(output.meshes[1].noIndices, 6u);
  // Target 0: the empty record, once the last triangle went.
  EXPECT_EQ(output.meshes[3].vertexData, nullptr);
  EXPECT_EQ(output.meshes[3].noIndices, 0u);
  EXPECT_EQ(loggedTriangles(log), 4u);
  freeLevels(output);
}

TEST(SimplifyMesh, MergedVerticesCarryTheAttributeFieldToTheirNewPlace) {
  // A linear colour over a flat grid: the weighted extrapolation of the
  // merged vertices reproduces it wherever they go, and the mesh itself is
  // left as it was.
  qz::qzAttributes layout = positionsOnly();
  layout.SetColorChannels(0, 1);
  const auto field = [](const tVector3f& p) { return 0.25f + 0.5f * p[0] + 0.25f * p[1]; };
  const auto mesh = makeGrid(24, layout);
  qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v) vertices.ColorTuple(0, v)[0] = field(vertices.Position3(v));
  const std::string before(reinterpret_cast<const char*>(vertices.getDataByte()),
                           std::size_t(vertices.GetChannelQuantityByte()));
  const qz::qzPointer<qz::qzVertexBuffer> weights = new qz::qzVertexBuffer(layout, 1);
  weights->ColorTuple(0, 0)[0] = 1.0f;
  const std::vector<unsigned> targets = {100};
  tOutput output;
  ASSERT_EQ(SimplifyMesh(*mesh, &targets, &output, nullptr, weights.get(), nullptr), 0u);
  EXPECT_EQ(before, std::string(reinterpret_cast<const char*>(vertices.getDataByte()), before.size()));
  const auto* floats = output.meshes[0].vertexData;
  const int stride = layout.GetChannelQuantityByte() / 4, color = layout.GetColorOffsetByte(0) / 4;
  ASSERT_GT(output.meshes[0].noVertices, 0u);
  for (std::uint64_t v = 0; v < output.meshes[0].noVertices; ++v) {
    const tVector3f p(floats + v * std::uint64_t(stride));
    EXPECT_NEAR(floats[v * std::uint64_t(stride) + std::uint64_t(color)], field(p), 1e-4f) << "vertex " << v;
  }
  freeLevels(output);
}

TEST(SimplifyMesh, AllVerticesAtOnePointAreOneDroppedEntry) {
  const auto mesh = makeMesh(std::vector<tVector3f>(5, tVector3f(3, 3, 3)), {0, 1, 2, 2, 3, 4, 4, 0, 1});
  const std::vector<unsigned> targets = {5, 1, 0};
  tOutput output;
  tLog log;
  CountingNotifier progress;
  EXPECT_EQ(SimplifyMesh(*mesh, &targets, &output, &log, nullptr, &progress), 0u);
  EXPECT_EQ(log, tLog({{3.0f, 3}}));
  ASSERT_EQ(output.meshes.size(), 3u);
  for (const auto& record : output.meshes) {
    EXPECT_EQ(record.vertexData, nullptr);
    EXPECT_EQ(record.noVertices + record.noIndices, 0u);
  }
  EXPECT_EQ(progress.progress(), 3.0);
}

TEST(SimplifyMesh, TheSquareNumbersBoundaryEdgesFirst) {
  const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
  SingleMeshSimplifier run(*mesh, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(run.prepare(), 0u);
  ASSERT_EQ(run.triangles().size(), 2u);
  EXPECT_EQ(run.boundaryEdgeCount(), 4u);
  const auto& t = run.triangles();
  EXPECT_EQ(std::vector<std::uint32_t>(t[0].edge, t[0].edge + 3), std::vector<std::uint32_t>({0 | kTop, 1 | kTop, 4}));
  EXPECT_EQ(std::vector<std::uint32_t>(t[1].edge, t[1].edge + 3), std::vector<std::uint32_t>({4, 2 | kTop, 3 | kTop}));
  // The last triangle to name an edge sets its ends.
  EXPECT_EQ(run.edges()[4].end[0], 0u);
  EXPECT_EQ(run.edges()[4].end[1], 2u);
  EXPECT_EQ(run.cornerList(0), std::vector<std::uint32_t>({0, 1}));
  EXPECT_EQ(run.cornerList(2), std::vector<std::uint32_t>({SingleMeshSimplifier::cornerCode(0, 2),
                                                           SingleMeshSimplifier::cornerCode(1, 1)}));
}

TEST(SimplifyMesh, ClosedCubeCollapsesToNothing) {
  const auto cube = makeCube();
  tLog log;
  EXPECT_EQ(SimplifyMesh(*cube, nullptr, nullptr, &log, nullptr, nullptr), 0u);
  EXPECT_EQ(loggedTriangles(log), 12u);
  for (const auto& entry : log) EXPECT_FALSE(std::isnan(entry.first));
}

TEST(SimplifyMesh, EveryLoggedCollapseRemovesATriangle) {
  // The edges that a collapse leaves without triangles (each lone
  // triangle's other two, a removed boundary triangle's far edge) must not
  // come back as collapses that remove nothing.
  std::vector<tVector3f> positions;
  std::vector<int> indices;
  for (int t = 0; t < 200; ++t) {
    const float x = float(t % 20), y = float(t / 20);
    positions.insert(positions.end(), {{x, y, 0}, {x + 0.5f, y, 0.1f * float(t % 3)}, {x, y + 0.5f, 0}});
    indices.insert(indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
  }
  struct Case {
    const char* name;
    qz::qzPointer<qz::qzTriMesh> mesh;
  };
  const Case cases[] = {{"lone triangles", makeMesh(positions, indices)},
                        {"a wavy grid", makeGrid(20, positionsOnly(), wave)},
                        {"a closed cube", makeCube()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tLog log;
    ASSERT_EQ(SimplifyMesh(*c.mesh, nullptr, nullptr, &log, nullptr, nullptr), 0u);
    EXPECT_EQ(loggedTriangles(log), unsigned(c.mesh->GetTriangleQuantity()));
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& entry) { return entry.second == 0; }), 0);
  }
}

TEST(SimplifyMesh, FinsAndNonManifoldEdgesAreFeatureLines) {
  // Edge (0, 1) on the x axis with third corners around it; the edge is a
  // feature edge when its matrix is set.
  struct Case {
    const char* name;
    std::vector<tVector3f> thirds;
    bool feature;
  };
  const float c30 = std::cos(0.5236f), s30 = std::sin(0.5236f), c50 = std::cos(0.8727f), s50 = std::sin(0.8727f);
  const Case cases[] = {
      {"flat", {{0.5f, 1, 0}, {0.5f, -1, 0}}, false},
      {"folded at 90 degrees", {{0.5f, 1, 0}, {0.5f, 0, 1}}, false},
      {"a fin of 30 degrees", {{0.5f, c30, 0}, {0.5f, c30, s30}}, true},
      {"a fin of 50 degrees", {{0.5f, c50, 0}, {0.5f, c50, s50}}, false},
      {"three triangles on one edge", {{0.5f, 1, 0}, {0.5f, -1, 0}, {0.5f, 0, 1}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tVector3f> positions = {{0, 0, 0}, {1, 0, 0}};
    std::vector<int> indices;
    for (std::size_t i = 0; i < c.thirds.size(); ++i) {
      positions.push_back(c.thirds[i]);
      // Consistent winding where two triangles meet.
      if (i % 2 == 0)
        indices.insert(indices.end(), {0, 1, int(i + 2)});
      else
        indices.insert(indices.end(), {1, 0, int(i + 2)});
    }
    const auto mesh = makeMesh(positions, indices);
    SingleMeshSimplifier run(*mesh, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(run.prepare(), 0u);
    const std::uint32_t shared = run.boundaryEdgeCount();  // the only edge of two or more triangles
    ASSERT_EQ(run.edges().size(), shared + 1);
    EXPECT_EQ(run.edgeMatrix(shared).yy > 0.0, c.feature);
  }
}

TEST(SimplifyMesh, CoincidentVerticesWithOtherNormalsStaySeparateUnderNormalWeights) {
  // Two unit squares side by side; the right one has its own copies 4 and 5
  // of the shared corners 1 and 2, with a tilted normal.
  const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                             {0, 1, 2, 0, 2, 3, 4, 6, 7, 4, 7, 5}, withNormals(), [](qz::qzVertexBuffer& v) {
                               for (int i = 0; i < 8; ++i)
                                 v.Normal3(i) = i >= 4 ? tVector3f(0.6f, 0, 0.8f) : tVector3f(0, 0, 1);
                             });
  const auto weights = defaultWeights(MultiPassSimplification::NormalsOnly());
  for (const bool weighted : {true, false}) {
    SCOPED_TRACE(weighted ? "normal weights" : "no weights");
    SingleMeshSimplifier run(*mesh, nullptr, nullptr, nullptr, weighted ? weights.get() : nullptr, nullptr);
    ASSERT_EQ(run.prepare(), 0u);
    const auto& map = run.positionMap();
    EXPECT_EQ(map[4], weighted ? 1u : (1u | kTop));
    EXPECT_EQ(map[5], weighted ? 2u : (2u | kTop));
    EXPECT_EQ(run.attributeFlag(), weighted);
    // The seam edge (1, 2) carries a line constraint only where its two
    // sides are different vertices.
    for (std::uint32_t e = run.boundaryEdgeCount(); e < run.edges().size(); ++e) {
      const auto& ends = run.edges()[e].end;
      if (std::min(ends[0], ends[1]) == 1 && std::max(ends[0], ends[1]) == 2) {
        EXPECT_EQ(run.edgeMatrix(e).zz > 0.0, weighted);
      }
    }

    const std::vector<unsigned> whole = {4};
    tOutput output;
    ASSERT_EQ(SimplifyMesh(*mesh, &whole, &output, nullptr, weighted ? weights.get() : nullptr, nullptr), 0u);
    ASSERT_EQ(output.meshes[0].noVertices, weighted ? 8u : 6u);
    // Without weights the copies are gone and their triangles take the
    // lower index's vertex, normal included.
    const auto* floats = output.meshes[0].vertexData;
    const int stride = output.attributes.GetChannelQuantityByte() / 4;
    const int normal = output.attributes.GetNormalOffsetByte() / 4;
    EXPECT_EQ(tVector3f(floats + 1 * stride + normal), tVector3f(0, 0, 1));
    if (weighted) {
      EXPECT_EQ(tVector3f(floats + 4 * stride + normal), tVector3f(0.6f, 0, 0.8f));
    }
    freeLevels(output);
  }
}

TEST(SimplifyMesh, AWeldCellOfManyVerticesFollowsTheGreedyRule) {
  // 3,000 vertices at one point with normals from a small set, so that the
  // rounds of one cell both match and leave vertices. The rule, applied
  // directly: the first unplaced vertex takes every later unplaced vertex
  // within 0.001 on every component.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, 5);
  const int n = 3000;
  std::vector<tVector3f> normals;
  for (int i = 0; i < n; ++i)
    normals.emplace_back(0.0004f * float(pick(random)), 0.0004f * float(pick(random)), float(pick(random) % 2));
  std::vector<tVector3f> positions(std::size_t(n), tVector3f(0.5f, 0.5f, 0.5f));
  positions.push_back({0, 0, 0});  // a second cell, so the extent is not 0
  normals.push_back({0, 0, 1});
  const auto mesh = makeMesh(positions, {}, withNormals(), [&](qz::qzVertexBuffer& v) {
    for (int i = 0; i <= n; ++i) v.Normal3(i) = normals[std::size_t(i)];
  });
  const auto weights = defaultWeights(MultiPassSimplification::NormalsOnly());
  SingleMeshSimplifier run(*mesh, nullptr, nullptr, nullptr, weights.get(), nullptr);
  ASSERT_EQ(run.prepare(), 0u);

  constexpr std::uint32_t kUnplaced = 0xffffffffu;
  std::vector<std::uint32_t> expected(std::size_t(n), kUnplaced);
  for (int r = 0; r < n; ++r) {
    if (expected[std::size_t(r)] != kUnplaced) continue;
    expected[std::size_t(r)] = 0;
    for (int v = r + 1; v < n; ++v) {
      bool same = expected[std::size_t(v)] == kUnplaced;
      for (int i = 0; i < 3 && same; ++i) same = std::fabs(normals[std::size_t(v)][i] - normals[std::size_t(r)][i]) <= 0.001f;
      if (same) expected[std::size_t(v)] = std::uint32_t(r) | kTop;
    }
  }
  EXPECT_EQ(std::vector<std::uint32_t>(run.positionMap().begin(), run.positionMap().begin() + n), expected);
}

TEST(SimplifyMesh, WhenEveryCollapseFoldsTheInfiniteTopEdgeCollapsesUntested) {
  // A tangled flat fan (hub 0) in which every first collapse turns a
  // triangle over.
  const auto mesh = makeMesh({{0, -2, 0}, {-3, -3, 0}, {3, -2, 0}, {-2, -1, 0}, {1, -3, 0}, {2, 3, 0}},
                             {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1});
  SingleMeshSimplifier run(*mesh, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(run.prepare(), 0u);
  for (std::uint32_t e = 0; e < run.edges().size(); ++e) {
    EXPECT_LT(run.heap().key(e), kInfinity);
    EXPECT_TRUE(run.foldsOver(e, run.edges()[e].optimum)) << "edge " << e;
  }
  const std::vector<unsigned> targets = {4, 2, 0};
  tOutput output;
  tLog log;
  EXPECT_EQ(SimplifyMesh(*mesh, &targets, &output, &log, nullptr, nullptr), 0u);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().first, -kInfinity);
  EXPECT_LE(output.meshes[0].noIndices, 12u);
  EXPECT_GE(output.meshes[0].noIndices, 3u);
  EXPECT_LE(output.meshes[1].noIndices, 6u);
  EXPECT_EQ(output.meshes[2].noIndices, 0u);
  EXPECT_EQ(loggedTriangles(log), 5u);
  freeLevels(output);
}

TEST(SimplifyMesh, ACancelKeepsWhatWasWritten) {
  const auto mesh = makeGrid(8, withNormalsAndTCoords(), wave);
  const auto weights = defaultWeights(MultiPassSimplification::NormalsAndTCoords());
  const unsigned a = unsigned(mesh->GetTriangleQuantity());
  const std::vector<unsigned> targets = {a, a / 2, 0};
  long preparePolls = 0;
  {
    CountingNotifier counter;
    SingleMeshSimplifier run(*mesh, &targets, nullptr, nullptr, weights.get(), &counter);
    ASSERT_EQ(run.prepare(), 0u);
    preparePolls = counter.polls();
  }
  // The goal and the first progress step poll twice, then every round at
  // its top, around the prediction and after each corner of the walk.
  struct Case {
    const char* name;
    long poll;
    bool resized;
    bool collapsed;
  };
  const Case cases[] = {
      {"after the attribute terms", 1, false, false},
      {"after the heap", preparePolls, false, false},
      {"at the top of the first round", preparePolls + 3, true, false},
      {"a few rounds in", preparePolls + 60, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tOutput output;
    tLog log;
    CountingNotifier progress(c.poll);
    EXPECT_EQ(SimplifyMesh(*mesh, &targets, &output, &log, weights.get(), &progress), 16u);
    EXPECT_EQ(progress.polls(), c.poll);
    ASSERT_EQ(output.meshes.size(), c.resized ? 3u : 0u);
    EXPECT_EQ(log.empty(), !c.collapsed);
    if (c.resized) {
      EXPECT_EQ(output.meshes[0].noIndices, 3u * a);
      EXPECT_EQ(output.meshes[1].vertexData, nullptr);
      EXPECT_EQ(output.meshes[2].vertexData, nullptr);
    }
    freeLevels(output);
  }
}

TEST(SimplifyMesh, ZeroAreaSliversLeaveEveryPositionFinite) {
  // A grid waving across its rows whose every row also carries zero-area
  // triangles: a corner, the middle of the next edge and that edge's far
  // end, exactly collinear.
  const auto grid = makeGrid(12, positionsOnly(), [](float, float y) { return 0.05f * std::sin(9.0f * y); });
  std::vector<tVector3f> positions;
  for (int v = 0; v < grid->getVertexBuffer()->GetVertexQuantity(); ++v)
    positions.push_back(grid->getVertexBuffer()->Position3(v));
  std::vector<int> indices(grid->getIndexBuffer()->getData(),
                           grid->getIndexBuffer()->getData() + grid->getIndexBuffer()->GetIndexQuantity());
  for (int row = 0; row <= 12; ++row)
    for (int i = 0; i < 12; ++i) {
      const int a = row * 13 + i, b = a + 1;
      positions.push_back(0.5f * (positions[std::size_t(a)] + positions[std::size_t(b)]));
      indices.insert(indices.end(), {a, int(positions.size() - 1), b});
    }
  const auto mesh = makeMesh(positions, indices);
  {
    // Their plane matrices are zero, not 0/0: every edge keeps a cost.
    SingleMeshSimplifier run(*mesh, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(run.prepare(), 0u);
    for (std::uint32_t e = 0; e < run.edges().size(); ++e) ASSERT_LT(run.heap().key(e), kInfinity) << "edge " << e;
  }
  const unsigned a = unsigned(mesh->GetTriangleQuantity());
  const std::vector<unsigned> targets = {a, a / 2, a / 10};
  tOutput output;
  tLog log;
  ASSERT_EQ(SimplifyMesh(*mesh, &targets, &output, &log, nullptr, nullptr), 0u);
  for (std::size_t l = 0; l < targets.size(); ++l) {
    const tLevel level = readLevel(output, l);
    EXPECT_FALSE(level.triangles.empty());
    for (const tVector3f& p : level.positions)
      ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << "level " << l;
  }
  for (const auto& entry : log) ASSERT_FALSE(std::isnan(entry.first));
  freeLevels(output);
}

TEST(SimplifyMesh, PositionsThatAreNoNumbersAreCollapsedWithoutHarm) {
  // Positions from a broken file: the run ends as for any mesh, every
  // target met; what becomes of such places is undefined.
  const float nan = std::numeric_limits<float>::quiet_NaN(), big = 3e38f;
  struct Case {
    const char* name;
    tVector3f odd;
  };
  const Case cases[] = {{"a non-number", {nan, 0, nan}},
                        {"an infinity", {kInfinity, 1, 1}},
                        {"near the float limit", {big, -big, big}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = makeGrid(6, positionsOnly(), wave);
    mesh->getVertexBuffer()->Position3(10) = c.odd;
    mesh->getVertexBuffer()->Position3(20) = c.odd;
    const std::vector<unsigned> targets = {40, 10, 0};
    tOutput output;
    tLog log;
    EXPECT_EQ(SimplifyMesh(*mesh, &targets, &output, &log, nullptr, nullptr), 0u);
    EXPECT_LE(output.meshes[0].noIndices, 3u * 40u);
    EXPECT_LE(output.meshes[1].noIndices, 3u * 10u);
    EXPECT_EQ(output.meshes[2].noIndices, 0u);
    freeLevels(output);
  }
}

TEST(SimplifyMesh, PositionsThatAreNoNumbersDoNotPoisonTheirNeighbours) {
  // Every seventh vertex of a wavy grid is not a number. The weld puts them
  // all at the box's corner, in one class of high valence whose edges do not
  // balance: lines through that class must not turn the matrices of its
  // finite neighbours into non-numbers, or their edges all cost +inf and
  // each re-cost of the class's ring runs the eigen solve of a non-number
  // (minutes for a mesh of 30,000 triangles).
  const auto mesh = makeGrid(40, positionsOnly(), wave);
  qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  for (int v = 0; v < vertices.GetVertexQuantity(); v += 7)
    vertices.Position3(v) = tVector3f(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
  SingleMeshSimplifier run(*mesh, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(run.prepare(), 0u);
  const auto finite = [](const tVector3f& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); };
  for (std::uint32_t p = 0; p < run.positionMatrices().size(); ++p) {
    const auto& m = run.positionMatrices()[p];
    ASSERT_TRUE(std::isfinite(m.xx + m.xy + m.xz + m.yy + m.yz + m.zz)) << "position " << p;
  }
  std::size_t finiteEdges = 0;
  for (std::uint32_t e = 0; e < run.edges().size(); ++e) {
    const auto& ends = run.edges()[e].end;
    if (!finite(vertices.Position3(int(ends[0]))) || !finite(vertices.Position3(int(ends[1])))) continue;
    ++finiteEdges;
    ASSERT_LT(run.heap().key(e), kInfinity) << "edge " << e;
  }
  EXPECT_GT(finiteEdges, run.edges().size() / 2);

  const unsigned a = unsigned(mesh->GetTriangleQuantity());
  const std::vector<unsigned> targets = {a / 10, 0};
  tOutput output;
  EXPECT_EQ(SimplifyMesh(*mesh, &targets, &output, nullptr, nullptr, nullptr), 0u);
  EXPECT_LE(output.meshes[0].noIndices, 3u * (a / 10));
  EXPECT_EQ(output.meshes[1].noIndices, 0u);
  freeLevels(output);
}

TEST(SimplifyMesh, SixteenBitIndicesGiveTheSameLevels) {
  const auto mesh = makeGrid(10, positionsOnly(), wave);
  auto* shortIndices = new qz::qzIndexBuffer(mesh->getIndexBuffer().get());
  ASSERT_TRUE(shortIndices->ConvertToShort());
  const qz::qzPointer<qz::qzTriMesh> narrow = new qz::qzTriMesh(mesh->getVertexBuffer().get(), shortIndices);
  const std::vector<unsigned> targets = {100, 20};
  tOutput wide, small;
  tLog wideLog, smallLog;
  ASSERT_EQ(SimplifyMesh(*mesh, &targets, &wide, &wideLog, nullptr, nullptr), 0u);
  ASSERT_EQ(SimplifyMesh(*narrow, &targets, &small, &smallLog, nullptr, nullptr), 0u);
  EXPECT_EQ(wideLog, smallLog);
  expectSameLevelsAndFree(wide, small, targets.size());
}

TEST(SimplifyMesh, BuffersLeftInTheirFileAreLoadedAndGivenBack) {
  const auto mesh = makeGrid(10, withNormalsAndTCoords(), wave);
  std::optional<qztest::ScopedTempDir> folder(std::in_place);
  const qz::qzPointer<qz::qzTriMesh> lazy = savedAndLeftInFile(*mesh, *folder);
  ASSERT_NE(lazy.get(), nullptr);
  ASSERT_FALSE(lazy->getVertexBuffer()->isCPUResident());
  ASSERT_FALSE(lazy->getIndexBuffer()->isCPUResident());

  const std::vector<unsigned> targets = {150, 30};
  tOutput resident, streamed;
  tLog residentLog, streamedLog;
  ASSERT_EQ(SimplifyMesh(*mesh, &targets, &resident, &residentLog, nullptr, nullptr), 0u);
  ASSERT_EQ(SimplifyMesh(*lazy, &targets, &streamed, &streamedLog, nullptr, nullptr), 0u);
  EXPECT_FALSE(lazy->getVertexBuffer()->isCPUResident());
  EXPECT_FALSE(lazy->getIndexBuffer()->isCPUResident());
  EXPECT_EQ(residentLog, streamedLog);
  for (std::size_t l = 0; l < targets.size(); ++l) EXPECT_EQ(readLevel(resident, l).positions, readLevel(streamed, l).positions);

  // The file gone, the data cannot come back: an invalid mesh, nothing
  // written.
  folder.reset();
  tOutput output = presetOutput();
  EXPECT_EQ(SimplifyMesh(*lazy, &targets, &output, nullptr, nullptr, nullptr), 32u);
  expectUntouched(output);
  freeLevels(resident);
  freeLevels(streamed);
}

TEST(SimplifyMesh, BuffersLeftInTheirFileAreGivenBackOnEveryWayOut) {
  // Loaded for the run, the buffers are given back however it ends: done,
  // cancelled before the tables are built (after the terms, after the
  // weld) or after, and refused for an index out of range.
  const auto good = makeGrid(8, withNormalsAndTCoords(), wave);
  const auto bad = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 0, 2, 3});
  const auto weights = defaultWeights(MultiPassSimplification::NormalsAndTCoords());
  struct Case {
    const char* name;
    const qz::qzTriMesh* mesh;
    long cancelAtPoll;
    unsigned result;
  };
  const Case cases[] = {{"done", good.get(), -1, 0},
                        {"cancelled after the terms", good.get(), 1, 16},
                        {"cancelled after the weld", good.get(), 2, 16},
                        {"cancelled after the triangle table", good.get(), 3, 16},
                        {"cancelled in the loop", good.get(), 40, 16},
                        {"an index out of range", bad.get(), -1, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qztest::ScopedTempDir folder;
    const qz::qzPointer<qz::qzTriMesh> lazy = savedAndLeftInFile(*c.mesh, folder);
    ASSERT_NE(lazy.get(), nullptr);
    ASSERT_FALSE(lazy->getVertexBuffer()->isCPUResident());
    ASSERT_FALSE(lazy->getIndexBuffer()->isCPUResident());
    const std::vector<unsigned> targets = {10, 0};
    tOutput output;
    CountingNotifier progress(c.cancelAtPoll);
    EXPECT_EQ(SimplifyMesh(*lazy, &targets, &output, nullptr, weights.get(), &progress), c.result);
    EXPECT_FALSE(lazy->getVertexBuffer()->isCPUResident());
    EXPECT_FALSE(lazy->getIndexBuffer()->isCPUResident());
    freeLevels(output);
  }
}

TEST(SimplifyMesh, ARunAfterALargerOneOnTheSameThreadGivesTheSameLevels) {
  // A thread keeps the tables of its last run for the next one: whatever the
  // larger run left in them must not show in the smaller one.
  const auto small = makeGrid(10, withNormalsAndTCoords(), wave);
  const auto large = makeGrid(30, withNormalsAndTCoords(), [](float x, float y) { return 0.2f * x * y; });
  const qz::qzPointer<qz::qzVertexBuffer> weights = defaultWeights(withNormalsAndTCoords());
  const std::vector<unsigned> targets = {120, 30};
  const auto simplifySmall = [&](tOutput& output, tLog& log) {
    ASSERT_EQ(SimplifyMesh(*small, &targets, &output, &log, weights.get(), nullptr), 0u);
  };
  tOutput alone, after;
  tLog aloneLog, afterLog;
  std::thread([&] { simplifySmall(alone, aloneLog); }).join();
  std::thread([&] {
    tLog largeLog;
    ASSERT_EQ(SimplifyMesh(*large, nullptr, nullptr, &largeLog, weights.get(), nullptr), 0u);
    simplifySmall(after, afterLog);
  }).join();
  EXPECT_EQ(aloneLog, afterLog);
  expectSameLevelsAndFree(alone, after, targets.size());
}

TEST(SimplifyMesh, KeptTablesAreCountedOnceAndGoWithTheirThread) {
  // What a thread keeps counts once (also after two runs alive at once),
  // not while a run uses it, and not at all once the thread has ended.
  const auto mesh = makeGrid(30, withNormalsAndTCoords(), wave);
  const std::size_t before = SingleMeshSimplifier::keptTableBytes();
  const auto runOnce = [&] {
    SingleMeshSimplifier run(*mesh, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(run.run(), 0u);
  };
  std::size_t keptByOne = 0, keptByTwo = 0, keptWhileRunning = 0;
  std::thread([&] {
    runOnce();
    keptByOne = SingleMeshSimplifier::keptTableBytes() - before;
  }).join();
  EXPECT_EQ(SingleMeshSimplifier::keptTableBytes(), before);
  std::thread([&] {
    {
      SingleMeshSimplifier first(*mesh, nullptr, nullptr, nullptr, nullptr, nullptr);
      ASSERT_EQ(first.run(), 0u);
      runOnce();
    }
    keptByTwo = SingleMeshSimplifier::keptTableBytes() - before;
    SingleMeshSimplifier again(*mesh, nullptr, nullptr, nullptr, nullptr, nullptr);
    keptWhileRunning = SingleMeshSimplifier::keptTableBytes() - before;
  }).join();
  EXPECT_GT(keptByOne, 0u);
  EXPECT_EQ(keptByTwo, keptByOne);
  EXPECT_EQ(keptWhileRunning, 0u);
  EXPECT_EQ(SingleMeshSimplifier::keptTableBytes(), before);
}

namespace {

/// FNV-1a over bytes, continued from hash.
std::uint64_t hashBytes(std::uint64_t hash, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

/// One hash of everything a run wrote: each level's vertex and index
/// arrays, then every log entry.
std::uint64_t outputHash(const tOutput& output, const tLog& log) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const std::size_t stride = std::size_t(output.attributes.GetChannelQuantityByte());
  for (const tOutput::qzMeshData& record : output.meshes) {
    hash = hashBytes(hash, record.vertexData, std::size_t(record.noVertices) * stride);
    hash = hashBytes(hash, record.indexData, std::size_t(record.noIndices) * sizeof(*record.indexData));
  }
  for (const auto& [cost, removed] : log) {
    hash = hashBytes(hash, &cost, sizeof cost);
    hash = hashBytes(hash, &removed, sizeof removed);
  }
  return hash;
}

} // namespace

TEST(SimplifyMesh, OutputsStayThoseOfTheReferenceRunsToTheByte) {
  // Which of equal-cost collapses comes first, how a matrix sum rounds, where
  // a vertex lands: a change to any of them shows here, in large meshes
  // whose collapses meet many ties (a faster path must leave all of them as
  // they were).
  const auto wavyGrid = makeGrid(160, positionsOnly(), wave);
  const auto shadedGrid = makeGrid(100, withNormalsAndTCoords(), wave);
  qz::qzVertexBuffer& shaded = *shadedGrid->getVertexBuffer();
  for (int v = 0; v < shaded.GetVertexQuantity(); ++v) {
    const tVector3f p = shaded.Position3(v);
    tVector3f n(-0.6f * std::cos(12.0f * p[0]) * std::cos(9.0f * p[1]),
                0.45f * std::sin(12.0f * p[0]) * std::sin(9.0f * p[1]), 1.0f);
    n.Normalize();
    shaded.Normal3(v) = n;
  }
  const qz::qzPointer<qz::qzVertexBuffer> weights = defaultWeights(withNormalsAndTCoords());
  const auto flatGrid = makeGrid(90);
  struct Case {
    const char* name;
    const qz::qzTriMesh& mesh;
    bool weighted;
    std::vector<unsigned> targets;  // none: the first pass
    std::uint64_t hash;
  };
  const unsigned wavy = unsigned(wavyGrid->GetTriangleQuantity()), rich = unsigned(shadedGrid->GetTriangleQuantity());
  const Case cases[] = {
      {"a wavy grid to 10 % and 1 %", *wavyGrid, false, {wavy / 10, wavy / 100}, 0x294d875c4f30b0ceull},
      {"normals and texture coordinates weighed", *shadedGrid, true, {rich / 4, rich / 20}, 0xfa8781f0f3cbd4d9ull},
      {"the first pass over a flat grid, all of it ties", *flatGrid, false, {}, 0x6b22ca6ab8047b86ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tOutput output;
    tLog log;
    ASSERT_EQ(SimplifyMesh(c.mesh, c.targets.empty() ? nullptr : &c.targets, c.targets.empty() ? nullptr : &output,
                           &log, c.weighted ? weights.get() : nullptr, nullptr),
              0u);
    EXPECT_EQ(outputHash(output, log), c.hash) << std::hex << outputHash(output, log);
    freeLevels(output);
  }
}
