#include "MeshProcessingTestMeshes.h"
#include "ProgressLog.h"

#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzQuadricErrorMetric.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

using namespace meshtest;
using Metric = qzMeshProcessing::qzQuadricErrorMetric;

namespace {

qz::qzAttributes richLayout() {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  attributes.SetColorChannels(0, 3);
  attributes.SetTCoordChannels(0, 2);
  return attributes;
}

const std::vector<tVector3f> kOctahedron = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const tTriangles kOctahedronTriangles = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                         {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};

qz::qzPointer<qz::qzTriMesh> sphereMesh(int n, const qz::qzAttributes& attributes = positionsOnly()) {
  const tSoup soup = cubeSphere(n);
  return makeMesh(soup.positions, soup.triangles, attributes);
}

std::string generic(qz::qzTriMesh& mesh, unsigned target, float bound, const std::vector<bool>* mask = nullptr,
                    qz::qzProgressNotifierInterface* notifier = nullptr) {
  Metric metric;
  testing::internal::CaptureStdout();
  qzMeshProcessing::GenericEdgeCollapse(mesh, metric, target, bound, mask, notifier);
  return testing::internal::GetCapturedStdout();
}

TEST(GenericEdgeCollapseTest, TargetAboveTheCountOnlyRebuilds) {
  std::vector<tVector3f> positions = kOctahedron;
  positions.insert(positions.begin() + 2, tVector3f(7, 7, 7)); // unused
  tTriangles triangles = kOctahedronTriangles;
  for (auto& t : triangles)
    for (auto& v : t) v = v >= 2 ? v + 1 : v;
  const auto mesh = makeMesh(positions, triangles, richLayout());
  qz::qzVertexBuffer& input = *mesh->getVertexBuffer();
  for (int v = 0; v < 7; ++v) {
    input.Normal3(v) = tVector3f(0, 0, float(v));
    input.TCoordTuple(0, v)[0] = 3.0f;
  }
  EXPECT_EQ(generic(*mesh, 7, 1e9f), "");
  const qz::qzVertexBuffer& output = *mesh->getVertexBuffer();
  ASSERT_EQ(output.GetVertexQuantity(), 6);
  EXPECT_EQ(trianglesOf(*mesh), kOctahedronTriangles);
  for (int v = 0; v < 6; ++v) {
    const int old = v >= 2 ? v + 1 : v;
    EXPECT_EQ(output.Position3(v), positions[std::size_t(old)]);
    EXPECT_EQ(output.Normal3(v)[2], float(old));
    EXPECT_EQ(output.Color3(0, v), Wm4::ColorRGB(1.0f, 0.2f, 0.2f));
    EXPECT_EQ(output.TCoordTuple(0, v)[0], 0.0f);
  }
}

TEST(GenericEdgeCollapseTest, OppositeVerticesNeedFourTriangles) {
  // The tetrahedron's vertices have three triangles: no edge collapses, but
  // each edge taken counts as an iteration.
  const auto tetrahedron = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                    {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
  ProgressLog progress;
  generic(*tetrahedron, 0, 1e9f, nullptr, &progress);
  EXPECT_EQ(trianglesOf(*tetrahedron).size(), 4u);
  EXPECT_EQ(progress.values, (std::vector<double>{0.0, 0.5, 1.0}));

  // The octahedron's have four: one collapse, kept by the smaller number.
  const auto octahedron = makeMesh(kOctahedron, kOctahedronTriangles, richLayout());
  generic(*octahedron, 6, 1e9f);
  const tTriangles result = trianglesOf(*octahedron);
  EXPECT_EQ(result.size(), 6u);
  EXPECT_TRUE(isClosedManifold(result));
  const qz::qzVertexBuffer& output = *octahedron->getVertexBuffer();
  ASSERT_EQ(output.GetVertexQuantity(), 5);
  int survivor = -1;
  for (int v = 0; v < 5; ++v)
    if (output.Color3(0, v) == Wm4::ColorRGB(0.2f, 0.2f, 1.0f)) survivor = v;
  ASSERT_GE(survivor, 0);
  // Vertices after the merged one moved down by one; those before kept
  // their numbers and positions.
  int merged = 5;
  for (int v = 0; v < 5; ++v)
    if (v != survivor && !(output.Position3(v) == kOctahedron[std::size_t(v)])) {
      merged = v;
      break;
    }
  EXPECT_GT(merged, survivor);
  for (int v = merged; v < 5; ++v) EXPECT_EQ(output.Position3(v), kOctahedron[std::size_t(v) + 1]);
}

TEST(GenericEdgeCollapseTest, ErrorBoundAndMask) {
  const tSoup cube = cubeSphere(6, false);
  const auto triangles = unsigned(cube.triangles.size());
  std::vector<bool> positiveX(triangles);
  for (unsigned t = 0; t < triangles; ++t) {
    float x = 0.0f;
    for (const auto v : cube.triangles[t]) x += cube.positions[v][0];
    positiveX[t] = x > 0.0f;
  }
  const std::vector<bool> none(triangles, false);
  struct Case {
    const char* name;
    float bound;
    const std::vector<bool>* mask;
    bool collapses;
  } cases[] = {
      {"bound 0 stops at the first flat cost", 0.0f, nullptr, false},
      {"a small bound simplifies the flat faces", 1e-3f, nullptr, true},
      {"no flagged triangle", 1e-3f, &none, false},
      {"flags on the +x half", 1e-3f, &positiveX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = makeMesh(cube.positions, cube.triangles, richLayout());
    generic(*mesh, 0, c.bound, c.mask);
    const tTriangles result = trianglesOf(*mesh);
    EXPECT_EQ(result.size() < triangles, c.collapses);
    EXPECT_TRUE(isClosedManifold(result));
    const qz::qzVertexBuffer& output = *mesh->getVertexBuffer();
    for (int v = 0; v < output.GetVertexQuantity(); ++v) {
      const tVector3f p = output.Position3(v);
      // Flat faces stay flat: every vertex stays on the cube's surface.
      EXPECT_NEAR(std::max({std::abs(p[0]), std::abs(p[1]), std::abs(p[2])}), 1.0f, 2e-3f);
      if (c.mask && output.Color3(0, v) == Wm4::ColorRGB(0.2f, 0.2f, 1.0f)) {
        EXPECT_GT(p[0], -0.34f);
      }
    }
  }
}

TEST(GenericEdgeCollapseTest, ClosedSphereToATarget) {
  const auto mesh = sphereMesh(12);
  const std::string out = generic(*mesh, 400, 1e9f);
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  const tTriangles result = trianglesOf(*mesh);
  EXPECT_LE(result.size(), 440u);
  EXPECT_GE(result.size(), 400u);
  EXPECT_TRUE(isClosedManifold(result));
  const qz::qzVertexBuffer& output = *mesh->getVertexBuffer();
  for (int v = 0; v < output.GetVertexQuantity(); ++v) EXPECT_NEAR(output.Position3(v).Length(), 1.0f, 0.05f);
}

// Where keys tie (flat faces cost exactly 0), which edge goes first is up to
// the heap's shape and tie rules and to the order in which the collapse
// hands it its changes; no other test sees that order. These fingerprints
// of whole runs are those of the reference runs and must stay so to the
// byte.
TEST(GenericEdgeCollapseTest, RunsWithTiedKeysStayThoseOfTheReferenceRuns) {
  const tSoup flatCube = cubeSphere(8, false);
  const tSoup sphere = cubeSphere(10);
  std::vector<bool> everyThirdOut(flatCube.triangles.size());
  for (std::size_t t = 0; t < everyThirdOut.size(); ++t) everyThirdOut[t] = t % 3 != 0;
  struct Case {
    const char* name;
    const tSoup& soup;
    unsigned target;
    const std::vector<bool>* mask;
    std::uint64_t fingerprint;
  };
  const Case cases[] = {
      {"flat cube to 10 %", flatCube, 76, nullptr, 1061681547579971014u},
      {"flat cube masked to 20 %", flatCube, 153, &everyThirdOut, 14969605711169517595u},
      {"sphere to 1 %", sphere, 12, nullptr, 16640040035820163906u},
  };
  for (const Case& c : cases) {
    const auto mesh = makeMesh(c.soup.positions, c.soup.triangles, richLayout());
    const std::string out = generic(*mesh, c.target, 1e9f, c.mask);
    EXPECT_EQ(fnv1a(out.data(), out.size(), fingerprintOf(*mesh)), c.fingerprint) << c.name;
  }
}

/// The soup with its vertices renumbered, its triangles reordered and each
/// one's corners rotated, all drawn from the seed.
tSoup renumbered(const tSoup& soup, std::uint32_t seed) {
  std::mt19937 draw(seed);
  const auto shuffle = [&](auto& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[draw() % i]);
  };
  std::vector<std::uint32_t> to(soup.positions.size());
  for (std::uint32_t v = 0; v < to.size(); ++v) to[v] = v;
  shuffle(to);
  tSoup out{std::vector<tVector3f>(soup.positions.size()), soup.triangles};
  for (std::size_t v = 0; v < to.size(); ++v) out.positions[to[v]] = soup.positions[v];
  shuffle(out.triangles);
  for (auto& t : out.triangles) {
    for (auto& corner : t) corner = to[corner];
    std::rotate(t.begin(), t.begin() + draw() % 3, t.end());
  }
  return out;
}

// Flat faces tie at costs of nearly 0, and the order in which the ties
// leave the heap follows the numbering and the heap's shape. In any order,
// a small bound takes the flat collapses until the cube's faces are down to
// a handful of triangles, every vertex still on them, and a target is met
// give or take the few taken edges that could not collapse; the result
// stays closed. A tied edge that stopped being priced again, or one taken
// at a key it no longer has, would leave many more triangles or print an
// error.
TEST(GenericEdgeCollapseTest, FlatFacesComeDownInAnyOrderOfTheirTies) {
  for (const int n : {4, 8, 12})
    for (const std::uint32_t seed : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << n << " squares a side, numbering " << seed);
      const tSoup cube = seed == 0 ? cubeSphere(n, false) : renumbered(cubeSphere(n, false), seed);
      const auto triangles = unsigned(cube.triangles.size());

      const auto bounded = makeMesh(cube.positions, cube.triangles);
      EXPECT_EQ(generic(*bounded, 0, 1e-3f), "");
      const tTriangles flat = trianglesOf(*bounded);
      EXPECT_LE(flat.size(), 54u);
      EXPECT_TRUE(isClosedManifold(flat));
      const qz::qzVertexBuffer& output = *bounded->getVertexBuffer();
      for (int v = 0; v < output.GetVertexQuantity(); ++v) {
        const tVector3f p = output.Position3(v);
        EXPECT_NEAR(std::max({std::abs(p[0]), std::abs(p[1]), std::abs(p[2])}), 1.0f, 1e-6f);
      }

      const unsigned target = triangles / 10;
      const auto targeted = makeMesh(cube.positions, cube.triangles);
      EXPECT_EQ(generic(*targeted, target, 1e9f), "");
      const tTriangles reduced = trianglesOf(*targeted);
      EXPECT_GE(reduced.size(), target);
      EXPECT_LE(reduced.size(), target + 8);
      EXPECT_TRUE(isClosedManifold(reduced));
    }
}

// A double cone: n rim vertices on the unit circle, apexes n and n + 1 at
// z = -1 and +1, bottom triangle 2j and top triangle 2j + 1 on rim side
// (j, j + 1). A spoke (apex to rim) has at least n - 2 faces around it,
// more than a collapse may leave, until the rim's own collapses have thinned
// the apex's ring: from then on its +infinity is stale and it must be
// priced again, whether or not its rim end moved. Unmasked, only the spokes
// bring the cone down to the tetrahedron, the smallest closed mesh (a rim of
// three is held by the link condition). Masked to the rim sides 3 and 7 and
// the top spoke at rim vertex 0, which never moves before its own
// collapse, that spoke is third and last to go.
TEST(GenericEdgeCollapseTest, CrowdedEdgesArePricedAgainOnceTheirRingsThin) {
  struct Case {
    std::uint32_t n;
    bool masked;
    std::size_t triangles;
  } cases[] = {{12, false, 4}, {13, false, 4}, {16, false, 4}, {30, false, 4}, {12, true, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << (c.masked ? " masked" : ""));
    std::vector<tVector3f> positions;
    tTriangles triangles;
    std::vector<bool> mask;
    for (std::uint32_t j = 0; j < c.n; ++j) {
      const float angle = 6.2831853f * float(j) / float(c.n);
      positions.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
    }
    positions.emplace_back(0.0f, 0.0f, -1.0f);
    positions.emplace_back(0.0f, 0.0f, 1.0f);
    for (std::uint32_t j = 0; j < c.n; ++j) {
      triangles.push_back({c.n, (j + 1) % c.n, j});
      triangles.push_back({c.n + 1, j, (j + 1) % c.n});
      mask.push_back(j == 3 || j == 7);
      mask.push_back(j == 3 || j == 7 || j == 0 || j == c.n - 1);
    }
    const auto mesh = makeMesh(positions, triangles, richLayout());
    EXPECT_EQ(generic(*mesh, 0, 1e9f, c.masked ? &mask : nullptr), "");
    const tTriangles result = trianglesOf(*mesh);
    EXPECT_EQ(result.size(), c.triangles);
    EXPECT_TRUE(isClosedManifold(result));
    if (!c.masked) continue;
    // Vertex 0 took the top apex: moved, and off the rim's plane.
    const qz::qzVertexBuffer& output = *mesh->getVertexBuffer();
    EXPECT_EQ(output.Color3(0, 0), Wm4::ColorRGB(0.2f, 0.2f, 1.0f));
    EXPECT_GT(output.Position3(0)[2], 0.1f);
  }
}

namespace {

// Watches a collapse through its progress calls, made at the start of every
// iteration: a collapse changes the placement quadrics of exactly its two
// ends, and the survivor (the smaller) must then stand where the metric, as
// it was before, places the merge of those two ends.
class PlacementWatch : public qz::qzProgressNotifier {
public:
  PlacementWatch(const Metric& metric, const qz::qzTriMesh& mesh) : mMetric(metric), mMesh(mesh) {}
  void setCurrentStepProgress(double progress) override {
    const qz::qzVertexBuffer& vertices = *mMesh.getVertexBuffer();
    std::vector<tVector3f> positions(std::size_t(vertices.GetVertexQuantity()));
    for (std::size_t v = 0; v < positions.size(); ++v) positions[v] = vertices.Position3(int(v));
    std::vector<std::uint32_t> changed;
    for (std::uint32_t v = 0; v < mQuadrics.size(); ++v)
      if (std::memcmp(&mQuadrics[v], &mMetric.placementQuadrics[v], sizeof(mQuadrics[v])) != 0) changed.push_back(v);
    if (changed.size() == 2) {
      Metric before = mMetric;
      before.placementQuadrics = mQuadrics;
      const auto previous = makeMesh(mPositions, {}, positionsOnly());
      std::vector<std::uint32_t> identity(mPositions.size());
      for (std::uint32_t v = 0; v < identity.size(); ++v) identity[v] = v;
      const tVector3f expected =
          before.placeEdge(0, *previous, {Metric::tEdge{changed[0], changed[1], 0, 0}}, identity);
      EXPECT_EQ(positions[changed[0]], expected) << "collapse " << collapses << " of " << changed[0] << " and "
                                                 << changed[1];
      ++collapses;
    } else {
      EXPECT_TRUE(changed.empty()) << changed.size() << " quadrics changed";
    }
    mQuadrics = mMetric.placementQuadrics;
    mPositions = positions;
    qz::qzProgressNotifier::setCurrentStepProgress(progress);
  }
  int collapses = 0;

private:
  const Metric& mMetric;
  const qz::qzTriMesh& mMesh;
  std::vector<Wm4::Matrix4<float>> mQuadrics;
  std::vector<tVector3f> mPositions;
};

} // namespace

// Every collapse places its vertex from its two ends as they are, however
// long ago the edge was priced. Triangles that list a shared side the same
// way (turned ones) put that edge in one end's map only, so a move of its
// other end does not price it again: its last pricing's placement is stale.
// An edge priced only by the first estimates keeps their placement (on the
// larger sphere some pop late).
TEST(GenericEdgeCollapseTest, CollapsesPlaceTheirEndsAsTheyAreNow) {
  struct Case {
    int n;
    std::size_t turnEvery; // 0: none turned
    unsigned target;
  } cases[] = {{5, 0, 30}, {5, 3, 30}, {5, 2, 30}, {6, 7, 216}, {15, 0, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " every " << c.turnEvery);
    tSoup soup = cubeSphere(c.n);
    if (c.turnEvery)
      for (std::size_t t = 0; t < soup.triangles.size(); t += c.turnEvery)
        std::swap(soup.triangles[t][1], soup.triangles[t][2]);
    const auto mesh = makeMesh(soup.positions, soup.triangles, richLayout());
    Metric metric;
    PlacementWatch watch(metric, *mesh);
    testing::internal::CaptureStdout();
    qzMeshProcessing::GenericEdgeCollapse(*mesh, metric, c.target, 1e9f, nullptr, &watch);
    testing::internal::GetCapturedStdout();
    // Well past the first hundred iterations, which price the popped edge
    // afresh.
    EXPECT_GT(watch.collapses, 100);
  }
}

TEST(GenericEdgeCollapseTest, RefusedMeshesStayUnchanged) {
  const std::string notManifold = "Error while initializing edge collapse: input mesh is not manifold\n";
  tTriangles thirdOnAnEdge = kOctahedronTriangles;
  thirdOnAnEdge.push_back({0, 2, 1});
  tTriangles repeated = kOctahedronTriangles;
  repeated[7] = {0, 3, 3};
  tTriangles outOfRange = kOctahedronTriangles;
  outOfRange[7] = {0, 3, 9};
  const std::vector<bool> shortMask(7, true);
  struct Case {
    const char* name;
    tTriangles triangles;
    const std::vector<bool>* mask;
    std::string message;
  } cases[] = {
      {"a third triangle on an edge", thirdOnAnEdge, nullptr, notManifold},
      {"a repeated corner", repeated, nullptr, notManifold},
      {"a mask not of one flag per triangle", kOctahedronTriangles, &shortMask, notManifold},
      {"a corner of no vertex", outOfRange, nullptr,
       "GenericEdgeCollapse: corner 2 of triangle 7 is vertex 9, but the mesh has 6 vertices\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = makeMesh(kOctahedron, c.triangles, richLayout());
    const qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
    const qz::qzIndexBuffer* indices = mesh->getIndexBuffer().get();
    Metric metric;
    testing::internal::CaptureStdout();
    qzMeshProcessing::GenericEdgeCollapse(*mesh, metric, 0, 2.0f, c.mask, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(mesh->getVertexBuffer().get(), vertices);
    EXPECT_EQ(mesh->getIndexBuffer().get(), indices);
    EXPECT_EQ(vertices->Color3(0, 0), Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(metric.squaredErrorBound, 4.0f);
  }
}

std::string hq(qz::qzTriMesh& mesh, qz::qzProgressNotifierInterface* notifier = nullptr) {
  testing::internal::CaptureStdout();
  qzMeshProcessing::HQEdgeCollapse(mesh, notifier);
  return testing::internal::GetCapturedStdout();
}

TEST(HQEdgeCollapseTest, SmallMeshIsOnlyCleaned) {
  qz::qzAttributes layout = positionsOnly();
  layout.SetNormalChannels(3);
  layout.SetColorChannels(0, 3);
  const tSoup sphere = cubeSphere(8);
  const auto closed = makeMesh(sphere.positions, sphere.triangles, layout);
  const std::size_t t = sphere.triangles.size();
  ProgressLog progress;
  std::ostringstream expected;
  expected << "no vertices: " << sphere.positions.size() << "\nno triangles: " << t << "\nno edges :" << 3 * t / 2
           << "\nno triangles:" << t << "\ndone\n";
  EXPECT_EQ(hq(*closed, &progress), expected.str());
  EXPECT_EQ(progress.resets, 1);
  EXPECT_TRUE(progress.values.empty());
  EXPECT_EQ(trianglesOf(*closed), sphere.triangles);

  // The same sphere with a reversed copy of triangle 0, a triangle with a
  // corner no other triangle uses, and a degenerate one.
  tSoup dirty = sphere;
  const auto& first = sphere.triangles[0];
  dirty.triangles.push_back({first[0], first[2], first[1]});
  dirty.positions.push_back({3, 3, 3});
  dirty.triangles.push_back({first[0], first[1], std::uint32_t(dirty.positions.size() - 1)});
  dirty.triangles.push_back({first[0], first[0], first[1]});
  const auto mesh = makeMesh(dirty.positions, dirty.triangles, layout);
  const std::string out = hq(*mesh);
  EXPECT_NE(out.find("\nno triangles:" + std::to_string(t) + "\n"), std::string::npos) << out;
  tTriangles result = trianglesOf(*mesh);
  std::sort(result.begin(), result.end());
  tTriangles original = sphere.triangles;
  std::sort(original.begin(), original.end());
  EXPECT_EQ(result, original);
  const qz::qzVertexBuffer& output = *mesh->getVertexBuffer();
  EXPECT_EQ(output.GetVertexQuantity(), int(dirty.positions.size()));
  for (int v = 0; v + 1 < output.GetVertexQuantity(); ++v) {
    EXPECT_EQ(output.Color3(0, v), Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
    // New normals, outward on the sphere.
    EXPECT_GT(output.Normal3(v).Dot(output.Position3(v)), 0.95f);
  }
}

TEST(HQEdgeCollapseTest, OnePlannedIterationReportsZero) {
  // 19,200 + 200 x 4 + 2 = 20,002 triangles: one edge to take.
  tSoup soup = cubeSphere(40);
  for (std::uint32_t k = 0; k < 200; ++k) {
    const auto first = std::uint32_t(soup.positions.size());
    const float x = 3.0f + float(k);
    for (const tVector3f& p : {tVector3f(x, 0, 0), tVector3f(x + 1, 0, 0), tVector3f(x, 1, 0), tVector3f(x, 0, 1)})
      soup.positions.push_back(p);
    for (const auto& t : tTriangles{{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}})
      soup.triangles.push_back({first + t[0], first + t[1], first + t[2]});
  }
  soup.triangles.push_back({0, 1, 2});
  soup.triangles.push_back({0, 2, 1});
  ASSERT_EQ(soup.triangles.size(), 20002u);
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  ProgressLog progress;
  hq(*mesh, &progress);
  EXPECT_EQ(progress.values, std::vector<double>{0.0});
}

TEST(HQEdgeCollapseTest, LargeMeshTowardsTwentyThousand) {
  // 24,300 triangles: 2,150 edges taken. One triangle loses its area: its
  // third corner moves onto its first, which leaves it no normal.
  tSoup sphere = cubeSphere(45);
  const auto sliver = sphere.triangles[100];
  sphere.positions[sliver[2]] = sphere.positions[sliver[0]];
  const auto mesh = makeMesh(sphere.positions, sphere.triangles);
  ProgressLog progress;
  const std::string out = hq(*mesh, &progress);
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  const tTriangles result = trianglesOf(*mesh);
  EXPECT_LT(result.size(), 24300u - 2000u);
  EXPECT_GE(result.size(), 20000u);
  ASSERT_EQ(progress.values.size(), 2150u);
  EXPECT_EQ(progress.values.back(), 1.0);
  const qz::qzVertexBuffer& output = *mesh->getVertexBuffer();
  for (int v = 0; v < output.GetVertexQuantity(); ++v) EXPECT_TRUE(std::isfinite(output.Position3(v)[0]));
  // The flat triangle's corners have a finite quadric: its edges are cheap
  // and go early.
  for (const auto& t : result) {
    std::array<std::uint32_t, 3> a = t, b = sliver;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_NE(a, b);
  }
}

} // namespace
