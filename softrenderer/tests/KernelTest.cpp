// The triangle kernels on one tile filled by hand: rejections, the start of
// the descent, coverage rules, orientation, clip groups and the depth
// pyramid's upkeep.

#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using srtest::Access;
using srtest::OneTile;

/// Draws triangle (0, 1, 2) of the tile's context with the kernel of the
/// given switches.
void draw(OneTile& tile, bool orthographic, bool cull, std::uint32_t id = 7) {
  auto& c = tile.context;
  auto& t = tile.transform;
  if (orthographic)
    cull ? Access::drawTriangle<true, true, true, false, false>(c, 0, 1, 2, t, id)
         : Access::drawTriangle<true, false, true, false, false>(c, 0, 1, 2, t, id);
  else
    cull ? Access::drawTriangle<false, true, true, false, false>(c, 0, 1, 2, t, id)
         : Access::drawTriangle<false, false, true, false, false>(c, 0, 1, 2, t, id);
}

struct tVertex {
  float x, y, d;
};

void setTriangle(OneTile& tile, const tVertex (&v)[3]) {
  for (std::uint32_t k = 0; k < 3; ++k) tile.setVertex(k, v[k].x, v[k].y, v[k].d);
}

TEST(TriangleKernels, RejectedTrianglesLeaveTheTileAlone) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    tVertex v[3];
    bool orthographic;
    bool cull;
  } cases[] = {
      {"collinear (zero determinant)", {{2, 2, 1}, {10, 10, 1}, {20, 20, 1}}, false, false},
      {"every vertex behind the eye", {{2, 2, -1}, {20, 2, -1}, {2, 20, -2}}, false, false},
      {"x within [3.0, 3.9]", {{3.0f, 2, 1}, {3.9f, 2, 1}, {3.5f, 20, 1}}, false, false},
      {"y within [5.0, 5.5]", {{2, 5.0f, 1}, {20, 5.0f, 1}, {10, 5.5f, 1}}, false, false},
      {"a vertex on the camera plane", {{2, 2, 0}, {20, 2, 1}, {2, 20, 1}}, false, false},
      {"back face, culled", {{2, 2, 1}, {2, 20, 1}, {20, 2, 1}}, false, true},
      {"orthographic back face, culled", {{2, 2, 0}, {2, 20, 0}, {20, 2, 0}}, true, true},
      {"orthographic, every D + 1 below 0", {{2, 2, -2}, {20, 2, -3}, {2, 20, -1.5f}}, true, false},
      {"outside the tile", {{40, 2, 1}, {60, 2, 1}, {40, 20, 1}}, false, false},
      {"a NaN position", {{nan, 2, 1}, {20, 2, 1}, {2, 20, 1}}, false, false},
  };
  for (const Case& c : cases) {
    OneTile tile;
    setTriangle(tile, c.v);
    const auto before = tile.snapshot();
    draw(tile, c.orthographic, c.cull);
    EXPECT_EQ(tile.snapshot(), before) << c.name;
  }
}

TEST(TriangleKernels, RootBlocksFollowTheBox) {
  // T = 128: L = 6.
  const auto example = sr::impl::computeRootBlocks(5, 9, 2, 3, 6);
  EXPECT_EQ(example.k, 2u);
  EXPECT_EQ(example.rootLevel, 4u);
  EXPECT_TRUE(example.used[0]);
  EXPECT_TRUE(example.used[1]);
  EXPECT_FALSE(example.used[2]);
  EXPECT_FALSE(example.used[3]);
  EXPECT_EQ(example.codes[0], 1u);
  EXPECT_EQ(example.codes[1], 4u);

  const auto pixel = sr::impl::computeRootBlocks(7, 7, 7, 7, 6);
  EXPECT_EQ(pixel.k, 1u) << "never single pixels";
  const auto whole = sr::impl::computeRootBlocks(0, 127, 0, 127, 6);
  EXPECT_EQ(whole.k, 6u);
  EXPECT_EQ(whole.rootLevel, 0u);
  EXPECT_TRUE(whole.used[3]);

}

TEST(TriangleKernels, RaisedRootCellsCarryUpTheDepthPyramid) {
  // T = 128: levels 0 (2 x 2 cells) to 5 (the quads). Blocks 1 and 4 of
  // level 4 (the example box above) lie in cells 0 and 1 of level 3.
  const std::uint32_t codes[4] = {1, 4, 1, 4};
  struct Case {
    const char* name;
    unsigned raised;
    float level3Cell0; // before
    std::vector<std::pair<unsigned, std::vector<float>>> expected; // a level and its cells 0..3 after
  };
  const Case cases[] = {
      {"both roots: up to level 0",
       0b11,
       0.0f,
       {{3, {0.5f, 0.5f, 0.75f, 0.75f}},
        {2, {0.5f, 0.25f, 0.25f, 0.25f}},
        {1, {0.25f, 0.25f, 0.25f, 0.25f}},
        {0, {0.25f, 0.0f, 0.0f, 0.0f}}}},
      {"one root: its cell rises, the parent waits for cell 1",
       0b01,
       0.0f,
       {{3, {0.5f, 0.0f, 0.75f, 0.75f}}, {2, {0.0f, 0.25f, 0.25f, 0.25f}}, {0, {0.0f, 0.0f, 0.0f, 0.0f}}}},
      {"a cell never falls", 0b01, 0.9f, {{3, {0.9f, 0.0f, 0.75f, 0.75f}}, {2, {0.0f, 0.25f, 0.25f, 0.25f}}}},
      {"nothing raised", 0, 0.0f, {{3, {0.0f, 0.0f, 0.75f, 0.75f}}, {2, {0.0f, 0.25f, 0.25f, 0.25f}}}},
  };
  for (const Case& c : cases) {
    OneTile tile(128);
    sr::srTileHierarchy& h = *tile.context.tileHierarchy;
    ASSERT_EQ(h.getNoLevels(), 6u);
    for (std::uint32_t i = 0; i < 8; ++i) h.editTile(4, i) = 0.5f;
    h.editTile(3, 0) = c.level3Cell0;
    h.editTile(3, 2) = h.editTile(3, 3) = 0.75f;
    for (std::uint32_t i = 1; i < 4; ++i) h.editTile(2, i) = h.editTile(1, i) = 0.25f;
    sr::impl::raiseAncestors(h, 4, codes, c.raised);
    for (const auto& [level, cells] : c.expected)
      for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(h.getTile(level, i), cells[i]) << c.name << ", level " << level << ", cell " << i;
  }

  // Root blocks of level 0 have no ancestors: nothing moves.
  OneTile tile(128);
  sr::srTileHierarchy& h = *tile.context.tileHierarchy;
  for (std::uint32_t i = 0; i < 4; ++i) h.editTile(0, i) = 0.5f;
  const std::uint32_t whole[4] = {0, 1, 2, 3};
  sr::impl::raiseAncestors(h, 0, whole, 0b1111);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(h.getTile(0, i), 0.5f);
}

TEST(TriangleKernels, OnePixelTriangleWritesThatPixelOnly) {
  srtest::ExactMode exact;
  OneTile tile;
  setTriangle(tile, {{6.6f, 6.6f, 2}, {7.6f, 6.6f, 2}, {6.6f, 7.6f, 2}});
  draw(tile, false, true, 9);
  for (std::uint32_t y = 0; y < tile.size(); ++y)
    for (std::uint32_t x = 0; x < tile.size(); ++x) {
      const bool drawn = x == 7 && y == 7;
      EXPECT_EQ(tile.id(x, y), drawn ? 9u : 0xDEAD0000u) << x << "," << y;
      if (drawn) {
        EXPECT_FLOAT_EQ(tile.depth(x, y), 0.5f);
        EXPECT_EQ(tile.buffer.getSurfaceColorChannel()[tile.word(x, y)], tile.material.words[0]);
      }
    }
}

TEST(TriangleKernels, SharedEdgeIsCoveredByBothAndTheDepthTestIsStrict) {
  srtest::ExactMode exact;
  const tVertex a[3] = {{2, 2, 1}, {20, 2, 1}, {20, 20, 1}};
  const tVertex b[3] = {{2, 2, 1}, {20, 20, 1}, {2, 20, 1}};
  for (const auto* triangle : {&a, &b}) {
    OneTile alone;
    setTriangle(alone, *triangle);
    draw(alone, false, true, 1);
    for (std::uint32_t i = 2; i <= 20; ++i) EXPECT_EQ(alone.id(i, i), 1u) << "diagonal pixel " << i;
  }
  // The depth test is strict: the same triangle drawn again changes nothing.
  OneTile twice;
  setTriangle(twice, a);
  draw(twice, false, true, 1);
  const auto first = twice.snapshot();
  draw(twice, false, true, 2);
  EXPECT_EQ(twice.snapshot(), first);
  // Together they leave no pixel of the square out.
  OneTile both;
  setTriangle(both, a);
  draw(both, false, true, 1);
  setTriangle(both, b);
  draw(both, false, true, 2);
  for (std::uint32_t y = 2; y <= 20; ++y)
    for (std::uint32_t x = 2; x <= 20; ++x) {
      const std::uint32_t id = both.id(x, y);
      EXPECT_TRUE(x == y ? id == 1u || id == 2u : id == (x > y ? 1u : 2u)) << x << "," << y;
    }
}

// The normal codes as the draw buffer defines them.
std::uint32_t roundedCode(float x, float y, float z) {
  const float f = 2047.0f / std::sqrt(2.0f - 2.0f * z);
  auto field = [&](float u) { return std::uint32_t(std::lrint(std::max(std::min(2047.0f, u * f) + 2047.0f, 0.0f))); };
  return field(x) << 12 | field(y);
}
std::uint32_t truncatedCode(const float n[3], float s, unsigned shift) {
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const float f = s / std::sqrt(2.0f - 2.0f * n[2] / length);
  auto field = [&](float u) { return std::uint32_t(std::max(std::min(s, u / length * f) + s, 0.0f)); };
  return field(n[0]) << shift | field(n[1]);
}

TEST(TriangleKernels, BackFacesDrawnWithNegatedNormalsWhenNotCulled) {
  srtest::ExactMode exact;
  // Clockwise on screen; tilted in object space so that its face normal
  // is not along z.
  const float p[3][3] = {{0, 0, 0}, {0, 10, 0}, {10, 0, 5}};
  const float n[3] = {0.6f, 0.0f, -0.8f};
  const float screen[3][2] = {{4, 4}, {4, 24}, {24, 4}};
  for (const bool flat : {false, true}) {
    OneTile tile;
    for (std::uint32_t k = 0; k < 3; ++k) tile.setVertex(k, screen[k][0], screen[k][1], 1.0f, p[k], n);
    auto& c = tile.context;
    if (flat)
      Access::drawTriangle<false, false, true, false, true>(c, 0, 1, 2, tile.transform, 3);
    else
      Access::drawTriangle<false, false, true, false, false>(c, 0, 1, 2, tile.transform, 3);
    // f = (p1 - p0) x (p2 - p0), negated for the back face.
    const float f[3] = {-(10 * 5 - 0 * 0), -(0 * 10 - 0 * 5), -(0 * 0 - 10 * 10)};
    const std::uint32_t word = tile.word(8, 8);
    ASSERT_EQ(tile.buffer.getIdentifierChannel()[word], 3u);
    const std::uint32_t normal = tile.buffer.getNormalChannel()[word];
    EXPECT_EQ(normal & 0xFF000000u, 0x7F000000u) << "the material's shininess byte";
    EXPECT_EQ(normal & 0xFFFFFFu, flat ? truncatedCode(f, 2047.0f, 12) : roundedCode(-n[0], -n[1], -n[2]));
    EXPECT_EQ(tile.buffer.getFaceNormalChannel()[word], truncatedCode(f, 32767.0f, 16));
  }
}

TEST(TriangleKernels, FaceCodesWhereTheFirstQuadsAreHidden) {
  srtest::ExactMode exact;
  // A far flat triangle, tilted in object space, behind a near rectangle
  // over the left or the right half of the tile: whichever quads the
  // descent shades first, every pixel it writes carries the face's codes.
  const float p[3][3] = {{0, 0, 0}, {10, 0, 5}, {0, 10, 0}};
  const float f[3] = {-50, 0, 100}; // (p1 - p0) x (p2 - p0)
  for (const bool left : {true, false}) {
    OneTile tile;
    const float screen[3][2] = {{1, 1}, {31, 1}, {1, 31}};
    for (std::uint32_t k = 0; k < 3; ++k) tile.setVertex(k, screen[k][0], screen[k][1], 2.0f, p[k]);
    const float x0 = left ? 0.0f : 15.5f, x1 = left ? 15.5f : 32.0f;
    const float near[4][2] = {{x0, 0}, {x1, 0}, {x1, 32}, {x0, 32}};
    for (std::uint32_t k = 0; k < 4; ++k) tile.setVertex(3 + k, near[k][0], near[k][1], 0.5f);
    auto& c = tile.context;
    Access::drawTriangle<false, true, true, false, true>(c, 3, 4, 5, tile.transform, 1);
    Access::drawTriangle<false, true, true, false, true>(c, 3, 5, 6, tile.transform, 1);
    Access::drawTriangle<false, true, true, false, true>(c, 0, 1, 2, tile.transform, 2);
    std::uint32_t drawn = 0;
    for (std::uint32_t y = 0; y < tile.size(); ++y)
      for (std::uint32_t x = 0; x < tile.size(); ++x) {
        if (tile.id(x, y) != 2u) continue;
        ++drawn;
        const std::uint32_t word = tile.word(x, y);
        ASSERT_EQ(tile.buffer.getFaceNormalChannel()[word], truncatedCode(f, 32767.0f, 16)) << x << "," << y;
        ASSERT_EQ(tile.buffer.getNormalChannel()[word] & 0xFFFFFFu, truncatedCode(f, 2047.0f, 12)) << x << "," << y;
      }
    EXPECT_GT(drawn, 100u) << (left ? "left" : "right") << " half hidden";
  }
}

TEST(TriangleKernels, NormalsFacingAwayAreStoredAsStraightUp) {
  srtest::ExactMode exact;
  OneTile tile;
  const float up[3] = {0, 0, 1};
  const float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const float screen[3][2] = {{4, 4}, {24, 4}, {4, 24}};
  for (std::uint32_t k = 0; k < 3; ++k) tile.setVertex(k, screen[k][0], screen[k][1], 1.0f, p[k], up);
  Access::drawTriangle<false, true, true, false, false>(tile.context, 0, 1, 2, tile.transform, 3);
  const std::uint32_t word = tile.word(8, 8);
  EXPECT_EQ(tile.buffer.getNormalChannel()[word] & 0xFFFFFFu, 4094u << 12 | 2047u);
  // Its face normal is (0, 0, 1) too.
  EXPECT_EQ(tile.buffer.getFaceNormalChannel()[word], 65534u << 16 | 32767u);
}

TEST(TriangleKernels, OrthographicPixelsBeforeTheNearPlaneAreNotDrawn) {
  srtest::ExactMode exact;
  OneTile tile;
  // D + 1 runs from -2 at x = 2 to 2 at x = 26: zero at x = 14.
  setTriangle(tile, {{2, 2, -3}, {26, 2, 1}, {26, 26, 1}});
  draw(tile, true, true);
  for (std::uint32_t y = 3; y < 25; ++y)
    for (std::uint32_t x = y + 1; x < 26; ++x) {
      const float d = -2.0f + 4.0f * (float(x) - 2.0f) / 24.0f;
      if (std::fabs(d) < 0.05f) continue;
      if (d > 0) {
        EXPECT_EQ(tile.id(x, y), 7u) << x << "," << y;
        EXPECT_NEAR(tile.depth(x, y), 1.0f / d, 1e-4f / d);
      } else {
        EXPECT_EQ(tile.id(x, y), 0xDEAD0000u) << x << "," << y;
      }
    }
}

TEST(TriangleKernels, PerspectiveTriangleCrossingTheCameraPlane) {
  srtest::ExactMode exact;
  OneTile tile;
  // Vertex 2 behind the eye: positions are those divided by its negative w.
  setTriangle(tile, {{4, 4, 1}, {28, 4, 1}, {-16, -40, -1}});
  draw(tile, false, false);
  int drawn = 0;
  for (std::uint32_t y = 0; y < tile.size(); ++y)
    for (std::uint32_t x = 0; x < tile.size(); ++x)
      if (tile.id(x, y) == 7u) {
        ++drawn;
        EXPECT_GT(tile.depth(x, y), 0.0f) << x << "," << y;
      }
  EXPECT_GT(drawn, 0);
}

TEST(TriangleKernels, ClipGroupsRemoveWhereAGroupHasNoNegativePlane) {
  srtest::ExactMode exact;
  OneTile tile;
  tile.context.allocateClipArrays(3);
  // Group 0: x >= 20 removed. Group 1: y >= 20 and x <= 8 removed.
  const Wm4::Vector4<float> planes[3] = {{1, 0, 0, -20}, {0, 1, 0, -20}, {-1, 0, 0, 8}};
  for (int i = 0; i < 3; ++i) tile.context.objectPlanes[i] = planes[i];
  tile.context.objectGroupSizes[0] = 1;
  tile.context.objectGroupSizes[1] = 2;
  tile.context.noObjectPlanes = 3;
  tile.context.noObjectGroups = 2;
  const float p[3][3] = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}};
  for (std::uint32_t k = 0; k < 3; ++k) tile.setVertex(k, p[k][0], p[k][1], 0.0f, p[k]);
  Access::drawTriangle<true, true, false, true, false>(tile.context, 0, 1, 2, tile.transform, 5);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) {
      if (x == 20 || x == 8 || y == 20) continue;
      const bool removed = x > 20 || (y > 20 && x < 8);
      EXPECT_EQ(tile.id(x, y), removed ? 0xDEAD0000u : 5u) << x << "," << y;
    }

  // A plane whose value is exactly 0 everywhere removes everything.
  OneTile zero;
  zero.context.allocateClipArrays(1);
  zero.context.objectPlanes[0] = Wm4::Vector4<float>(0, 0, 1, 0);
  zero.context.objectGroupSizes[0] = 1;
  zero.context.noObjectPlanes = 1;
  zero.context.noObjectGroups = 1;
  for (std::uint32_t k = 0; k < 3; ++k) zero.setVertex(k, p[k][0], p[k][1], 0.0f, p[k]);
  const auto before = zero.snapshot();
  Access::drawTriangle<true, true, false, true, false>(zero.context, 0, 1, 2, zero.transform, 5);
  EXPECT_EQ(zero.snapshot(), before);
}

/// Every cell of the pyramid equals the smallest of its four children (the
/// depth channel below the finest level).
void expectPyramidIsMinimumOfChildren(const OneTile& tile) {
  const sr::srTileHierarchy& h = *tile.buffer.getTileHierarchies();
  const std::uint32_t levels = h.getNoLevels();
  for (std::uint32_t a = 0; a < levels; ++a)
    for (std::uint32_t b = 0; b < (4u << (2 * a)); ++b) {
      const float* children =
          a + 1 == levels ? tile.buffer.getDepthChannel() + 4 * b : h.getData() + h.GetLevelOffset(a + 1) + 4 * b;
      const float v = std::min({children[0], children[1], children[2], children[3]});
      ASSERT_EQ(h.getTile(a, b), v) << "level " << a << " cell " << b;
    }
}

TEST(TriangleKernels, PyramidCellsAreTheMinimumOfTheirChildrenAndNeverDecrease) {
  srtest::ExactMode exact;
  // Every tile size: the descent starts from every level and the raise
  // above the root blocks runs through up to seven levels.
  for (const std::uint32_t size : {4u, 32u, 256u}) {
    OneTile tile(size);
    std::mt19937 random(5);
    const auto side = float(size);
    std::uniform_real_distribution<float> position(-0.25f * side, 1.25f * side), depth(0.5f, 4.0f);
    std::uniform_real_distribution<float> scale(0.01f, 1.0f);
    std::uniform_int_distribution<std::uint32_t> blockLevel(1, tile.context.noLevels);
    float bx = 0.0f, by = 0.0f, bs = 0.0f, bd = 0.0f;
    for (int i = 0; i < 120; ++i) {
      if (i % 4 == 2) {
        // The lower half of an aligned block, then its upper half at the
        // same depth: a block that fills up only when its second half comes.
        bs = float(size >> blockLevel(random));
        bx = bs * float(std::uint32_t(position(random) + side) % (size / std::uint32_t(bs)));
        by = bs * float(std::uint32_t(position(random) + side) % (size / std::uint32_t(bs)));
        bd = depth(random);
        // A quarter pixel short of the far sides: the box stays inside
        // the block, so that the descent starts from it.
        bs -= 0.25f;
        tile.setVertex(0, bx, by, bd);
        tile.setVertex(1, bx + bs, by, bd);
        tile.setVertex(2, bx + bs, by + bs, bd);
      } else if (i % 4 == 3) {
        tile.setVertex(0, bx, by, bd);
        tile.setVertex(1, bx + bs, by + bs, bd);
        tile.setVertex(2, bx, by + bs, bd);
      } else {
        // Sizes from a few pixels to the tile's: root blocks at every level.
        const float x = position(random), y = position(random), s = scale(random) * side;
        for (std::uint32_t k = 0; k < 3; ++k)
          tile.setVertex(k, x + s * (position(random) / side - 0.5f), y + s * (position(random) / side - 0.5f),
                         depth(random));
      }
      const auto before = tile.snapshot();
      draw(tile, false, false, std::uint32_t(i));
      const auto after = tile.snapshot();
      const std::size_t n = std::size_t(tile.size()) * tile.size();
      for (std::size_t w = 0; w < before.size(); ++w) {
        if (w >= n && w < 5 * n) continue; // not depth values
        float b, a;
        std::memcpy(&b, &before[w], 4);
        std::memcpy(&a, &after[w], 4);
        ASSERT_GE(a, b) << "tile " << size << ", triangle " << i << ", word " << w;
      }
      expectPyramidIsMinimumOfChildren(tile);
      if (HasFatalFailure()) {
        ADD_FAILURE() << "tile " << size << ", triangle " << i;
        return;
      }
    }
  }
}

} // namespace
