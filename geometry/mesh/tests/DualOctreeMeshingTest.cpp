#include "DualOctreeTestFields.h"

#include "dualoctree/tEdgeCrossingBatch.h"
#include "dualoctree/tMeshingContext.h"
#include "dualoctree/qzOctreeRoutines.h"
#include "dualoctree/tMinimalEdge.h"
#include "dualoctree/tOctreeMesherProcessingFunctor.h"
#include "dualoctree/tResolveEdgeVertices.h"
#include "dualoctree/tSharedVertices.h"
#include "dualoctree/tVertexTable.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

using namespace octreetest;

namespace {

/// A context over a small table of its own; the octree only lends its
/// frame (offset 0, half extent 1).
struct ContextFixture {
  explicit ContextFixture(const tField& field) : context(octree, table, 63, field) {}
  qzDualOctree octree;
  tVertexTable table{1023};
  tMeshingContext context;
};

std::uint32_t zBits(const tSample& s) {
  std::uint32_t bits;
  std::memcpy(&bits, &s.z, sizeof bits);
  return bits;
}

unsigned indexOf(tMeshingContext& context, const tSample& a, const tSample& b) {
  const auto found = context.edgeTable.find(makeEdgeKey(&a, &b));
  EXPECT_NE(found, context.edgeTable.end());
  return found == context.edgeTable.end() ? ~0u : found->value.first;
}

/// A field given by one function of the point, batches point by point.
class PointwiseField final : public tField {
public:
  using tFunction = float (*)(const tVector& p, tVector& gradient);
  explicit PointwiseField(tFunction function) : mFunction(function) {}

  float samplePotentialAndGradient(const tVector& p, tVector& gradient) const override {
    return mFunction(p, gradient);
  }
  void multisamplePotentialAndGradient(const tBatch& points, std::uint32_t count, const qzBBox&,
                                       float* potentials, tBatch& gradients) const override {
    tVector gradient;
    for (std::uint32_t i = 0; i < count; ++i) {
      potentials[i] = mFunction(points.get(i), gradient);
      gradients.set(i, gradient);
    }
  }
  bool isosurfaceInsideBBox(const qzBBox&) const override { return true; }
  void multiSamplePotentialAndGradientAlongLine(const tVector&, const tVector&, std::uint32_t,
                                                float*, float*, tBatch&) const override {}

private:
  tFunction mFunction;
};

/// 0 everywhere: no Ridders step has a slope to use.
float zero(const tVector&, tVector& gradient) {
  gradient = tVector(1, 0, 0);
  return 0.0f;
}

/// -inf below x = 0.3, +inf above: signs without values.
float signOnly(const tVector& p, tVector& gradient) {
  gradient = tVector(1, 0, 0);
  return p.X() < 0.3f ? -INFINITY : INFINITY;
}

/// 0.5 - |x|: positive in a slab around x = 0, negative beyond.
float slab(const tVector& p, tVector& gradient) {
  gradient = tVector(p.X() < 0.0f ? 1.0f : -1.0f, 0, 0);
  return 0.5f - std::fabs(p.X());
}

/// Distance to the nearer of the points (-1, -1, -1) and (0, 0, 0), less
/// 0.3: two balls at opposite corners of the cell [-1, 0]^3.
float twoBalls(const tVector& p, tVector& gradient) {
  const tVector d1 = p - tVector(-1, -1, -1), d2 = p;
  const tVector& d = d1.Length() < d2.Length() ? d1 : d2;
  gradient = d.Length() > 0.0f ? d / d.Length() : tVector(1, 0, 0);
  return d.Length() - 0.3f;
}

/// A batch of one segment from (-1, 0, 0) to (1, 0, 0) with these end values.
void oneSegment(tEdgeCrossingBatch& batch, float negative, float positive) {
  batch.count = 1;
  batch.negativeEnds.set(0, tVector(-1, 0, 0));
  batch.positiveEnds.set(0, tVector(1, 0, 0));
  batch.negativeValues.get()[0] = negative;
  batch.positiveValues.get()[0] = positive;
  batch.box = qzBBox::Make(tVector(-1, 0, 0), tVector(1, 0, 0));
}

} // namespace

TEST(MeshingSamples, KeysDecodeToTheGridPointsTheyName) {
  const struct {
    std::uint32_t x, y, z;
    tVector expected;
  } cases[] = {{2, 2, 2, tVector(0, 0, 0)}, {0, 1, 3, tVector(-1, 1, -0.5f)}};
  for (const auto& c : cases) {
    const tVector p = decodeVertexKey(tMetaNodeCommon::tVertexKey::make(c.x, c.y, c.z));
    EXPECT_EQ(p, c.expected) << c.x << " " << c.y << " " << c.z;
  }
}

TEST(MeshingSamples, MissingSamplesAreTakenOnceAndEstimatedOnesOnlyWhenExactIsAsked) {
  const SphereField field(tVector(0, 0, 0), 0.5f);
  ContextFixture f(field);
  const auto centre = tMetaNodeCommon::tVertexKey::make(2, 2, 2);
  const tSample* first = getVertexSample(f.context, centre);
  EXPECT_EQ(field.calls.single, 1u);
  EXPECT_FLOAT_EQ(first->value, -0.5f);
  EXPECT_EQ(getVertexSample(f.context, centre), first);
  EXPECT_EQ(getExactVertexSample(f.context, centre), first);
  EXPECT_EQ(field.calls.single, 1u);

  // An estimated vertex: off its grid point, z's bit 0 set.
  const auto corner = tMetaNodeCommon::tVertexKey::make(0, 0, 1);
  float z;
  const std::uint32_t bits = 0x3F000001u;
  std::memcpy(&z, &bits, sizeof z);
  tSample* stored = f.table.set(corner, tSample{-0.9f, -0.9f, z, 0.25f});
  EXPECT_EQ(getVertexSample(f.context, corner), stored);
  EXPECT_EQ(stored->x, -0.9f);
  EXPECT_EQ(field.calls.single, 1u);
  EXPECT_EQ(getExactVertexSample(f.context, corner), stored);
  EXPECT_EQ(field.calls.single, 2u);
  EXPECT_EQ(stored->x, -1.0f);
  EXPECT_EQ(stored->z, 1.0f);
  EXPECT_EQ(zBits(*stored) & 1u, 0u);
  EXPECT_FLOAT_EQ(stored->value, std::sqrt(3.0f) - 0.5f);
}

TEST(MeshingTetrahedra, SignChangingEdgesAreEnteredOnceAndTrianglesFaceTheOutside) {
  const LinearField field(tVector(1, 0, 0), 0.0f);
  ContextFixture f(field);
  // det(B - A, C - A, D - A) > 0: the triangle's normal points at A.
  tSample a{0, 0, 0, -1}, b{1, 0, 0, 1}, c{0, 1, 0, 1}, d{0, 0, 1, 1};
  polygonizeTetrahedron(f.context, &a, &b, &c, &d, false);
  ASSERT_EQ(f.context.edgeTable.getNoElements(), 3u);
  EXPECT_EQ(indexOf(f.context, a, b), 0u);
  EXPECT_EQ(indexOf(f.context, a, c), 1u);
  EXPECT_EQ(indexOf(f.context, a, d), 2u);
  // Edges 0-1, 0-3, 0-2.
  ASSERT_EQ(f.context.triangleList, (std::vector<unsigned>{0, 2, 1}));
  const tVector m[3] = {tVector(0.5f, 0, 0), tVector(0, 0, 0.5f), tVector(0, 0.5f, 0)};
  const tVector normal = (m[1] - m[0]).Cross(m[2] - m[0]);
  EXPECT_GT(normal.Dot(tVector(0, 0, 0) - m[0]), 0.0f);

  // The flipped twin shares every segment and adds nothing to the table;
  // C and D exchanged reverse the winding.
  polygonizeTetrahedron(f.context, &a, &b, &c, &d, true);
  EXPECT_EQ(f.context.edgeTable.getNoElements(), 3u);
  EXPECT_EQ(std::vector<unsigned>(f.context.triangleList.begin() + 3, f.context.triangleList.end()),
            (std::vector<unsigned>{0, 1, 2}));

  // A further segment is numbered next.
  tSample e{0, -1, 0, -2};
  polygonizeTetrahedron(f.context, &e, &b, &c, &d, false);
  EXPECT_EQ(indexOf(f.context, e, b), 3u);
}

TEST(MeshingTetrahedra, OneSignAndZeroValuesEnterNothing) {
  const LinearField field(tVector(1, 0, 0), 0.0f);
  ContextFixture f(field);
  const float cases[][4] = {{1, 2, 3, 4}, {-1, -2, -3, -4}, {0, 1, 2, 3}, {0, 0, 0, 0}};
  for (const auto& v : cases) {
    tSample s[4] = {{0, 0, 0, v[0]}, {1, 0, 0, v[1]}, {0, 1, 0, v[2]}, {0, 0, 1, v[3]}};
    polygonizeTetrahedron(f.context, &s[0], &s[1], &s[2], &s[3], false);
  }
  EXPECT_EQ(f.context.edgeTable.getNoElements(), 0u);
  EXPECT_TRUE(f.context.triangleList.empty());
}

TEST(MeshingCrossings, LinearFieldIsSolvedExactlyBySingleAndBatchedSearch) {
  const LinearField field(tVector(1, 0, 0), -0.25f);
  const tSample n{-1, 0, 0, -1.25f}, p{1, 0, 0, 0.75f};
  tVector crossing, gradient;
  const float v = findSurfaceCrossing(p, n, field, tVector(0, 0, 0), 1.0f, crossing, gradient);
  EXPECT_NEAR(crossing.X(), 0.25f, 1e-6f);
  EXPECT_NEAR(v, 0.0f, 1e-6f);

  // World frame offset 1 and half extent 2: the same point in world units.
  tEdgeCrossingBatch batch;
  // Normalised values of 2 x - 3.25 at x = 1 + 2 t: (4 t - 1.25) / 2.
  oneSegment(batch, -2.625f, 1.375f);
  const LinearField twice(tVector(2, 0, 0), -1.25f - 2.0f);
  batch.refineCrossings(twice, tVector(1, 0, 0), 2.0f);
  // 2 (1 + 2 t) - 3.25 = 0 at t = 0.3125.
  EXPECT_NEAR(batch.crossings.get(0).X(), 0.3125f, 1e-6f);
  EXPECT_NEAR(batch.potentials.get()[0], 0.0f, 1e-5f);
  EXPECT_EQ(batch.gradients.get(0), tVector(2, 0, 0));
}

TEST(MeshingCrossings, FlatFieldFallsBackToBisectionWithZeroAsPositive) {
  const PointwiseField field(zero);
  const tSample n{-1, 0, 0, -1e-6f}, p{1, 0, 0, 1e-6f};
  tVector crossing, gradient;
  findSurfaceCrossing(n, p, field, tVector(0, 0, 0), 1.0f, crossing, gradient);
  EXPECT_EQ(crossing, tVector(0, 0, 0));

  tEdgeCrossingBatch batch;
  oneSegment(batch, -1e-6f, 1e-6f);
  batch.refineCrossings(field, tVector(0, 0, 0), 1.0f);
  // Every midpoint evaluates to 0 and replaces the positive end: six halvings
  // towards the negative end.
  EXPECT_EQ(batch.crossings.get(0), tVector(-1.0f + 2.0f / 64.0f, 0, 0));
  EXPECT_EQ(batch.positiveEnds.get(0), batch.crossings.get(0));
  EXPECT_EQ(batch.negativeEnds.get(0), tVector(-1, 0, 0));
}

TEST(MeshingCrossings, InfinitePotentialsBisectToAFinitePoint) {
  const PointwiseField field(signOnly);
  // The Ridders step has no finite value: both searches bisect the bracket
  // (six halvings of its length 2) instead of stopping at the midpoint.
  const tSample n{-1, 0, 0, -INFINITY}, p{1, 0, 0, INFINITY};
  tVector crossing, gradient;
  findSurfaceCrossing(n, p, field, tVector(0, 0, 0), 1.0f, crossing, gradient);
  EXPECT_NEAR(crossing.X(), 0.3f, 2.0f / 64.0f);

  tEdgeCrossingBatch batch;
  oneSegment(batch, -INFINITY, INFINITY);
  batch.refineCrossings(field, tVector(0, 0, 0), 1.0f);
  EXPECT_NEAR(batch.crossings.get(0).X(), 0.3f, 2.0f / 64.0f);
}

TEST(MeshingCrossings, HermiteDataIsQueuedOnceForSignChangingSegmentsAndFilledByTheFlush) {
  const SphereField field(tVector(0, 0, 0), 0.5f);
  ContextFixture f(field);
  tSample a{0, 0, 0, -0.5f}, b{1, 0, 0, 0.5f}, c{0, 1, 0, 0.5f}, d{0, 0, 1, 0.5f};
  polygonizeTetrahedron(f.context, &a, &b, &c, &d, false);
  tEdgeCrossingBatch batch;
  const tEdgeKey keys[4] = {makeEdgeKey(&b, &c), makeEdgeKey(&a, &b), makeEdgeKey(&c, &d),
                            makeEdgeKey(&a, &d)};
  computeEdgeHermiteData(keys, batch, 4, f.context);
  // Queued with a record at once, the field not called yet.
  ASSERT_EQ(batch.count, 2u);
  EXPECT_EQ(field.calls.batches, 0u);
  const tEdgeMetaData* ab = f.context.edgeTable.find(makeEdgeKey(&a, &b))->value.second;
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(batch.records[0], ab);
  // Queued segments are not queued again.
  computeEdgeHermiteData(keys, batch, 4, f.context);
  EXPECT_EQ(batch.count, 2u);
  flushEdgeHermiteData(batch, f.context);
  EXPECT_EQ(field.calls.batches, 12u);
  EXPECT_EQ(batch.count, 0u);
  for (const tSample* end : {&b, &d}) {
    const tEdgeMetaData* h = f.context.edgeTable.find(makeEdgeKey(&a, end))->value.second;
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(h->position.Length(), 0.5f, 1e-5f);
    EXPECT_NEAR(h->value, 0.0f, 1e-5f);
    EXPECT_EQ(h->sharedVertex, nullptr);
  }
  // The A-C segment has no record yet, the others keep theirs: only it is
  // refined; then nothing is left and the field is not called.
  const tEdgeKey again[3] = {makeEdgeKey(&a, &b), makeEdgeKey(&a, &c), makeEdgeKey(&b, &d)};
  computeEdgeHermiteData(again, batch, 3, f.context);
  EXPECT_EQ(batch.count, 1u);
  flushEdgeHermiteData(batch, f.context);
  EXPECT_EQ(field.calls.batches, 24u);
  computeEdgeHermiteData(again, batch, 3, f.context);
  EXPECT_EQ(batch.count, 0u);
  flushEdgeHermiteData(batch, f.context);
  EXPECT_EQ(field.calls.batches, 24u);
  for (const auto& entry : f.context.edgeTable) delete entry.value.second;
}

TEST(MeshingCrossings, AFullQueueIsRefinedBeforeTheNextSegment) {
  const SphereField field(tVector(0, 0, 0), 0.5f);
  ContextFixture f(field);
  // 65 segments from the centre out to points on the unit circle.
  constexpr unsigned kSegments = tEdgeCrossingBatch::kCapacity + 1;
  tSample centre{0, 0, 0, -0.5f};
  std::vector<tSample> ends;
  for (unsigned i = 0; i < kSegments; ++i) {
    const float angle = float(i) * 0.09f;
    ends.push_back(tSample{std::cos(angle), std::sin(angle), 0, 0.5f});
  }
  std::vector<tEdgeKey> keys;
  for (const tSample& end : ends) {
    const tEdgeKey key = makeEdgeKey(&centre, &end);
    f.context.edgeTable.set(key, {f.context.edgeTable.getNoElements(), nullptr});
    keys.push_back(key);
  }
  tEdgeCrossingBatch batch;
  computeEdgeHermiteData(keys.data(), batch, kSegments, f.context);
  EXPECT_EQ(field.calls.batches, 12u);
  EXPECT_EQ(batch.count, 1u);
  const tEdgeMetaData* first = f.context.edgeTable.find(keys[0])->value.second;
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->position.Length(), 0.5f, 1e-5f);
  flushEdgeHermiteData(batch, f.context);
  const tEdgeMetaData* last = f.context.edgeTable.find(keys.back())->value.second;
  ASSERT_NE(last, nullptr);
  EXPECT_NEAR(last->position.Length(), 0.5f, 1e-5f);
  for (const auto& entry : f.context.edgeTable) delete entry.value.second;
}

namespace {

struct Meshed {
  std::vector<tVector> positions, normals;
  std::vector<int> indices;
  int normalChannels = 0;
  std::string console;
};

Meshed runMesh(const qzDualOctree& octree, const tField& field, bool normals) {
  testing::internal::CaptureStdout();
  qz::qzPointer<qz::qzGeometry> geometry(static_cast<qz::qzGeometry*>(octree.mesh(field, normals)));
  Meshed out;
  out.console = testing::internal::GetCapturedStdout();
  const qz::qzVertexBuffer& vertices = *geometry->getVertexBuffer();
  out.normalChannels = vertices.GetAttributes().GetNormalChannels();
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
    out.positions.push_back(vertices.Position3(i));
    if (out.normalChannels == 3) out.normals.push_back(vertices.Normal3(i));
  }
  const qz::qzIndexBuffer& indices = *geometry->getIndexBuffer();
  for (int i = 0; i < indices.GetIndexQuantity(); ++i) out.indices.push_back(indices[i]);
  return out;
}

/// Every directed edge is matched by its reverse exactly once, no triangle
/// repeats a corner, and the enclosed volume (signed, about centre) is
/// positive; returns that volume.
double checkClosedAndOriented(const Meshed& mesh, const tVector& centre) {
  std::map<std::pair<int, int>, int> directed;
  double volume = 0.0;
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    const int v[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
    EXPECT_TRUE(v[0] != v[1] && v[1] != v[2] && v[0] != v[2]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_LT(v[k], int(mesh.positions.size()));
      ++directed[{v[k], v[(k + 1) % 3]}];
    }
    const tVector a = mesh.positions[v[0]] - centre, b = mesh.positions[v[1]] - centre,
                  c = mesh.positions[v[2]] - centre;
    volume += double(a.Dot(b.Cross(c))) / 6.0;
  }
  unsigned unmatched = 0;
  for (const auto& [edge, count] : directed) {
    const auto reverse = directed.find({edge.second, edge.first});
    if (count != 1 || reverse == directed.end() || reverse->second != 1) ++unmatched;
  }
  EXPECT_EQ(unmatched, 0u);
  EXPECT_GT(volume, 0.0);
  return volume;
}

const char* const kConsoleLines[] = {"no vertices: ", "no edges: ", "no faces: ", "no voxels: ",
                                     "\nedge processing: ", "face processing: ",
                                     "voxel processing: "};

void expectConsoleLines(const std::string& console) {
  std::size_t at = 0;
  for (const char* line : kConsoleLines) {
    at = console.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << console;
  }
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 8);
  EXPECT_NE(console.find(" ms\n"), std::string::npos);
}

} // namespace

TEST(DualOctreeMesh, SphereDistanceGivesAClosedOutwardMeshOnTheSphere) {
  const struct {
    tVector centre;
    bool normals;
  } cases[] = {{tVector(0, 0, 0), true}, {tVector(5, -3, 2), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normals ? "normals" : "positions only, offset frame");
    const SphereField field(c.centre, 0.7f);
    qzDualOctree octree(6);
    octree.init(field, qzBBox::Make(c.centre - tVector(1, 1, 1), c.centre + tVector(1, 1, 1)), 4);
    const Meshed mesh = runMesh(octree, field, c.normals);
    expectConsoleLines(mesh.console);
    ASSERT_GT(mesh.indices.size(), 300u);
    EXPECT_EQ(mesh.normalChannels, c.normals ? 3 : 0);
    double worst = 0.0;
    for (const tVector& p : mesh.positions)
      worst = std::max(worst, std::fabs(double((p - c.centre).Length()) - 0.7));
    EXPECT_LT(worst, 1e-3);
    const double volume = checkClosedAndOriented(mesh, c.centre);
    EXPECT_NEAR(volume, 4.0 / 3.0 * M_PI * 0.343, 0.02);
    for (std::size_t i = 0; i < mesh.normals.size(); ++i)
      EXPECT_GT(mesh.normals[i].Dot(mesh.positions[i] - c.centre), 0.0f) << i;
  }
}

TEST(DualOctreeMesh, PlaneThroughTheCubeIsMeshedOnThePlaneOutToTheBlockSamples) {
  // The plane leaves the root cube, so segments to the samples of the
  // cells around the root carry crossings; those without a batched
  // crossing are searched after the walk, from the block samples.
  const tVector normal = tVector(1, 2, 3) / std::sqrt(14.0f);
  const LinearField field(normal, -0.1f);
  // A plane fits every cell exactly: only precision 0 splits them.
  qzDualOctree octree(3);
  octree.setPrecision(0.0f);
  octree.init(field, qzBBox::Make(tVector(-1, -1, -1), tVector(1, 1, 1)), 4);
  const Meshed mesh = runMesh(octree, field, false);
  ASSERT_GT(mesh.indices.size(), 30u);
  double worst = 0.0, reach = 0.0;
  for (const tVector& p : mesh.positions) {
    worst = std::max(worst, std::fabs(double(normal.Dot(p)) - 0.1));
    reach =
        std::max(reach, double(std::max({std::fabs(p.X()), std::fabs(p.Y()), std::fabs(p.Z())})));
  }
  EXPECT_LT(worst, 1e-5);
  EXPECT_GT(reach, 1.0);
}

TEST(DualOctreeMesh, NothingToMeshGivesAnEmptyGeometry) {
  const SphereField field(tVector(0, 0, 0), 0.7f);
  const qzDualOctree fresh;
  const Meshed none = runMesh(fresh, field, true);
  EXPECT_TRUE(none.positions.empty());
  EXPECT_TRUE(none.indices.empty());
  EXPECT_EQ(none.console, "");

  // A field positive everywhere leaves the root a single leaf: the walk is
  // skipped, the lines still printed.
  const LinearField outside(tVector(0, 0, 1), 10.0f, false);
  qzDualOctree octree(4);
  octree.init(outside, qzBBox::Make(tVector(-1, -1, -1), tVector(1, 1, 1)), 4);
  const Meshed empty = runMesh(octree, outside, false);
  expectConsoleLines(empty.console);
  EXPECT_TRUE(empty.positions.empty());
  EXPECT_TRUE(empty.indices.empty());
}

namespace {


/// Leaves around one minimal edge, each with its own record unless shared.
struct EdgeFixture {
  explicit EdgeFixture(const tField& field) : f(field), functor(f.context, field) {}

  tMetaNodeWithNgbs cell(unsigned x, unsigned y, unsigned z, unsigned level, float value) {
    nodes.emplace_back(new qzDualOctreeNode);
    nodes.back()->setLeafCentroid(tVector(0, 0, 0), value);
    tMetaNodeWithNgbs m;
    m.key.x = std::uint16_t(x);
    m.key.y = std::uint16_t(y);
    m.key.z = std::uint16_t(z);
    m.key.level = std::uint16_t(level);
    m.node = nodes.back().get();
    return m;
  }
  /// Meshes the edge with only its centre sample negative, so that every
  /// tetrahedron gives one triangle; returns (tetrahedra, segment keys).
  std::pair<unsigned, unsigned> mesh(unsigned axis, const tMetaNodeWithNgbs (&q)[4]) {
    const tMetaNodeWithNgbs::tCompactMetaNode c[4] = {
        {q[0].key, q[0].node}, {q[1].key, q[1].node}, {q[2].key, q[2].node}, {q[3].key, q[3].node}};
    tMinimalEdge edge;
    EXPECT_TRUE(edge.find(axis, {&c[0], &c[1], &c[2], &c[3]}));
    f.table.set(edge.middle, tSample{0, 0, 0, -1.0f});
    const unsigned keys = functor.meshEdge(axis, q[0], q[1], q[2], q[3]);
    return {unsigned(f.context.triangleList.size() / 3), keys};
  }
  ~EdgeFixture() {
    for (const auto& entry : f.context.edgeTable) delete entry.value.second;
  }

  ContextFixture f;
  tOctreeMesherProcessingFunctor functor;
  std::vector<std::unique_ptr<qzDualOctreeNode>> nodes;
};

} // namespace

TEST(MeshingEdges, TetrahedraAndSegmentKeysFollowTheLeavesAroundTheEdge) {
  const LinearField positive(tVector(0, 0, 1), 10.0f);
  {
    SCOPED_TRACE("four equal leaves");
    EdgeFixture e(positive);
    const tMetaNodeWithNgbs q[4] = {e.cell(0, 0, 0, 1, 1), e.cell(0, 1, 0, 1, 1),
                                    e.cell(0, 0, 1, 1, 1), e.cell(0, 1, 1, 1, 1)};
    EXPECT_EQ(e.mesh(0, q), std::make_pair(16u, 34u));
  }
  {
    SCOPED_TRACE("one large leaf below, two smaller above");
    EdgeFixture e(positive);
    const tMetaNodeWithNgbs large = e.cell(0, 0, 0, 1, 1);
    const tMetaNodeWithNgbs q[4] = {large, large, e.cell(0, 0, 2, 2, 1), e.cell(0, 1, 2, 2, 1)};
    EXPECT_EQ(e.mesh(0, q), std::make_pair(12u, 26u));
  }
  {
    SCOPED_TRACE("root edge: three block cells and one inner leaf");
    EdgeFixture e(positive);
    const tMetaNodeWithNgbs q[4] = {e.cell(1, 0, 0, 0, 1), e.cell(1, 1, 0, 0, 1),
                                    e.cell(1, 0, 1, 0, 1), e.cell(0, 0, 0, 1, 1)};
    EXPECT_EQ(e.mesh(0, q), std::make_pair(8u, 15u));
  }
  for (unsigned axis = 1; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    EdgeFixture e(positive);
    const unsigned a1 = firstOtherAxis(axis), a2 = secondOtherAxis(axis);
    tMetaNodeWithNgbs q[4];
    for (unsigned j = 0; j < 4; ++j) {
      unsigned k[3] = {0, 0, 0};
      k[a1] = j & 1u;
      k[a2] = (j >> 1) & 1u;
      q[j] = e.cell(k[0], k[1], k[2], 1, 1);
    }
    EXPECT_EQ(e.mesh(axis, q), std::make_pair(16u, 34u));
  }
}

TEST(MeshingFaceVertices, OneVertexPerRunInMeetingOrderInTheFacePlane) {
  const PointwiseField field(slab);
  ContextFixture f(field);
  tOctreeMesherProcessingFunctor functor(f.context, field);
  const qzBBox face = qzBBox::Make(tVector(-1, -1, 0), tVector(1, 1, 0));
  const tSample centre{0, 0, 0, 0.5f};
  const float ring2d[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
  tSample samples[8];
  std::vector<const tSample*> ring;
  for (unsigned i = 0; i < 8; ++i) {
    tVector gradient;
    const tVector p(ring2d[i][0], ring2d[i][1], 0);
    samples[i] = tSample{p.X(), p.Y(), 0, field.samplePotentialAndGradient(p, gradient)};
    ring.push_back(&samples[i]);
  }
  placeFaceVertices(functor, ring, centre, face);
  // Runs 2-4 (x = 1) and 6-0 (x = -1), met in that order from index 1.
  ASSERT_EQ(f.context.sharedVertexList.size(), 2u);
  const tVector first = f.context.sharedVertexList[0], second = f.context.sharedVertexList[1];
  EXPECT_NEAR(first.X(), 0.5f, 1e-5f);
  EXPECT_NEAR(second.X(), -0.5f, 1e-5f);
  EXPECT_EQ(first.Z(), 0.0f);
  EXPECT_EQ(second.Z(), 0.0f);

  // Rings of one sign, the centre's or the other, get nothing.
  for (const float value : {1.0f, -1.0f}) {
    tSample same[8];
    std::vector<const tSample*> flat;
    for (unsigned i = 0; i < 8; ++i) {
      same[i] = samples[i];
      same[i].value = value;
      flat.push_back(&same[i]);
    }
    placeFaceVertices(functor, flat, centre, face);
  }
  EXPECT_EQ(f.context.sharedVertexList.size(), 2u);
}

TEST(MeshingFaceVertices, CrossingsWithoutAFinitePotentialAddNoPlane) {
  const PointwiseField field(slab);
  ContextFixture f(field);
  tOctreeMesherProcessingFunctor functor(f.context, field);
  // The run of the three samples at x = 1 (value -0.5) around a positive
  // centre; the spokes of two of them carry crossings at x = 0.5, one of
  // them from a field without a finite value there.
  const tSample centre{0, 0, 0, 0.5f};
  tSample ring[4] = {{0, -1, 0, 0.5f}, {1, -1, 0, -0.5f}, {1, 0, 0, -0.5f}, {1, 1, 0, -0.5f}};
  const std::vector<const tSample*> pointers = {&ring[0], &ring[1], &ring[2], &ring[3]};
  tEdgeMetaData finite{tVector(0.5f, -0.5f, 0), tVector(-1, 0, 0), 0.0f, nullptr};
  tEdgeMetaData infinite{tVector(0.5f, 0, 0), tVector(-1, 0, 0), INFINITY, nullptr};
  f.context.edgeTable.set(makeEdgeKey(&ring[1], &centre), {0, &finite});
  f.context.edgeTable.set(makeEdgeKey(&ring[2], &centre), {1, &infinite});
  placeFaceVertices(functor, pointers, centre, qzBBox::Make(tVector(-1, -1, 0), tVector(1, 1, 0)));
  ASSERT_EQ(f.context.sharedVertexList.size(), 1u);
  const tVector& vertex = f.context.sharedVertexList[0];
  EXPECT_NEAR(vertex.X(), 0.5f, 1e-5f);
  EXPECT_TRUE(std::isfinite(vertex.Y()));
  EXPECT_EQ(finite.sharedVertex, &vertex);
  EXPECT_EQ(infinite.sharedVertex, &vertex);
}

namespace {

/// A root split once into eight leaves, each sampled at its centre, with
/// a context and a functor over the field; the cell is child 0, [-1, 0]^3.
struct SplitRootFixture {
  explicit SplitRootFixture(PointwiseField::tFunction value)
      : field(value), f(field), functor(f.context, field) {
    root.setChildNodes(new qzDualOctreeNode[8]);
    for (unsigned i = 0; i < 8; ++i) {
      tVector gradient;
      const tVector centre(i & 1u ? 0.5f : -0.5f, i & 2u ? 0.5f : -0.5f, i & 4u ? 0.5f : -0.5f);
      root.getChildNode(i).setLeafCentroid(centre, value(centre, gradient));
    }
  }
  ~SplitRootFixture() { deleteSubtree(root); }
  tMetaNodeWithNgbs cell() { return tMetaNodeWithNgbs::root(root).getChild(0); }

  PointwiseField field;
  ContextFixture f;
  tOctreeMesherProcessingFunctor functor;
  qzDualOctreeNode root;
};

} // namespace

TEST(MeshingSharedVertices, KeysMissingFromTheVertexTableAreSkipped) {
  SplitRootFixture s(twoBalls);
  // Nothing entered the grid samples: the kernels find none of their keys.
  EXPECT_DEBUG_DEATH(makeFaceVertices(s.functor, s.cell(), 1), "");
  EXPECT_DEBUG_DEATH(makeCellVertices(s.functor, s.cell()), "");
  EXPECT_TRUE(s.f.context.sharedVertexList.empty());
}

TEST(MeshingCellVertices, UnlinkedOppositeSamplesGiveOneVertexEach) {
  SplitRootFixture s(twoBalls);
  ContextFixture& f = s.f;
  // Every grid point of the next level down, as the edge processing
  // would have entered them.
  for (std::uint32_t x = 0; x <= 4; ++x)
    for (std::uint32_t y = 0; y <= 4; ++y)
      for (std::uint32_t z = 0; z <= 4; ++z)
        getVertexSample(f.context, tMetaNodeCommon::tVertexKey::make(
                                       tMetaNodeCommon::positionCode(x, 2),
                                       tMetaNodeCommon::positionCode(y, 2),
                                       tMetaNodeCommon::positionCode(z, 2)));
  makeCellVertices(s.functor, s.cell());
  ASSERT_EQ(f.context.sharedVertexList.size(), 2u);
  // Without Hermite data the solve stays at the cell centre, so each vertex
  // is the crossing on the line from the centre to its corner.
  const float t = 0.3f / std::sqrt(3.0f);
  const tVector expected[2] = {tVector(-1 + t, -1 + t, -1 + t), tVector(-t, -t, -t)};
  for (const tVector& e : expected) {
    bool met = false;
    for (const tVector& v : f.context.sharedVertexList) met = met || (v - e).Length() < 1e-5f;
    EXPECT_TRUE(met) << e.X();
  }
}

TEST(MeshingFinalisation, ClaimedVerticesMergeAndCollapsedTrianglesGoTheirVerticesStay) {
  const LinearField field(tVector(1, 0, 0), -0.25f);
  ContextFixture f(field);
  tSample s[8] = {{-1, 0, 0, -1.25f}, {1, 0, 0, 0.75f}, {-1, 1, 0, -1.25f}, {1, 1, 0, 0.75f},
                  {-1, 2, 0, -1.25f}, {1, 2, 0, 0.75f}, {-1, 3, 0, -1.25f}, {1, 3, 0, 0.75f}};
  f.context.sharedVertexList.push_back(tVector(0.5f, 0.5f, 0.5f));
  f.context.sharedVertexList.push_back(tVector(0.9f, 0.9f, 0.9f)); // never claimed
  const tVector* shared = &f.context.sharedVertexList[0];
  const auto enter = [&](unsigned pair, tEdgeMetaData* record) {
    f.context.edgeTable.set(makeEdgeKey(&s[2 * pair], &s[2 * pair + 1]),
                            {f.context.edgeTable.getNoElements(), record});
  };
  enter(0, new tEdgeMetaData{tVector(0, 0, 0), tVector(1, 0, 0), 0.0f, shared});
  enter(1, new tEdgeMetaData{tVector(0, 1, 0), tVector(1, 0, 0), 0.0f, shared});
  enter(2, new tEdgeMetaData{tVector(0.25f, 2, 0), tVector(1, 0, 0), 0.0f, nullptr});
  enter(3, nullptr); // searched now: x = 0.25
  // Edge vertices 0 and 1 merge into the shared one (index 4 before
  // renumbering): the first triangle collapses, the second keeps its order.
  f.context.triangleList = {0, 1, 2, 2, 0, 3};
  resolveEdgeVertices(f.context, field, nullptr);
  ASSERT_EQ(f.context.vertexList.size(), 3u);
  EXPECT_EQ(f.context.vertexList[0], tVector(0.25f, 2, 0));
  EXPECT_NEAR(f.context.vertexList[1].X(), 0.25f, 1e-6f);
  EXPECT_EQ(f.context.vertexList[1].Y(), 3.0f);
  EXPECT_EQ(f.context.vertexList[2], *shared);
  EXPECT_EQ(f.context.triangleList, (std::vector<unsigned>{0, 2, 1}));
}
