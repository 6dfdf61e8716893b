#include <LiveGenGraphics/ofLowDefDrawRanges.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

/// A square of side `side` centred on (x, y, z) in the plane z, two
/// triangles, carrying instance id `id`.
struct Square {
  float x, y, z, side;
  float id;
};

/// The squares joined as the low-definition builder joins placed copies:
/// one vertex and one 32-bit index buffer, the instance id in the fog
/// channel (without it when `withIds` is false).
qz::qzPointer<qz::qzGeometry> model(const std::vector<Square>& squares, bool withIds = true) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  if (withIds) layout.SetFogChannels(1);
  auto* vertices = new qz::qzVertexBuffer(layout, int(4 * squares.size()));
  auto* indices = new qz::qzIndexBuffer(int(6 * squares.size()), qz::qzIndexBuffer::IBT_32);
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (std::size_t s = 0; s < squares.size(); ++s) {
    const Square& q = squares[s];
    for (int k = 0; k < 4; ++k) {
      const int v = int(4 * s) + k;
      vertices->Position3(v) = {q.x + q.side * corners[k][0], q.y + q.side * corners[k][1], q.z};
      vertices->Normal3(v) = {0.f, 0.f, 1.f};
      if (withIds)
        std::memcpy(vertices->getDataByte() + v * vertices->GetVertexSizeByte() + layout.GetFogOffsetByte(), &q.id,
                    4);
    }
    for (int k = 0; k < 6; ++k) indices->getData()[6 * s + k] = std::int32_t(4 * s) + order[k];
  }
  return new qz::qzGeometry(vertices, indices);
}

/// Eye at (0, 0, 10) looking down -z. Perspective: 90 degrees, so that at
/// the plane z = 0 the view spans x and y in [-10, 10]; orthographic: the
/// same span. On a 100 x 100 viewport, 5 pixels a unit at z = 0.
Wm4::Matrix4<float> viewProjection(bool perspective) {
  qz::qzCamera camera;
  camera.SetFrame({0.f, 0.f, 10.f}, {0.f, 0.f, -1.f}, {0.f, 1.f, 0.f}, {1.f, 0.f, 0.f});
  camera.setPerspective(perspective);
  if (perspective)
    camera.SetFrustum(90.f, 1.f, 1.f, 100.f);
  else
    camera.SetFrustum(-10.f, 10.f, -10.f, 10.f, 1.f, 100.f);
  camera.updateMatrices();
  return camera.getView() * camera.getProjection();
}

/// (first index, index count) of each selected range.
std::vector<std::pair<std::uintptr_t, std::int32_t>> ranges(const of::ofLowDefDrawRanges& drawRanges) {
  std::vector<std::pair<std::uintptr_t, std::int32_t>> out;
  for (std::size_t r = 0; r < drawRanges.counts().size(); ++r)
    out.emplace_back(reinterpret_cast<std::uintptr_t>(drawRanges.offsets()[r]) / 4, drawRanges.counts()[r]);
  return out;
}

TEST(LowDefDrawRanges, TheViewKeepsTheCopiesInsideItsSidesThatMayCoverAPixelCentre) {
  const auto geometry = model({
      {0.f, 0.f, 0.f, 2.f, 1.f},      // 0: in the middle, 10 pixels
      {3.f, 0.f, 0.f, 2.f, 2.f},      // 1: beside it
      {1.f, 1.f, 0.f, 0.1f, 3.f},     // 2: 0.7 pixels across, between centres: dropped
      {30.f, 0.f, 0.f, 2.f, 4.f},     // 3: past the right side: dropped
      {-5.f, -5.f, 0.f, 0.4f, 5.f},   // 4: 2.8 pixels across
      {-10.5f, 0.f, 0.f, 2.f, 6.f},   // 5: across the left side
      {0.f, 0.f, 20.f, 2.f, 7.f},     // 6: behind the eye: dropped
      {0.f, 13.f, 0.f, 2.f, 8.f},     // 7: past the top: dropped
      {0.f, 0.f, 10.f, 40.f, 9.f},    // 8: through the eye's plane
      {0.1f, 0.1f, 0.f, 0.02f, 10.f}, // 9: a seventh of a pixel on a pixel centre
      {0.f, -0.04f, 0.f, 0.02f, 11.f}, // 10: as small, between centres: dropped
  });
  of::ofLowDefDrawRanges drawRanges;
  drawRanges.build(*geometry);
  EXPECT_EQ(drawRanges.copyCount(), 11u);
  EXPECT_TRUE(drawRanges.isBuiltFor(*geometry));

  struct Case {
    bool perspective;
    std::vector<std::pair<std::uintptr_t, std::int32_t>> expected;
  } cases[] = {
      {true, {{0, 12}, {24, 12}, {48, 12}}},
      // Without perspective, the square behind the eye is inside the
      // view's sides and 14 pixels across (the near plane clips it).
      {false, {{0, 12}, {24, 18}, {48, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perspective ? "perspective" : "orthographic");
    drawRanges.select(viewProjection(c.perspective), 100, 100);
    EXPECT_EQ(ranges(drawRanges), c.expected);
    std::uint64_t sum = 0;
    for (const auto& range : c.expected) sum += std::uint64_t(range.second);
    EXPECT_EQ(drawRanges.selectedIndexCount(), sum);
  }
  // A viewport four times as wide and high puts a pixel centre in the
  // 0.7-pixel square and none in the tiny ones.
  drawRanges.select(viewProjection(true), 400, 400);
  EXPECT_EQ(ranges(drawRanges), (std::vector<std::pair<std::uintptr_t, std::int32_t>>{{0, 18}, {24, 12}, {48, 6}}));
  // The same view on another size, then a model built anew under the
  // same view and size: each selects afresh.
  drawRanges.select(viewProjection(true), 100, 100);
  EXPECT_EQ(ranges(drawRanges), cases[0].expected);
  const auto moved = model({{30.f, 0.f, 0.f, 2.f, 1.f}, {0.f, 0.f, 0.f, 2.f, 2.f}});
  drawRanges.build(*moved);
  drawRanges.select(viewProjection(true), 100, 100);
  EXPECT_EQ(ranges(drawRanges), (std::vector<std::pair<std::uintptr_t, std::int32_t>>{{6, 6}}));
}

/// The same arrays drawn as line segments.
struct Segments : qz::qzGeometry {
  explicit Segments(const qz::qzGeometry& triangles)
      : qz::qzGeometry(triangles.getVertexBuffer().get(), triangles.getIndexBuffer().get()) {
    setGeometryType(GT_POLYLINE_SEGMENTS);
  }
};

TEST(LowDefDrawRanges, AModelWithoutInstanceIdsOrOfLinesIsDrawnWhole) {
  // One square past the view's side, one a twentieth of a pixel across.
  const std::vector<Square> squares = {{30.f, 0.f, 0.f, 2.f, 1.f}, {0.f, 0.f, 0.f, 0.01f, 2.f}};
  const auto withoutIds = model(squares, false);
  const qz::qzPointer<qz::qzGeometry> lines = new Segments(*model(squares));
  for (const qz::qzGeometry* geometry : {withoutIds.get(), lines.get()}) {
    of::ofLowDefDrawRanges drawRanges;
    drawRanges.build(*geometry);
    drawRanges.select(viewProjection(true), 100, 100);
    EXPECT_EQ(ranges(drawRanges), (std::vector<std::pair<std::uintptr_t, std::int32_t>>{{0, 12}}));
  }
}

TEST(LowDefDrawRanges, AnotherModelOrChangedIndicesAreNotTheOneBuilt) {
  const auto first = model({{0.f, 0.f, 0.f, 2.f, 1.f}});
  const auto second = model({{0.f, 0.f, 0.f, 2.f, 1.f}});
  of::ofLowDefDrawRanges drawRanges;
  EXPECT_FALSE(drawRanges.isBuiltFor(*first));
  drawRanges.build(*first);
  EXPECT_TRUE(drawRanges.isBuiltFor(*first));
  EXPECT_FALSE(drawRanges.isBuiltFor(*second));
  first->getIndexBuffer()->SetIndexQuantity(3);
  EXPECT_FALSE(drawRanges.isBuiltFor(*first));
}

} // namespace
