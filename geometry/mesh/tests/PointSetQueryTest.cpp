/*
 * Checks how point sets are normalised, given radii and searched, first through the separate steps
 * of qzPointSetProcessing and then through qzPointSetQuery, which works on a vertex buffer. The
 * query tests turn a Cloud into a buffer with makeVertices, wrap it in a query and call
 * computePointRadii before they expect real answers. That call may move, reorder or replace the
 * vertices, so expected results are read from the buffer afterwards or matched by position, not by
 * the index a point had in the cloud.
 */
#include "PointCloudTestSupport.h"

#include <qzMeshLib/qzPointSetQuery.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <tuple>

namespace {

using tVector = Wm4::Vector3<float>;

// The buffer comes back bare, and the caller must put it in a qzPointer, whose reference the tests
// count. A size channel is only laid out here: its values stay unset until computePointRadii
// writes them.
qz::qzVertexBuffer* makeVertices(const meshtest::Cloud& cloud, bool normals, bool sizes, bool colours) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  if (normals) layout.SetNormalChannels(3);
  if (sizes) layout.SetPSizeChannels(1);
  if (colours) layout.SetColorChannels(0, 3);
  auto* vertices = new qz::qzVertexBuffer(layout, int(cloud.count()));
  for (unsigned i = 0; i < cloud.count(); ++i) {
    vertices->Position3(int(i)) = cloud.position(i);
    // The normal is a function of the position, so it can be followed.
    if (normals) vertices->Normal3(int(i)) = tVector(cloud.position(i)[1], float(i), 0.0f);
    // Grey rather than black, so a colour that was carried into a replaced buffer can be told from
    // one left at zero.
    if (colours) vertices->Color3(0, int(i)) = Wm4::ColorRGB(0.5f, 0.5f, 0.5f);
  }
  return vertices;
}

// A cloud whose largest extent is exactly [-1, 1] around the origin: the
// normalisation leaves it as it is.
meshtest::Cloud normalisedCloud(unsigned n, std::mt19937& random) {
  // The random part stops at 0.9, so the four points added below alone fix the bounding box: x
  // spans exactly [-1, 1], y and z only [-0.95, 0.95]. The centre is then 0 and the scale 1.
  meshtest::Cloud cloud = meshtest::randomCloud(n, random, -0.9f, 0.9f);
  cloud.add({-1.0f, 0.0f, 0.0f});
  cloud.add({1.0f, 0.0f, 0.0f});
  cloud.add({0.0f, -0.95f, -0.95f});
  cloud.add({0.0f, 0.95f, 0.95f});
  return cloud;
}

TEST(CenterAndScaleTest, MovesTheLargestExtentOntoMinusOneToOne) {
  struct Case {
    std::vector<tVector> points;
    tVector centre;
    float scale;
    std::vector<tVector> moved;
  } cases[] = {
      {{{0, 0, 0}, {10, 2, 4}, {5, 1, 0}}, {5, 1, 2}, 5.0f, {{-1, -0.2f, -0.4f}, {1, 0.2f, 0.4f}, {0, 0, -0.4f}}},
      // One point, and coincident points: moved to the origin, scale 0.
      {{{3, -4, 8}}, {3, -4, 8}, 0.0f, {{0, 0, 0}}},
      {{{1, 1, 1}, {1, 1, 1}}, {1, 1, 1}, 0.0f, {{0, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    meshtest::Cloud cloud;
    // The fourth float holds the record's index, which shows that the scaling touches only the
    // three coordinates of a record.
    cloud.stride = 4;
    for (const tVector& p : c.points) cloud.add(p);
    float centre[3], scale = -1.0f;
    qzPointSetProcessing::CenterAndScale(cloud.data.data(), cloud.count(), cloud.stride, centre, &scale);
    EXPECT_EQ(tVector(centre[0], centre[1], centre[2]), c.centre);
    EXPECT_EQ(scale, c.scale);
    // In the first case the box runs from (0, 0, 0) to (10, 2, 4), so the centre is (5, 1, 2) and
    // half the largest side is 5. The point (0, 0, 0) becomes (-5, -1, -2) / 5 = (-1, -0.2, -0.4).
    for (unsigned i = 0; i < cloud.count(); ++i) {
      for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(cloud.record(i)[a], c.moved[i][a]) << i << " " << a;
      EXPECT_EQ(cloud.record(i)[3], float(i));
    }
  }
}

TEST(PointRadiiTest, FromTheNeighbourDistances) {
  // Points 0 and 1 at distance 2 of each other; point 2 has no neighbour;
  // point 3 has one at distance 0.
  const float points[] = {0, 0, 0, 2, 0, 0, 9, 9, 9, 2, 0, 0};
  qzPointSetProcessing::KNN knn;
  knn.mNeighbours.reset(new unsigned[3]{1, 0, 1});
  // Each pair is a neighbour count and an offset into mNeighbours. Point 3 has the pair (1, 2), so
  // its one neighbour is entry 2, point 1, which lies at the same place.
  knn.mRanges.reset(new unsigned[8]{1, 0, 1, 1, 0, 2, 1, 2});
  knn.mNoNeighbours = 3;
  float radii[8];
  std::fill(radii, radii + 8, -1.0f);
  // The radii are written with stride 2, so point i owns radii[2 * i]. The slots between must keep
  // their -1.
  qzPointSetProcessing::ComputePointsRadii(4, points, 3, radii, 2, knn, 4.0f);
  // sqrt(pi) * 4 * (1 / (1 / 1^3))^(1/3)
  EXPECT_FLOAT_EQ(radii[0], 4.0f * std::sqrt(3.14159265f));
  EXPECT_FLOAT_EQ(radii[2], radii[0]);
  EXPECT_EQ(radii[4], 0.0f);
  EXPECT_EQ(radii[6], 0.0f);
  EXPECT_EQ(radii[1], -1.0f);
}

// A buffer without point sizes is replaced: positions and normals follow
// each other into the new one, colours are left behind (zero).
TEST(PointSetQueryTest, AddsThePointSizeChannel) {
  std::mt19937 random(9);
  const meshtest::Cloud cloud = normalisedCloud(800, random);
  qz::qzPointer<qz::qzVertexBuffer> original(makeVertices(cloud, true, false, true));
  std::map<std::tuple<float, float, float>, tVector> normalOf;
  // The hierarchy clears bit 0 of every x.
  for (int i = 0; i < original->GetVertexQuantity(); ++i) {
    const tVector p = original->Position3(i);
    const float px = p[0];
    std::uint32_t x;
    std::memcpy(&x, &px, 4);
    x &= ~1u;
    float cleared;
    std::memcpy(&cleared, &x, 4);
    // The key is the position as the query will store it, since the sort changes the index of a
    // vertex. Without clearing the bit, points with an odd x pattern would not be found again.
    normalOf[{cleared, p[1], p[2]}] = original->Normal3(i);
  }
  qzPointSetQuery query(original.get());
  EXPECT_EQ(original->GetReferences(), 2);
  query.computePointRadii();
  const qz::qzVertexBuffer* sized = query.getVertices();
  ASSERT_NE(sized, original.get());
  // The query has let go of the old buffer and holds the new one, leaving only the test's own
  // reference.
  EXPECT_EQ(original->GetReferences(), 1);
  EXPECT_TRUE(sized->GetAttributes().HasPSize());
  EXPECT_TRUE(sized->GetAttributes().HasNormal());
  ASSERT_EQ(sized->GetVertexQuantity(), int(cloud.count()));
  std::map<std::tuple<float, float, float>, tVector> seen;
  for (int i = 0; i < sized->GetVertexQuantity(); ++i) {
    const tVector p = sized->Position3(i);
    const auto key = std::make_tuple(p[0], p[1], p[2]);
    ASSERT_EQ(normalOf.count(key), 1u) << i;
    EXPECT_EQ(sized->Normal3(i), normalOf[key]);
    EXPECT_EQ(sized->Color3(0, i), Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    seen[key] = p;
    EXPECT_GT(sized->PSize1(i), 0.0f);
  }
  // Together with the vertex count, this shows that no position was lost while another was stored
  // twice.
  EXPECT_EQ(seen.size(), normalOf.size());

  // A second call recomputes radii and boxes on the same positions.
  std::vector<float> before(sized->getDataByte() == nullptr ? 0 : sized->GetChannelQuantityByte() / 4);
  std::memcpy(before.data(), sized->getDataByte(), before.size() * 4);
  // The buffer has a size channel by now, so it is kept, and the pointer in sized stays good for
  // the comparison.
  query.computePointRadii();
  EXPECT_EQ(query.getVertices(), sized);
  EXPECT_EQ(std::memcmp(before.data(), sized->getDataByte(), before.size() * 4), 0);
}

TEST(PointSetQueryTest, NearestAndInSphereAgreeWithEveryPoint) {
  std::mt19937 random(12);
  qz::qzPointer<qz::qzVertexBuffer> vertices(makeVertices(normalisedCloud(1500, random), true, true, false));
  qzPointSetQuery query(vertices.get());
  query.computePointRadii();
  const qz::qzVertexBuffer& v = *query.getVertices();
  std::uniform_real_distribution<float> coordinate(-1.2f, 1.2f), radius(0.0f, 0.5f);
  for (int run = 0; run < 200; ++run) {
    const tVector x(coordinate(random), coordinate(random), coordinate(random));
    std::vector<std::pair<float, unsigned>> byDistance;
    for (int i = 0; i < v.GetVertexQuantity(); ++i) byDistance.emplace_back((v.Position3(i) - x).SquaredLength(), i);
    std::sort(byDistance.begin(), byDistance.end());
    // 0xFFFFFFFF is no vertex's index, so nothing is excluded.
    const unsigned nearest = query.getNearestVertex(x, 0xFFFFFFFFu);
    ASSERT_EQ(nearest, byDistance[0].second);
    // Excluding the nearest yields the second.
    EXPECT_EQ(query.getNearestVertex(x, nearest), byDistance[1].second);
    const float r = radius(random);
    // Compares squared distances with a strict less-than, the same rule the query must follow at
    // the boundary.
    const auto inside = std::count_if(byDistance.begin(), byDistance.end(),
                                      [r](const std::pair<float, unsigned>& d) { return d.first < r * r; });
    EXPECT_EQ(query.getNoPointsInSphere(x, r), unsigned(inside));
  }
}

TEST(PointSetQueryTest, VertexOnTheSphereIsOutside) {
  meshtest::Cloud line;
  for (float x : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) line.add({x, 0.0f, 0.0f});
  qz::qzPointer<qz::qzVertexBuffer> vertices(makeVertices(line, false, true, false));
  qzPointSetQuery query(vertices.get());
  query.computePointRadii();
  // The points at -0.5 and 0.5 have squared distance 0.25, which is not less than 0.5 * 0.5, so
  // only the origin counts. With radius 0 even the origin drops out, as 0 < 0 is false.
  EXPECT_EQ(query.getNoPointsInSphere(tVector(0, 0, 0), 0.5f), 1u);
  EXPECT_EQ(query.getNoPointsInSphere(tVector(0, 0, 0), 0.5001f), 3u);
  EXPECT_EQ(query.getNoPointsInSphere(tVector(0, 0, 0), 0.0f), 0u);
}

TEST(PointSetQueryTest, UncomputedOrTinySetsAnswerNothing) {
  std::mt19937 random(1);
  qz::qzPointer<qz::qzVertexBuffer> vertices(makeVertices(normalisedCloud(50, random), false, true, false));
  const qzPointSetQuery fresh(vertices.get());
  // Before computePointRadii the answer is index 0, which a caller cannot tell from a real hit on
  // vertex 0.
  EXPECT_EQ(fresh.getNearestVertex(tVector(0, 0, 0), 0xFFFFFFFFu), 0u);
  EXPECT_EQ(fresh.getNoPointsInSphere(tVector(0, 0, 0), 10.0f), 0u);
  EXPECT_EQ(fresh.getDensityToRadiusRatio(), 4.0f);

  for (unsigned count : {0u, 1u, 2u}) {
    SCOPED_TRACE(count);
    meshtest::Cloud few;
    for (unsigned i = 0; i < count; ++i) few.add({3.0f, 3.0f, 3.0f});
    qz::qzPointer<qz::qzVertexBuffer> buffer(makeVertices(few, true, false, false));
    qzPointSetQuery query(buffer.get());
    query.computePointRadii();
    // The points coincide, so normalising puts them all at the origin with scale 0. They still
    // count as points in the sphere although their radii are 0.
    EXPECT_EQ(query.getNoPointsInSphere(tVector(0, 0, 0), 1.0f), count);
    for (unsigned i = 0; i < count; ++i) {
      EXPECT_EQ(query.getVertices()->Position3(int(i)), tVector(0, 0, 0));
      EXPECT_EQ(query.getVertices()->PSize1(int(i)), 0.0f);
    }
  }
}

// Layouts that hold no whole position: no point, no crash.
TEST(PointSetQueryTest, BuffersWithoutWholePositionsHoldNoPoint) {
  struct Case {
    int positions, normals;
  } cases[] = {{2, 1}, {0, 3}, {3, 1}};
  // The first two layouts also have three floats per vertex, so the record size alone does not
  // show that a position is missing.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.positions << " position and " << c.normals << " normal channels");
    qz::qzAttributes layout;
    layout.SetPositionChannels(c.positions);
    layout.SetNormalChannels(c.normals);
    qz::qzPointer<qz::qzVertexBuffer> vertices(new qz::qzVertexBuffer(layout, 40));
    qzPointSetQuery query(vertices.get());
    query.computePointRadii();
    // Normalised points lie within sqrt(3), about 1.73, of the origin, so radius 10 takes in every
    // point the query holds.
    EXPECT_EQ(query.getNoPointsInSphere(tVector(0, 0, 0), 10.0f), c.positions == 3 ? 40u : 0u);
  }
}

// Copies share the buffer by reference and the hierarchy and table with it;
// a hierarchy and table handed in are used as they are.
TEST(PointSetQueryTest, CopiesShareTheBufferAndTheStructures) {
  std::mt19937 random(14);
  qz::qzPointer<qz::qzVertexBuffer> vertices(makeVertices(normalisedCloud(300, random), false, true, false));
  auto* query = new qzPointSetQuery(vertices.get());
  query->computePointRadii();
  qzPointSetQuery copy(*query);
  // One reference each for the test, the query and its copy. This relies on the buffer having a
  // size channel, since otherwise the query would have moved to a new buffer.
  EXPECT_EQ(vertices->GetReferences(), 3);
  // Self-assignment must not release the buffer or add a reference.
  copy = copy;
  EXPECT_EQ(vertices->GetReferences(), 3);
  const tVector x(0.1f, 0.2f, 0.3f);
  const unsigned nearest = query->getNearestVertex(x, 0xFFFFFFFFu);
  // The copy has to answer after the query it was made from is gone, which is why that query lives
  // on the heap.
  delete query;
  EXPECT_EQ(vertices->GetReferences(), 2);
  EXPECT_EQ(copy.getNearestVertex(x, 0xFFFFFFFFu), nearest);

  float* points = &vertices->Position3(0)[0];
  const unsigned stride = unsigned(vertices->GetVertexSizeByte()) / 4;
  const unsigned count = unsigned(vertices->GetVertexQuantity());
  qzPointSetProcessing::qzMiniBVH bvh;
  // The build sorts the records in place, so it must come before ComputeKNN, whose table stores
  // indices into the sorted order.
  bvh.build(points, count, stride, 21, 16);
  qzPointSetProcessing::KNN knn;
  qzPointSetProcessing::ComputeKNN(points, count, stride, bvh, 16, knn, nullptr);
  qzPointSetQuery borrowing(vertices.get(), &bvh, &knn);
  borrowing.computePointRadii();
  // Looks at the caller's own hierarchy, where computePointRadii must have filled the node boxes.
  EXPECT_FALSE(bvh.getNodeBBox(0).isEmpty());
  EXPECT_EQ(borrowing.getNearestVertex(x, 0xFFFFFFFFu), nearest);
}

} // namespace
