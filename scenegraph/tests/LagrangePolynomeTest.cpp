#include <qzSceneGraph/qzLagrangePolynome.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qz::qzLagrangePolynome;
using P = Wm4::Vector2<double>;

TEST(LagrangePolynome, TwoPointsGiveTheSubdividedLineAndStepLookups) {
  qzLagrangePolynome curve;
  EXPECT_EQ(curve.getValue(0.5), 0.0); // nothing subdivided yet
  curve.addPoint(P(1, 1));
  EXPECT_EQ(curve.addPoint(P(0, 0)), 0);
  ASSERT_EQ(curve.getSubdividedPoints().size(), 1025u);
  for (const P& p : curve.getSubdividedPoints()) EXPECT_NEAR(p[0], p[1], 1e-12);
  EXPECT_DOUBLE_EQ(curve.getValue(0.5), 0.5);
  const struct {
    double x, y;
  } lookups[] = {{-3, 0}, {0, 0}, {1, 1}, {7, 1}, {NAN, 0}};
  for (const auto& l : lookups) EXPECT_DOUBLE_EQ(curve.getValue(l.x), l.y) << l.x;
}

TEST(LagrangePolynome, EditsKeepTheCurveThroughItsPointsAndRefuseCrossings) {
  qzLagrangePolynome curve;
  curve.initializePolynome({P(0, 0), P(1, 3), P(2, 1), P(4, 2)});
  EXPECT_EQ(curve.getSubdividedPoints().size(), 3u * 1024u + 1u);
  for (int i = 0; i < curve.getControlPointsNumber(); ++i)
    EXPECT_DOUBLE_EQ(curve.getValue(curve.getControlPoint(i)[0]), curve.getControlPoint(i)[1]);

  curve.movePoint(1, P(2.5, 9)); // would pass its right neighbour
  EXPECT_EQ(curve.getControlPoint(1), P(1, 3));
  curve.movePoint(1, P(1.5, 9));
  EXPECT_EQ(curve.getControlPoint(1), P(1.5, 9));
  EXPECT_DOUBLE_EQ(curve.getValue(1.5), 9);

  // Same x: both kept (in either order), the index of the exact match.
  const int added = curve.addPoint(P(2, 5));
  EXPECT_EQ(curve.getControlPoint(added), P(2, 5));
  EXPECT_EQ(curve.getControlPointsNumber(), 5);
  curve.removePoint(99); // beyond count - 2: the last one goes
  EXPECT_EQ(curve.getControlPointsNumber(), 4);
  EXPECT_EQ(curve.getControlPoint(3)[0], 2.0);
  EXPECT_EQ(curve.getControlPoint(4), P(-1, -1));

  qzLagrangePolynome two;
  two.initializePolynome({P(0, 0), P(1, 1)});
  two.removePoint(0); // two points: nothing removed
  EXPECT_EQ(two.getControlPointsNumber(), 2);
  two.clearPoints();
  EXPECT_EQ(two.getControlPointsNumber(), 0);
  EXPECT_DOUBLE_EQ(two.getValue(0.5), 0.5); // the old subdivision answers
  qzLagrangePolynome single;
  single.addPoint(P(3, 3));
  single.movePoint(0, P(-8, 1)); // alone, it may go anywhere
  EXPECT_EQ(single.getControlPoint(0), P(-8, 1));
}

} // namespace

namespace {

// Not-a-number coordinates may be added (addPoint then answers -1): the
// points with numbers must still come out in increasing x.
TEST(LagrangePolynome, PointsWithNotANumberXLeaveTheOthersInOrder) {
  const double nan = std::nan("");
  std::vector<Wm4::Vector2<double>> points;
  for (int i = 0; i < 40; ++i) points.emplace_back(i % 3 == 0 ? nan : double((i * 17) % 40), 1.0);
  // Taken unsorted; the next addPoint sorts the whole set.
  qz::qzLagrangePolynome curve;
  curve.initializePolynome(points);
  EXPECT_EQ(curve.addPoint(Wm4::Vector2<double>(nan, 2.0)), -1);
  ASSERT_EQ(curve.getControlPointsNumber(), 41);
  double previous = -1.0;
  int numbers = 0;
  for (int i = 0; i < 41; ++i) {
    const double x = curve.getControlPoint(i)[0];
    if (std::isnan(x)) continue;
    EXPECT_GT(x, previous) << i;
    previous = x;
    ++numbers;
  }
  EXPECT_EQ(numbers, 26);
}

} // namespace
