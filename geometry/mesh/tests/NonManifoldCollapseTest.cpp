// The non-manifold edge collapse: its entry points on meshes made in code,
// the close-pair search, and the cost file read back byte by byte.

#include "MeshProcessingTestMeshes.h"
#include "ProgressLog.h"
#include "processing/qzNonManifoldCollapse.h"

#include <qzMeshLib/qzBalancedQuadricErrorMetric.h>
#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzRadixSort.h>
#include <qzMeshLib/qzVertexSets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <set>

using namespace meshtest;
using Metric = qzMeshProcessing::qzBalancedQuadricErrorMetric<double>;

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
         std::uint32_t(bytes[at + 3]) << 24;
}

/// Whether every triangle faces away from the origin (a decimated sphere
/// that no collapse turned over).
bool facesOutward(const qz::qzTriMesh& mesh) {
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  for (const auto& t : trianglesOf(mesh)) {
    const tVector3f p0 = vertices.Position3(int(t[0])), p1 = vertices.Position3(int(t[1])),
                    p2 = vertices.Position3(int(t[2]));
    if (!((p1 - p0).Cross(p2 - p0).Dot(p0 + p1 + p2) > 0.0f)) return false;
  }
  return true;
}

/// A plain reading of a soup as the metric takes it, without the collapse
/// engine: triangles (those with two equal corners zeroed and in no set),
/// the ascending triangle sets, the sides' vertex pairs in ascending order
/// and identity parents.
struct tPlainTables {
  std::vector<Metric::tTriangle> triangles;
  qzVertexSets triangleSets;
  std::vector<Metric::tEdge> edges;
  std::vector<std::uint32_t> parents;
};

tPlainTables plainTables(const tSoup& soup) {
  const auto V = std::uint32_t(soup.positions.size());
  tPlainTables tables;
  tables.triangleSets = qzVertexSets(V);
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t t = 0; t < soup.triangles.size(); ++t) {
    const auto& c = soup.triangles[t];
    const bool degenerate = c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
    tables.triangles.push_back(degenerate ? Metric::tTriangle{0, 0, 0} : Metric::tTriangle{c[0], c[1], c[2]});
    for (int k = 0; k < 3; ++k) {
      if (!degenerate) tables.triangleSets.append(c[std::size_t(k)], qzVertexSets::kTriangles, t);
      const std::uint32_t a = c[std::size_t(k)], b = c[std::size_t(k + 1) % 3];
      if (a != b) pairs.insert(std::minmax(a, b));
    }
  }
  for (const auto& [a, b] : pairs) tables.edges.push_back({a, b});
  tables.parents.resize(V);
  std::iota(tables.parents.begin(), tables.parents.end(), 0u);
  return tables;
}

class NonManifoldCollapseTest : public ::testing::Test {
protected:
  std::filesystem::path folder() {
    const auto path = std::filesystem::temp_directory_path() /
                      ("qz-nmcollapse-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path);
    mFolders.push_back(path);
    return path;
  }
  ~NonManifoldCollapseTest() override {
    for (const auto& path : mFolders) std::filesystem::remove_all(path);
  }
  std::vector<std::filesystem::path> mFolders;
};

TEST_F(NonManifoldCollapseTest, TargetAtOrAboveTheCountOnlyCompacts) {
  // Vertex 3 is used by no triangle, triangle 1 is degenerate.
  const std::vector<tVector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {1, 1, 0}};
  const tTriangles triangles = {{0, 1, 2}, {1, 1, 4}, {1, 4, 2}};
  for (const unsigned target : {3u, 100u}) {
    const auto mesh = makeMesh(positions, triangles, withNormalsAndColour());
    Metric metric;
    qzMeshProcessing::NonManifoldEdgeCollapse(*mesh, metric, 0.0f, target, 1.0e9f, nullptr, nullptr);
    EXPECT_EQ(trianglesOf(*mesh), (tTriangles{{0, 1, 2}, {1, 3, 2}})) << target;
    const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
    ASSERT_EQ(vertices.GetVertexQuantity(), 4);
    EXPECT_EQ(vertices.Position3(3), positions[4]);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(vertices.Color3(0, v), Wm4::ColorRGB(1.0f, 0.2f, 0.2f));
  }
}

TEST_F(NonManifoldCollapseTest, MeshesWithoutTrianglesCollapseNothing) {
  // Empty buffers hold no data at all: nothing may be copied from or to them.
  for (const std::vector<tVector3f>& positions : {std::vector<tVector3f>{}, std::vector<tVector3f>{{1, 2, 3}}}) {
    const auto mesh = makeMesh(positions, {});
    Metric metric;
    qzMeshProcessing::NonManifoldEdgeCollapse(*mesh, metric, 0.0f, 0, 1.0e9f, nullptr, nullptr);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 0) << "compacted: no vertex is used";
    EXPECT_EQ(mesh->getIndexBuffer()->GetIndexQuantity(), 0);

    const auto source = makeMesh(positions, {});
    qzMeshProcessing::tCollapseOutputs outputs = {{0, nullptr}};
    qzMeshProcessing::MultipleOutputNonManifoldEdgeCollapse(*source, metric, 0.1f, 1.0e9f, outputs, nullptr);
    ASSERT_TRUE(outputs.front().second);
    EXPECT_EQ(outputs.front().second->getIndexBuffer()->GetIndexQuantity(), 0);
    EXPECT_EQ(source->getVertexBuffer()->GetVertexQuantity(), int(positions.size()));

    const auto path = folder() / "costs.bin";
    qzMeshProcessing::AppendEdgeCollapseCostsToFile(*source, metric, 0.0f, path.string(), nullptr);
    EXPECT_EQ(readFile(path), std::vector<std::uint8_t>(8, 0));
  }
}

TEST_F(NonManifoldCollapseTest, DecimatesASphereWithoutTurningTrianglesOver) {
  const tSoup soup = cubeSphere(8);
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  Metric metric;
  qzMeshProcessing::NonManifoldEdgeCollapse(*mesh, metric, 0.0f, 76, 1.0e9f, nullptr, nullptr);
  const std::size_t left = trianglesOf(*mesh).size();
  EXPECT_LE(left, 76u);
  EXPECT_GE(left, 74u);
  EXPECT_TRUE(isClosedManifold(trianglesOf(*mesh)));
  EXPECT_TRUE(facesOutward(*mesh));
}

// Where keys tie (flat faces cost exactly 0), which edge goes first is up to
// the heap's shape and tie rules and to the order in which the collapse
// hands it its changes; no other test sees that order. These fingerprints
// of whole runs (positions, index buffers, cost logs, snapshots) are those
// of the reference runs and must stay so to the byte.
TEST_F(NonManifoldCollapseTest, RunsWithTiedKeysStayThoseOfTheReferenceRuns) {
  const auto logged = [](const tSoup& soup, unsigned target) {
    const auto mesh = makeMesh(soup.positions, soup.triangles, withNormalsAndColour());
    Metric metric;
    qzMeshProcessing::tCollapseCostLog log;
    qzMeshProcessing::NonManifoldEdgeCollapse(*mesh, metric, 0.0f, target, 1.0e9f, &log, nullptr);
    std::uint64_t h = fnv1a(log.first.data(), log.first.size() * sizeof(float), fingerprintOf(*mesh));
    return fnv1a(log.second.data(), log.second.size() * sizeof(unsigned), h);
  };
  const auto compacted = [](const tSoup& soup, unsigned target) {
    const auto mesh = makeMesh(soup.positions, soup.triangles);
    Metric metric;
    qzMeshProcessing::NonManifoldEdgeCollapse(*mesh, metric, 0.0f, target, 1.0e9f, nullptr, nullptr);
    return fingerprintOf(*mesh);
  };
  const auto rounds = [](const tSoup& soup, unsigned target) {
    const auto mesh = makeMesh(soup.positions, soup.triangles);
    qzMeshProcessing::MultipleIterationsNonManifoldEdgeCollapse(*mesh, 3, 0.0f, target, 1.0e9f, nullptr);
    return fingerprintOf(*mesh);
  };
  const auto snapshots = [](const tSoup& soup, unsigned target) {
    const auto mesh = makeMesh(soup.positions, soup.triangles, withNormalsAndColour());
    Metric metric;
    qzMeshProcessing::tCollapseOutputs outputs{{4 * target, nullptr}, {target, nullptr}};
    qzMeshProcessing::MultipleOutputNonManifoldEdgeCollapse(*mesh, metric, 0.05f, 1.0e9f, outputs, nullptr);
    std::uint64_t h = 0;
    for (const auto& [unused, snapshot] : outputs) h = h * 31 + fingerprintOf(*snapshot);
    return h;
  };
  const tSoup flatCube = cubeSphere(6, false);
  tSoup shuffled = flatGrid(12);
  std::shuffle(shuffled.triangles.begin(), shuffled.triangles.end(), std::mt19937(7));
  struct Case {
    const char* name;
    std::uint64_t (*run)(const tSoup&, unsigned);
    const tSoup& soup;
    unsigned target;
    std::uint64_t fingerprint;
  };
  const tSoup sheets = twoSheets(6, 0.01f);
  const tSoup sphere = cubeSphere(7);
  const Case cases[] = {
      {"flat cube, logged, to 10 %", logged, flatCube, 43, 4501946679406725132u},
      {"flat cube, compacted, to 1 %", compacted, flatCube, 4, 4038879790343702270u},
      {"shuffled grid, compacted, to 10 %", compacted, shuffled, 28, 2559787777833596926u},
      {"sphere in rounds to 5 %", rounds, sphere, 29, 645820264462671180u},
      {"two sheets joined, snapshots", snapshots, sheets, 14, 13872931672059667309u},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(c.soup, c.target), c.fingerprint) << c.name;
}

TEST_F(NonManifoldCollapseTest, ZeroErrorBoundStopsAtTheFirstNonNegativeKey) {
  const tSoup soup = cubeSphere(4);
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  const std::string before = bytesOf(*mesh->getVertexBuffer());
  Metric metric;
  qzMeshProcessing::tCollapseCostLog log;
  qzMeshProcessing::NonManifoldEdgeCollapse(*mesh, metric, 0.0f, 0, 0.0f, &log, nullptr);
  for (const float key : log.first) EXPECT_LT(key, 0.0f);
  if (log.first.empty()) {
    EXPECT_EQ(bytesOf(*mesh->getVertexBuffer()), before);
  }
}

TEST_F(NonManifoldCollapseTest, CostLogCountsAddUpToTheRemovedTriangles) {
  const tSoup soup = cubeSphere(6);
  const auto logged = makeMesh(soup.positions, soup.triangles);
  const auto compacted = makeMesh(soup.positions, soup.triangles);
  Metric metric;
  qzMeshProcessing::tCollapseCostLog log;
  qzMeshProcessing::NonManifoldEdgeCollapse(*logged, metric, 0.0f, 100, 1.0e9f, &log, nullptr);
  qzMeshProcessing::NonManifoldEdgeCollapse(*compacted, metric, 0.0f, 100, 1.0e9f, nullptr, nullptr);
  ASSERT_FALSE(log.first.empty());
  ASSERT_EQ(log.first.size(), log.second.size());
  EXPECT_EQ(std::accumulate(log.second.begin(), log.second.end(), 0u), soup.triangles.size() - trianglesOf(*compacted).size());
  EXPECT_EQ(trianglesOf(*logged), soup.triangles) << "with a log the index buffer stays";
}

TEST_F(NonManifoldCollapseTest, CoincidentBoundaryVerticesNeverCollapseNorTurnIntoNonNumbers) {
  // A grid with one more vertex on top of vertex 0, closing a zero-area
  // triangle whose side (0, 16) is a boundary pair of length 0.
  tSoup soup = flatGrid(3);
  soup.positions.push_back(soup.positions[0]);
  soup.triangles.push_back({0, 16, 1});
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  Metric metric;
  qzMeshProcessing::tCollapseCostLog log;
  qzMeshProcessing::NonManifoldEdgeCollapse(*mesh, metric, 0.0f, 0, INFINITY, &log, nullptr);
  EXPECT_FALSE(log.first.empty());
  for (const float key : log.first) EXPECT_TRUE(std::isfinite(key));
  const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(vertices.Position3(v)[k])) << v;
  EXPECT_EQ(vertices.Position3(0), soup.positions[0]);
  EXPECT_EQ(vertices.Position3(16), soup.positions[0]);

  // In the cost file every edge at 0 or 16 costs +infinity.
  const auto path = folder() / "costs.bin";
  const auto fresh = makeMesh(soup.positions, soup.triangles);
  qzMeshProcessing::AppendEdgeCollapseCostsToFile(*fresh, metric, 0.0f, path.string(), nullptr);
  const auto bytes = readFile(path);
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const auto& t : soup.triangles)
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = t[std::size_t(k)], b = t[std::size_t(k + 1) % 3];
      pairs.emplace(std::min(a, b), std::max(a, b));
    }
  ASSERT_EQ(bytes.size(), 8 + 4 * pairs.size());
  std::size_t e = 0;
  for (const auto& [a, b] : pairs) {
    const bool pinned = a == 0 || a == 16 || b == 0 || b == 16;
    if (pinned) {
      EXPECT_EQ(wordAt(bytes, 8 + 4 * e), 0x7F7FFFFFu) << a << "-" << b;
    }
    ++e;
  }
}

TEST_F(NonManifoldCollapseTest, CostFileHoldsCountsAndCostsInEdgeOrder) {
  // Triangle 1 has zero area and stays whatever edge at vertex 0 collapses:
  // every edge at 0 except (0, 3) and (0, 4), which remove it, is vetoed.
  const std::vector<tVector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, -1, 0}, {-2, -2, 0}};
  const tTriangles triangles = {{0, 1, 2}, {0, 3, 4}};
  const auto path = folder() / "costs.bin";
  {
    std::ofstream longer(path, std::ios::binary);
    longer << std::string(1000, 'x');
  }
  const auto mesh = makeMesh(positions, triangles);
  Metric metric;
  qzMeshProcessing::AppendEdgeCollapseCostsToFile(*mesh, metric, 0.0f, path.string(), nullptr);
  const auto bytes = readFile(path);
  // Edges: (0,1) (0,2) (0,3) (0,4) (1,2) (3,4).
  ASSERT_EQ(bytes.size(), 8u + 4u * 6u) << "the old file is replaced";
  EXPECT_EQ(wordAt(bytes, 0), 2u);
  EXPECT_EQ(wordAt(bytes, 4), 6u);
  const std::vector<std::uint8_t> infinity = {0xFF, 0xFF, 0x7F, 0x7F};
  for (const std::size_t e : {0u, 1u})
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(8 + 4 * e), bytes.begin() + std::ptrdiff_t(12 + 4 * e)),
              infinity)
        << e;
  float cost;
  const std::uint32_t word = wordAt(bytes, 8 + 4 * 4);
  std::memcpy(&cost, &word, 4);
  EXPECT_TRUE(std::isfinite(cost) && cost < 3.0e38f) << "(1, 2) removes triangle 0 and moves no other";
  EXPECT_EQ(metric.quadricCount(), positions.size());
}

TEST_F(NonManifoldCollapseTest, UnwritableCostFileSaysSo) {
  const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  Metric metric;
  const auto path = folder() / "missing" / "costs.bin";
  testing::internal::CaptureStdout();
  qzMeshProcessing::AppendEdgeCollapseCostsToFile(*mesh, metric, 0.0f, path.string(), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(path.string() + ": " + std::strerror(ENOENT)), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A device that takes no byte: the writes' reason.
  testing::internal::CaptureStdout();
  qzMeshProcessing::AppendEdgeCollapseCostsToFile(*mesh, metric, 0.0f, "/dev/full", nullptr);
  const std::string full = testing::internal::GetCapturedStdout();
  EXPECT_NE(full.find(std::string("/dev/full: ") + std::strerror(ENOSPC)), std::string::npos) << full;
}

TEST_F(NonManifoldCollapseTest, CloseVertexPairs) {
  // The box corners make the largest side 10: a fraction of 0.1 is d = 1.
  struct Case {
    const char* name;
    float fraction;
    tVector3f a, b;
    bool paired;
  };
  const Case cases[] = {
      {"no distance", 0.0f, {2.05f, 5.5f, 5.5f}, {2.95f, 5.5f, 5.5f}, false},
      {"0.9 d inside one cell", 0.1f, {2.05f, 5.5f, 5.5f}, {2.95f, 5.5f, 5.5f}, true},
      {"across a cell face", 0.1f, {2.9f, 5.5f, 5.5f}, {3.1f, 5.5f, 5.5f}, true},
      {"across a corner", 0.1f, {2.9f, 4.9f, 6.9f}, {3.1f, 5.1f, 7.1f}, true},
      {"farther than d", 0.1f, {2.0f, 5.5f, 5.5f}, {3.05f, 5.5f, 5.5f}, false},
  };
  for (const Case& c : cases) {
    const auto mesh = makeMesh({{0, 0, 0}, {10, 10, 10}, c.a, c.b}, {});
    std::vector<std::uint64_t> pairs;
    qz::meshlib::CollectCloseVertexPairs(*mesh, pairs, c.fraction, nullptr);
    const std::set<std::uint64_t> found(pairs.begin(), pairs.end());
    EXPECT_EQ(found, c.paired ? std::set<std::uint64_t>{std::uint64_t(2) << 32 | 3} : std::set<std::uint64_t>{})
        << c.name;
  }
}

TEST_F(NonManifoldCollapseTest, SnapshotsAtFallingTargetsLeaveTheInputAlone) {
  // Two sheets 0.01 apart: only the pair search joins them.
  const tSoup soup = twoSheets(6, 0.01f);
  const auto mesh = makeMesh(soup.positions, soup.triangles, withNormalsAndColour());
  const std::string before = bytesOf(*mesh->getVertexBuffer());
  const std::uint32_t T = std::uint32_t(soup.triangles.size());
  qzMeshProcessing::tCollapseOutputs outputs = {{T / 2, nullptr}, {T / 4, nullptr}, {T / 2, nullptr}};
  Metric metric;
  qzMeshProcessing::MultipleOutputNonManifoldEdgeCollapse(*mesh, metric, 0.01f, 1.0e9f, outputs, nullptr);
  EXPECT_EQ(bytesOf(*mesh->getVertexBuffer()), before);
  EXPECT_EQ(trianglesOf(*mesh), soup.triangles);

  std::vector<qz::qzPointer<qz::qzTriMesh>> results;
  for (const auto& entry : outputs) results.push_back(entry.second);
  ASSERT_TRUE(results[0] && results[1] && results[2]);
  EXPECT_LE(trianglesOf(*results[0]).size(), T / 2);
  EXPECT_LE(trianglesOf(*results[1]).size(), T / 4);
  EXPECT_EQ(trianglesOf(*results[2]), trianglesOf(*results[1]));
  EXPECT_EQ(bytesOf(*results[2]->getVertexBuffer()), bytesOf(*results[1]->getVertexBuffer()));
  EXPECT_NE(results[2].get(), results[1].get());
  // A snapshot keeps the layout and marks its vertices.
  EXPECT_TRUE(results[1]->getVertexBuffer()->GetAttributes().HasColor(0));
  EXPECT_EQ(results[1]->getVertexBuffer()->Color3(0, 0), Wm4::ColorRGB(1.0f, 0.2f, 0.2f));
}

TEST_F(NonManifoldCollapseTest, ProgressRunsToOneAndOnlyThePairSearchResets) {
  const tSoup soup = twoSheets(3, 0.01f);
  for (const float pairDistance : {0.0f, 0.01f}) {
    const auto mesh = makeMesh(soup.positions, soup.triangles);
    qzMeshProcessing::tCollapseOutputs outputs = {{4, nullptr}};
    Metric metric;
    ProgressLog log;
    qzMeshProcessing::MultipleOutputNonManifoldEdgeCollapse(*mesh, metric, pairDistance, 1.0e9f, outputs, &log);
    EXPECT_EQ(log.resets, pairDistance > 0.0f ? 1 : 0);
    ASSERT_FALSE(log.values.empty());
    EXPECT_EQ(log.values.back(), 1.0);
    for (const double value : log.values) EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;
  }
}

TEST_F(NonManifoldCollapseTest, RoundsReachTheTarget) {
  const tSoup soup = cubeSphere(8);
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  qzMeshProcessing::MultipleIterationsNonManifoldEdgeCollapse(*mesh, 3, 0.0f, 100, 1.0e9f, nullptr);
  EXPECT_LE(trianglesOf(*mesh).size(), 100u);
  EXPECT_GE(trianglesOf(*mesh).size(), 98u);
  EXPECT_TRUE(facesOutward(*mesh));

  // No rounds, or nothing to collapse: nothing happens.
  const auto untouched = makeMesh(soup.positions, soup.triangles, withNormalsAndColour());
  const std::string before = bytesOf(*untouched->getVertexBuffer());
  qzMeshProcessing::MultipleIterationsNonManifoldEdgeCollapse(*untouched, 0, 0.0f, 100, 1.0e9f, nullptr);
  EXPECT_EQ(bytesOf(*untouched->getVertexBuffer()), before);
  const auto empty = makeMesh({{0, 0, 0}}, {});
  qzMeshProcessing::MultipleIterationsNonManifoldEdgeCollapse(*empty, 3, 0.0f, 0, 1.0e9f, nullptr);
  EXPECT_EQ(empty->getVertexBuffer()->GetVertexQuantity(), 1);
}

// Pricing the edges at a prepared vertex gives what the scan of its
// triangles gives, to the bit, with the same diagnostics: on a sphere whose
// vertices were moved far enough that collapses turn triangles over, and
// with a triangle set that lists a triangle its vertex is not in.
TEST_F(NonManifoldCollapseTest, PreparedVertexPricesAsTheScan) {
  for (const bool inconsistent : {false, true}) {
    SCOPED_TRACE(inconsistent);
    tSoup sphere = cubeSphere(4);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> shift(-0.15f, 0.15f);
    for (tVector3f& p : sphere.positions) p += tVector3f(shift(random), shift(random), shift(random));
    const auto mesh = makeMesh(sphere.positions, sphere.triangles);
    const auto V = std::uint32_t(sphere.positions.size());
    auto [triangles, triangleSets, edges, parents] = plainTables(sphere);
    if (inconsistent) {
      const std::uint32_t last = std::uint32_t(triangles.size() - 1);
      triangleSets.merge(0, qzVertexSets::kTriangles, {&last, 1});
    }
    Metric metric;
    std::vector<double> costs(edges.size());
    ::testing::internal::CaptureStdout();
    metric.init(*mesh, edges, parents, triangleSets, triangles, costs);
    ::testing::internal::GetCapturedStdout();

    // The parents are the identity, so reading the corners and ends as they
    // are must price the same.
    for (const bool representativesOnly : {false, true}) {
      Metric::tPreparedVertex prepared;
      prepared.representativesOnly = representativesOnly;
      std::size_t vetoed = 0;
      for (std::uint32_t v = 0; v < V; ++v) {
        metric.prepareVertex(v, *mesh, parents, triangleSets, triangles, prepared);
        for (std::uint32_t e = 0; e < edges.size(); ++e) {
          if (edges[e][0] != v && edges[e][1] != v) continue;
          double x0, y0, z0, x1, y1, z1;
          ::testing::internal::CaptureStdout();
          const double scanned = metric.estimateEdgeCost(e, *mesh, edges, parents, triangleSets, triangles, x0, y0, z0);
          const std::string scanSaid = ::testing::internal::GetCapturedStdout();
          ::testing::internal::CaptureStdout();
          const double read =
              metric.estimateEdgeCost(e, *mesh, edges, parents, triangleSets, triangles, prepared, x1, y1, z1);
          ASSERT_EQ(::testing::internal::GetCapturedStdout(), scanSaid);
          ASSERT_EQ(std::memcmp(&scanned, &read, sizeof read), 0) << e;
          ASSERT_TRUE(x0 == x1 && y0 == y1 && z0 == z1);
          // The collapse then puts both ends where the estimate said.
          Metric merged = metric;
          merged.collapseEdge(edges[e][0], edges[e][1]);
          const tVector3f placed = merged.placement(edges[e][0]);
          ASSERT_TRUE(placed[0] == float(x0) && placed[1] == float(y0) && placed[2] == float(z0)) << e;
          vetoed += std::isinf(read) ? 1 : 0;
          if (inconsistent && v == 0) {
            EXPECT_NE(scanSaid.find("error0"), std::string::npos) << e;
          }
        }
      }
      EXPECT_GT(vetoed, 0u);
    }
  }
}

// The engine's set-up finds the edges, the triangle sets and the boundary
// in one walk over the sides and hands the boundary to the metric: its
// costs equal, to the bit, those of the metric finding the boundary itself
// over a plain reading of the triangles. On meshes with holes, triangles
// with two equal corners, duplicate and reversed triangles, a side shared
// by three triangles and an unused vertex.
TEST_F(NonManifoldCollapseTest, SetUpFindsTheBoundaryTheMetricFindsItself) {
  tSoup holed = flatGrid(4);
  holed.triangles.erase(holed.triangles.begin() + 10, holed.triangles.begin() + 12);
  tSoup odd = cubeSphere(3);
  odd.positions.emplace_back(0.0f, 0.0f, 3.0f);
  const std::uint32_t fin = std::uint32_t(odd.positions.size() - 1);
  odd.positions.emplace_back(5.0f, 5.0f, 5.0f);  // used by no triangle
  odd.triangles.push_back({odd.triangles[0][0], odd.triangles[0][1], fin});
  odd.triangles.push_back(odd.triangles[3]);
  odd.triangles.push_back({odd.triangles[5][0], odd.triangles[5][2], odd.triangles[5][1]});
  odd.triangles.push_back({7, 7, 8});
  odd.triangles.push_back({9, 10, 9});
  odd.triangles.push_back({11, 11, 11});
  for (const tSoup* soup : {&holed, &odd}) {
    const auto mesh = makeMesh(soup->positions, soup->triangles);
    Metric engineMetric;
    qz::meshlib::qzNonManifoldCollapse engine(*mesh, engineMetric, {}, nullptr);

    const auto V = std::uint32_t(soup->positions.size());
    const auto [triangles, triangleSets, edges, parents] = plainTables(*soup);
    Metric metric;
    std::vector<double> costs(edges.size());
    metric.init(*mesh, edges, parents, triangleSets, triangles, costs);

    ASSERT_EQ(engine.costs().size(), costs.size());
    EXPECT_EQ(std::memcmp(engine.costs().data(), costs.data(), costs.size() * sizeof(double)), 0);
    for (std::uint32_t v = 0; v < V; ++v)
      EXPECT_TRUE(std::ranges::equal(engine.trianglesAt(v), triangleSets.triangles(v))) << v;
    for (std::uint32_t t = 0; t < triangles.size(); ++t) EXPECT_EQ(engine.triangle(t), triangles[t]) << t;
  }
}

// The loop and the metric's prepared estimates read the corners of the
// triangles and the ends of the edges in the sets as they are, without the
// parents: after every collapse each must be a representative and the set
// must be at one of them. On a grid with a hole, a sphere with a side of
// three triangles, duplicate and reversed triangles, and two touching
// sheets whose vertex pairs join them.
TEST_F(NonManifoldCollapseTest, EveryCollapseLeavesTheSetsOnRepresentatives) {
  tSoup holed = flatGrid(6);
  holed.triangles.erase(holed.triangles.begin() + 20, holed.triangles.begin() + 23);
  tSoup odd = cubeSphere(4);
  odd.positions.emplace_back(0.0f, 0.0f, 3.0f);
  odd.triangles.push_back({odd.triangles[0][0], odd.triangles[0][1], std::uint32_t(odd.positions.size() - 1)});
  odd.triangles.push_back(odd.triangles[3]);
  odd.triangles.push_back({odd.triangles[5][0], odd.triangles[5][2], odd.triangles[5][1]});
  const tSoup sheets = twoSheets(5, 0.0f);
  struct tCase {
    const tSoup* soup;
    bool pairSearch;
  };
  for (const tCase& c : {tCase{&holed, false}, tCase{&odd, false}, tCase{&sheets, true}}) {
    const auto mesh = makeMesh(c.soup->positions, c.soup->triangles);
    Metric metric;
    qz::meshlib::qzNonManifoldCollapse engine(*mesh, metric, {true, c.pairSearch, 0.01f}, nullptr);
    const auto V = std::uint32_t(c.soup->positions.size());
    struct tChecker : qz::meshlib::qzCollapseListener {
      qz::meshlib::qzNonManifoldCollapse& engine;
      std::uint32_t V;
      std::size_t collapses = 0;
      tChecker(qz::meshlib::qzNonManifoldCollapse& engine, std::uint32_t V) : engine(engine), V(V) {}
      void beforeCollapse(std::uint32_t, std::uint32_t, float, std::uint64_t) override {}
      void afterCollapse(std::uint32_t, std::uint32_t, const Wm4::Vector3<float>&, std::uint64_t) override {
        ++collapses;
        for (std::uint32_t v = 0; v < V; ++v) {
          if (engine.representative(v) != v) {
            ASSERT_TRUE(engine.trianglesAt(v).empty() && engine.edgesAt(v).empty()) << v;
            continue;
          }
          for (const std::uint32_t t : engine.trianglesAt(v)) {
            const auto& corners = engine.triangle(t);
            ASSERT_NE(std::find(corners.begin(), corners.end(), v), corners.end()) << t;
            for (const std::uint32_t corner : corners) ASSERT_EQ(engine.representative(corner), corner) << t;
          }
          for (const std::uint32_t e : engine.edgesAt(v)) {
            const auto& ends = engine.edge(e);
            ASSERT_TRUE(ends[0] == v || ends[1] == v) << e;
            for (const std::uint32_t end : ends) ASSERT_EQ(engine.representative(end), end) << e;
          }
        }
      }
    } checker(engine, V);
    engine.run(engine.triangleCount() - 4, FLT_MAX, &checker);
    EXPECT_GT(checker.collapses, std::size_t(V) / 3);
  }
}

TEST_F(NonManifoldCollapseTest, RadixSortIndicesByKeyIsStable) {
  const std::vector<std::uint32_t> keys = {0x01000000u, 5u, 0xFFFFFFFFu, 5u, 0u, 0x01000000u};
  std::vector<std::uint32_t> indices(keys.size()), scratch(keys.size());
  const std::uint32_t* sorted = RadixSortIndicesByKey32(keys.data(), indices.data(), scratch.data(), keys.size());
  EXPECT_EQ(sorted, indices.data());
  EXPECT_EQ(indices, (std::vector<std::uint32_t>{4, 1, 3, 0, 5, 2}));
}

} // namespace
