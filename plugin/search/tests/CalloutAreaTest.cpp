#include <LumerisPlugin/CalloutArea.h>

#include <gtest/gtest.h>

namespace {

using kv::client::CalloutArea;

TEST(CalloutArea, TheBorderBandKeepsCallOutsOffTheEdges) {
  CalloutArea area;
  area.rebuild(800, 600, {});
  struct Case {
    QPointF point;
    bool inside;
    QPointF nearest;
  };
  const Case cases[] = {
      {{400, 300}, false, {}},
      {{5, 300}, true, {16, 300}},     // left band, moved to its inner edge
      {{795, 10}, true, {784, 16}},    // top-right corner
      {{400, 590}, true, {400, 584}},  // bottom band
      {{-100, 300}, false, {16, 300}}, // off the view (beyond the band)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(area.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
    if (c.inside || c.point.x() < 0) {
      const QPointF moved = area.nearestEdgePoint(c.point);
      EXPECT_NEAR(moved.x(), c.nearest.x(), 1e-3) << c.point.x() << "," << c.point.y();
      EXPECT_NEAR(moved.y(), c.nearest.y(), 1e-3) << c.point.x() << "," << c.point.y();
    }
  }
  // Every edge lies inside the view.
  for (const CalloutArea::Segment& s : area.getSegments()) {
    for (float t : {0.0f, 1.0f}) {
      EXPECT_GE(s.x0 + s.dx * t, -1e-3f);
      EXPECT_LE(s.x0 + s.dx * t, 800 + 1e-3f);
      EXPECT_GE(s.y0 + s.dy * t, -1e-3f);
      EXPECT_LE(s.y0 + s.dy * t, 600 + 1e-3f);
    }
    EXPECT_NEAR(s.squaredLength, s.dx * s.dx + s.dy * s.dy, 1e-2f);
  }
}

TEST(CalloutArea, FloatingWidgetsAddTheirSurroundings) {
  CalloutArea area;
  // A list at the right border (joins the band) and a panel in the middle;
  // a hidden widget's (0, 0, -1, -1) adds nothing.
  area.rebuild(800, 600,
               {QRectF(QPointF(600, 100), QPointF(790, 300)),
                QRectF(QPointF(300, 400), QPointF(400, 450)),
                QRectF(QPointF(0, 0), QPointF(-1, -1))});
  EXPECT_TRUE(area.contains({590, 200})); // 16 round the list
  EXPECT_TRUE(area.contains({290, 440})); // 16 round the panel
  EXPECT_FALSE(area.contains({270, 440}));
  EXPECT_FALSE(area.contains({100, 100}));
  const QPointF moved = area.nearestEdgePoint({350, 425});
  EXPECT_NEAR(moved.y(), 384, 1e-3) << "to the panel's nearest edge";

  CalloutArea hidden;
  hidden.rebuild(800, 600, {QRectF(QPointF(0, 0), QPointF(-1, -1))});
  CalloutArea none;
  none.rebuild(800, 600, {});
  EXPECT_EQ(hidden.getPolygon(), none.getPolygon());
  EXPECT_EQ(hidden.getSegments().size(), none.getSegments().size());
}

TEST(CalloutArea, NoEdgesLeaveThePointWhereItIs) {
  const CalloutArea empty;
  EXPECT_EQ(empty.nearestEdgePoint({12.5, -3}), QPointF(12.5, -3));
  EXPECT_FALSE(empty.contains({0, 0}));
}

} // namespace
