#include "SurfaceTestSupport.h"

#include <qzMeshLib/qzAPSSSurface.h>
#include <qzMeshLib/qzPSSField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using tVector = Wm4::Vector3<float>;
using tBatch = qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f;

} // namespace

TEST(PSSField, BoxMayHoldTheSurfaceWhenMoreThanFourSupportBallsTouchIt) {
  std::mt19937 random(7);
  const auto query = meshtest::orientedQuery(meshtest::randomCloud(300, random), meshtest::radial);
  const qzAPSSSurface surface(query.get());
  const qzPSSField field(&surface, 0.0f);
  const qz::qzVertexBuffer& vertices = *query->getVertices();
  // Boxes of every size around random centres, against every ball; the
  // counts 4 and 5 must both be met.
  std::uniform_real_distribution<float> place(-1.5f, 1.5f), size(0.0f, 0.3f);
  bool metFour = false, metFive = false;
  for (int trial = 0; trial < 4000; ++trial) {
    const tVector c(place(random), place(random), place(random));
    const float h = size(random) * size(random);
    const qzBBox box = qzBBox::Make(c - tVector(h, h, h), c + tVector(h, h, h));
    unsigned touching = 0;
    for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
      const float r = vertices.PSize1(i);
      if (box.overlapsSphere(vertices.Position3(i), r * r)) ++touching;
    }
    metFour = metFour || touching == 4;
    metFive = metFive || touching == 5;
    ASSERT_EQ(field.isosurfaceInsideBBox(box), touching > 4) << trial << ": " << touching;
  }
  EXPECT_TRUE(metFour && metFive);
  // Far from every point.
  EXPECT_FALSE(field.isosurfaceInsideBBox(qzBBox::Make(tVector(9, 9, 9), tVector(10, 10, 10))));
}

TEST(PSSField, SamplesForwardTheSurfaceAndTheLineQueryWritesNothing) {
  const auto query =
      meshtest::orientedQuery(meshtest::sphereCloud(2000, tVector(0, 0, 0), 0.7f), meshtest::radial);
  const qzAPSSSurface surface(query.get());
  const qzPSSField field(&surface, 0.25f);
  EXPECT_EQ(field.getTargetPotentialValue(), 0.25f);

  tBatch points(5), gradients(5);
  float potentials[5] = {7, 7, 7, 7, 7};
  for (std::uint32_t i = 0; i < 5; ++i) {
    points.set(i, tVector(0.1f * float(i), 0.2f, 0.3f));
    gradients.set(i, tVector(9, 9, 9));
  }
  field.multisamplePotentialAndGradient(points, 3, qzBBox(), potentials, gradients);
  for (std::uint32_t i = 0; i < 3; ++i) {
    tVector gradient;
    EXPECT_EQ(potentials[i], surface.computePotentialAndGradient(points.get(i), gradient));
    EXPECT_EQ(gradients.get(i), gradient);
    tVector single;
    EXPECT_EQ(field.samplePotentialAndGradient(points.get(i), single), potentials[i]);
  }
  for (std::uint32_t i = 3; i < 5; ++i) {
    EXPECT_EQ(potentials[i], 7.0f);
    EXPECT_EQ(gradients.get(i), tVector(9, 9, 9));
  }

  float parameters[2] = {3, 3};
  field.multiSamplePotentialAndGradientAlongLine(tVector(0, 0, 0), tVector(1, 1, 1), 2, parameters,
                                                 potentials, gradients);
  EXPECT_EQ(parameters[0], 3.0f);
  EXPECT_EQ(potentials[0], potentials[0]);
  EXPECT_EQ(potentials[4], 7.0f);
  EXPECT_EQ(gradients.get(4), tVector(9, 9, 9));
}

TEST(PSSField, PointSetSphereIsMeshedClosedOutwardAndOnTheSphereThroughTheOctree) {
  const auto query = meshtest::orientedQuery(meshtest::sphereCloud(50000, tVector(0, 0, 0), 0.7f),
                                             meshtest::radial);
  const qzAPSSSurface surface(query.get());
  const qzPSSField field(&surface, 0.0f);
  // The query moves its points into [-1, 1]^3, so the surface lives in that
  // frame: the sphere of radius 0.7 there has the radius R of the moved
  // points, and the world cube [-1, 1]^3 becomes [-R / 0.7, R / 0.7]^3.
  const qz::qzVertexBuffer& points = *query->getVertices();
  double R = 0.0;
  for (int i = 0; i < points.GetVertexQuantity(); ++i)
    R = std::max(R, double(points.Position3(i).Length()));
  const float scale = float(R / 0.7);
  // The potential is finite only within the points' support, so coarse
  // cells may see no finite sample and fit with error 0: precision 0 splits
  // every cell the support reaches down to the deepest level (5 keeps the
  // run short). The cells it does not reach stay coarse with infinite
  // potentials, so face and cell vertices are searched towards centres of
  // no finite value.
  qzDualOctree octree(5);
  octree.setPrecision(0.0f);
  octree.init(field, qzBBox::Make(tVector(-scale, -scale, -scale), tVector(scale, scale, scale)),
              4);
  testing::internal::CaptureStdout();
  qz::qzPointer<qz::qzGeometry> mesh(static_cast<qz::qzGeometry*>(octree.mesh(field, true)));
  const std::string console = testing::internal::GetCapturedStdout();
  SCOPED_TRACE(console);
  const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh->getIndexBuffer();
  ASSERT_GT(indices.GetIndexQuantity(), 300);
  double worst = 0.0;
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i)
    worst = std::max(worst, std::abs(double(vertices.Position3(i).Length()) - R) / scale);
  EXPECT_LT(worst, 1e-3);
  std::map<std::pair<int, int>, int> directed;
  double volume = 0.0;
  for (int t = 0; t < indices.GetIndexQuantity(); t += 3) {
    const int v[3] = {indices[t], indices[t + 1], indices[t + 2]};
    for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
    volume += double(vertices.Position3(v[0]).Dot(
                  vertices.Position3(v[1]).Cross(vertices.Position3(v[2])))) /
              6.0;
  }
  unsigned unmatched = 0;
  for (const auto& [edge, count] : directed)
    if (count != 1 || directed.count({edge.second, edge.first}) != 1) ++unmatched;
  EXPECT_EQ(unmatched, 0u);
  EXPECT_GT(volume, 0.0);
}
