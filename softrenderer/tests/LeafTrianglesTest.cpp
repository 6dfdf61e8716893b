// The tile job's look at a leaf's triangles, four at a time: it passes over
// a triangle only where the triangle's kernel leaves the tile alone, calls
// the rest in order with their local corners, and does pass over most
// sub-pixel triangles and culled back faces.

#include "RasterTestSupport.h"
#include "raster/srLeafTriangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using srtest::Access;
using srtest::OneTile;

struct tCall {
  std::uint32_t t, i0, i1, i2;
  bool operator==(const tCall& o) const {
    return t == o.t && i0 == o.i0 && i1 == o.i1 && i2 == o.i2;
  }
};

template <bool orthographic, bool cull>
std::vector<tCall> passedOn(const OneTile& tile, const std::vector<std::uint32_t>& corners,
                            std::uint32_t first, std::uint32_t count, std::uint32_t vertexStart,
                            std::uint32_t noVertices) {
  std::vector<tCall> calls;
  sr::impl::forEachDrawableTriangle<orthographic, cull>(
      tile.context, corners.data(), first, count, vertexStart, noVertices,
      [&](std::uint32_t t, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
        calls.push_back({t, i0, i1, i2});
      });
  return calls;
}

template <bool orthographic, bool cull>
void drawFlat(OneTile& tile, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
  Access::drawTriangle<orthographic, cull, true, false, true>(tile.context, i0, i1, i2,
                                                              tile.transform, 5);
}

/// Random triangles of every kind a tile job meets: mostly sub-pixel and
/// small ones about the tile, and some large, thin, degenerate, behind the
/// eye, on the camera plane, far off, infinite or NaN.
struct tTriangles {
  std::vector<float> x, y, d;
  std::vector<bool> subPixel;

  /// Sets the three corners of every triangle as the tile's vertices, in
  /// order; returns the corner list that names them (0, 1, 2, ...).
  std::vector<std::uint32_t> placeIn(OneTile& tile) const {
    const auto vertices = std::uint32_t(x.size());
    tile.context.ensureVertexCapacity(vertices);
    std::vector<std::uint32_t> corners(vertices);
    for (std::uint32_t v = 0; v < vertices; ++v) {
      tile.setVertex(v, x[v], y[v], d[v]);
      corners[v] = v;
    }
    return corners;
  }

  tTriangles(std::uint32_t count, float tileSize, unsigned seed) {
    std::mt19937 random(seed);
    auto uniform = [&](float lo, float hi) {
      return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    for (std::uint32_t t = 0; t < count; ++t) {
      const int kind = int(random() % 20);
      const float cx = uniform(-3.0f, tileSize + 3.0f), cy = uniform(-3.0f, tileSize + 3.0f);
      const float size = kind < 12   ? uniform(0.02f, 1.2f)
                         : kind < 15 ? uniform(1.0f, 6.0f)
                                     : uniform(5.0f, 60.0f);
      float vx[3], vy[3], vd[3];
      for (int k = 0; k < 3; ++k) {
        vx[k] = cx + uniform(-size, size);
        // Thin ones: the y spread is a thousandth of the x spread.
        vy[k] = cy + (kind == 15 ? 0.001f : 1.0f) * uniform(-size, size);
        vd[k] = uniform(0.5f, 4.0f);
      }
      if (kind == 16) vx[2] = vx[0], vy[2] = vy[0];
      if (kind == 17) vd[random() % 3] = -uniform(0.1f, 2.0f);
      if (kind == 18) vd[random() % 3] = 0.0f;
      if (kind == 19) {
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3.0e7f, -3.0e7f};
        (random() % 2 ? vx : vy)[random() % 3] = odd[random() % 5];
      }
      for (int k = 0; k < 3; ++k) {
        x.push_back(vx[k]);
        y.push_back(vy[k]);
        d.push_back(vd[k]);
      }
      subPixel.push_back(kind < 12 && size < 0.5f);
    }
  }

  /// Small triangles with corners on quarter pixels about a 32-pixel tile:
  /// boxes whose sides lie on sample positions, on the tile's borders
  /// (0, 31, 32) and on negative zero, where a comparison one way or the
  /// other decides.
  static tTriangles onQuarterPixels(std::uint32_t count, unsigned seed) {
    tTriangles triangles(0, 0.0f, seed);
    std::mt19937 random(seed);
    auto quarters = [&](int lo, int hi) { return float(lo + int(random() % unsigned(hi - lo + 1))) / 4.0f; };
    for (std::uint32_t t = 0; t < count; ++t) {
      const float cx = quarters(-8, 136), cy = quarters(-8, 136);
      for (int k = 0; k < 3; ++k) {
        float x = cx + quarters(-4, 4), y = cy + quarters(-4, 4);
        if (x == 0.0f && random() % 2) x = -0.0f;
        if (y == 0.0f && random() % 2) y = -0.0f;
        triangles.x.push_back(x);
        triangles.y.push_back(y);
        triangles.d.push_back(random() % 16 == 0 ? -1.0f : 1.0f + float(random() % 4));
      }
      triangles.subPixel.push_back(false);
    }
    return triangles;
  }

  /// Small triangles about the sample positions of a tile of side T, each
  /// with a sample just off it: an edge passing within a few guard bands of
  /// the sample, on either side, or a sharp tip pointing at it from about
  /// as far. The kernel's guard band covers some of these samples, so the
  /// first look must leave those triangles to it.
  static tTriangles grazingSamples(std::uint32_t count, float tileSize, unsigned seed) {
    tTriangles triangles(0, 0.0f, seed);
    std::mt19937 random(seed);
    auto uniform = [&](double lo, double hi) {
      return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    auto logUniform = [&](double lo, double hi) { return std::pow(10.0, uniform(lo, hi)); };
    for (std::uint32_t t = 0; t < count; ++t) {
      const double sx = std::floor(uniform(-1.0, tileSize + 1.0)),
                   sy = std::floor(uniform(-1.0, tileSize + 1.0));
      const double angle = uniform(0.0, 2.0 * M_PI), nx = std::cos(angle), ny = std::sin(angle);
      double vx[3], vy[3];
      if (t % 2 == 0) {
        // Corners 0 and 1 on a line at distance gap from the sample
        // (beyond it for a negative gap), corner 2 beyond the line.
        const double gap = (random() % 2 ? 1.0 : -1.0) * logUniform(-6.5, -2.5);
        const double along[3] = {-logUniform(-2.0, 0.0), logUniform(-2.0, 0.0), uniform(-0.5, 0.5)};
        const double out[3] = {gap, gap, gap + logUniform(-2.0, 0.0)};
        for (int k = 0; k < 3; ++k) {
          vx[k] = sx + out[k] * nx - along[k] * ny;
          vy[k] = sy + out[k] * ny + along[k] * nx;
        }
      } else {
        // A sharp tip pointing at the sample from about as far as the
        // guard band (some 2^-18 T off each side) moves it: the narrower
        // the tip, the farther.
        const double half = logUniform(-2.0, -0.5), length = logUniform(-1.0, 0.2);
        const double gap = tileSize * 0x1p-18 * uniform(0.2, 4.0) / half;
        const double a1 = angle + half * uniform(0.5, 1.0), a2 = angle - half * uniform(0.5, 1.0);
        vx[0] = sx + gap * nx, vy[0] = sy + gap * ny;
        vx[1] = vx[0] + length * std::cos(a1), vy[1] = vy[0] + length * std::sin(a1);
        vx[2] = vx[0] + 0.7 * length * std::cos(a2), vy[2] = vy[0] + 0.7 * length * std::sin(a2);
      }
      // Either winding.
      const bool flip = random() % 2 != 0;
      for (int k = 0; k < 3; ++k) {
        const int c = flip ? 2 - k : k;
        triangles.x.push_back(float(vx[c]));
        triangles.y.push_back(float(vy[c]));
        triangles.d.push_back(float(uniform(0.5, 4.0)));
      }
      triangles.subPixel.push_back(false);
    }
    return triangles;
  }
};

template <bool orthographic, bool cull>
void checkAgainstTheKernel(const tTriangles& triangles, std::uint32_t tileSize = 32) {
  srtest::ExactMode exact;
  const auto kCount = std::uint32_t(triangles.subPixel.size());
  OneTile tile(tileSize);
  const std::vector<std::uint32_t> corners = triangles.placeIn(tile);

  const std::vector<tCall> calls =
      passedOn<orthographic, cull>(tile, corners, 0, kCount, 0, 3 * kCount);
  std::vector<bool> passed(kCount, false);
  for (const tCall& call : calls) {
    ASSERT_LT(call.t, kCount);
    EXPECT_TRUE((call == tCall{call.t, 3 * call.t, 3 * call.t + 1, 3 * call.t + 2}));
    passed[call.t] = true;
  }
  // Every triangle passed over leaves the tile as it was.
  const auto clean = tile.snapshot();
  std::uint32_t subPixel = 0, subPixelPassedOver = 0;
  for (std::uint32_t t = 0; t < kCount; ++t) {
    if (triangles.subPixel[t]) {
      ++subPixel;
      subPixelPassedOver += !passed[t];
    }
    if (passed[t]) continue;
    drawFlat<orthographic, cull>(tile, 3 * t, 3 * t + 1, 3 * t + 2);
    ASSERT_EQ(tile.snapshot(), clean)
        << "triangle " << t << " (" << triangles.x[3 * t] << ", " << triangles.y[3 * t] << ", "
        << triangles.d[3 * t] << ") (" << triangles.x[3 * t + 1] << ", " << triangles.y[3 * t + 1]
        << ", " << triangles.d[3 * t + 1] << ") (" << triangles.x[3 * t + 2] << ", "
        << triangles.y[3 * t + 2] << ", " << triangles.d[3 * t + 2] << ")";
  }
  // And the look is worth its cost: triangles under half a pixel rarely
  // hold a sample position, and half of them face away.
  if (subPixel > 0) {
    EXPECT_GT(subPixelPassedOver, (cull ? 6 : 4) * subPixel / 10)
        << subPixelPassedOver << " of " << subPixel;
  }
  // The rest reach their kernels, which draw some of them.
  for (const tCall& call : calls) drawFlat<orthographic, cull>(tile, call.i0, call.i1, call.i2);
  EXPECT_NE(tile.snapshot(), clean);
}

TEST(LeafTriangles, PassesOverOnlyTrianglesItsKernelLeavesAlone) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const tTriangles triangles(1500, 32.0f, seed);
    checkAgainstTheKernel<false, true>(triangles);
    checkAgainstTheKernel<false, false>(triangles);
    checkAgainstTheKernel<true, true>(triangles);
    checkAgainstTheKernel<true, false>(triangles);
  }
}

TEST(LeafTriangles, BoxesOnSamplePositionsAndTileBordersAsTheKernelDecides) {
  for (unsigned seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const tTriangles triangles = tTriangles::onQuarterPixels(3000, seed);
    checkAgainstTheKernel<false, true>(triangles);
    checkAgainstTheKernel<false, false>(triangles);
    checkAgainstTheKernel<true, true>(triangles);
    checkAgainstTheKernel<true, false>(triangles);
  }
}

TEST(LeafTriangles, SamplesJustOffAnEdgeOrATipAreLeftToTheKernel) {
  // The guard band grows with the tile: the benchmark's tiles and small ones.
  for (const std::uint32_t size : {32u, 128u}) {
    SCOPED_TRACE("tile " + std::to_string(size));
    const tTriangles triangles = tTriangles::grazingSamples(4000, float(size), size);
    checkAgainstTheKernel<false, true>(triangles, size);
    checkAgainstTheKernel<false, false>(triangles, size);
    checkAgainstTheKernel<true, true>(triangles, size);
    checkAgainstTheKernel<true, false>(triangles, size);
  }
}

/// Whether the four-at-a-time test alone (lane 0, the others on vertex 0)
/// lets triangle t of the context's vertices 3t to 3t + 2 through.
template <bool orthographic, bool cull> bool lanesLetThrough(const OneTile& tile, std::uint32_t t) {
  const std::uint32_t index[3][4] = {{3 * t, 0, 0, 0}, {3 * t + 1, 0, 0, 0}, {3 * t + 2, 0, 0, 0}};
  return (sr::impl::drawableLanes<orthographic, cull>(tile.context, index) & 1) != 0;
}

/// Triangles of three corners from the values on which the cell codes
/// decide: sample positions and the tile's borders (T the last column),
/// negative zero, the ends of the range of exact floors (2^22), NaN and
/// infinities, and depths on both sides of the camera plane.
tTriangles onCellBorders(std::uint32_t count, float last, unsigned seed) {
  tTriangles triangles(0, 0.0f, seed);
  std::mt19937 random(seed);
  const float inf = std::numeric_limits<float>::infinity(),
              nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {-4194304.0f, -4194303.5f, -1.0f,       -0.5f,       -0.0f,
                          0.0f,        0.25f,       0.5f,        1.0f,        last - 0.5f,
                          last,        last + 0.5f, last + 1.0f, last + 1.5f, 4194303.5f,
                          4194304.0f,  nan,         inf,         -inf};
  const float depths[] = {1.0f, 2.5f, 1.0f, 0.0f, -0.0f, -1.0f, nan};
  const std::size_t noValues = sizeof values / sizeof values[0];
  for (std::uint32_t t = 0; t < count; ++t) {
    // Mostly near one another, so that many share a column or a row.
    const float x0 = values[random() % noValues], y0 = values[random() % noValues];
    for (int k = 0; k < 3; ++k) {
      const bool near = random() % 4 != 0;
      triangles.x.push_back(near ? x0 + float(random() % 3) * 0.25f : values[random() % noValues]);
      triangles.y.push_back(near ? y0 + float(random() % 3) * 0.25f : values[random() % noValues]);
      triangles.d.push_back(depths[random() % 7]);
    }
    triangles.subPixel.push_back(false);
  }
  return triangles;
}

template <bool orthographic, bool cull>
void checkAgainstTheLanes(const tTriangles& triangles, std::uint32_t tileSize) {
  const auto count = std::uint32_t(triangles.subPixel.size());
  OneTile tile(tileSize);
  const std::vector<std::uint32_t> corners = triangles.placeIn(tile);
  std::vector<tCall> expected;
  for (std::uint32_t t = 0; t < count; ++t)
    if (lanesLetThrough<orthographic, cull>(tile, t))
      expected.push_back({t, 3 * t, 3 * t + 1, 3 * t + 2});
  EXPECT_EQ((passedOn<orthographic, cull>(tile, corners, 0, count, 0, 3 * count)), expected);
}

TEST(LeafTriangles, TheCellTestDropsOnlyWhatTheFourAtATimeTestDrops) {
  for (const std::uint32_t size : {32u, 128u}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("tile " + std::to_string(size) + ", seed " + std::to_string(seed));
      for (const tTriangles& triangles :
           {tTriangles(1500, float(size), seed), tTriangles::onQuarterPixels(1500, seed),
            onCellBorders(3000, float(size - 1), seed)}) {
        checkAgainstTheLanes<false, true>(triangles, size);
        checkAgainstTheLanes<false, false>(triangles, size);
        checkAgainstTheLanes<true, true>(triangles, size);
        checkAgainstTheLanes<true, false>(triangles, size);
      }
    }
  }
}

TEST(LeafTriangles, ASmallTriangleWhoseBoxHoldsASampleItMissesIsPassedOver) {
  // Each box holds a sample position (the box test lets them all through);
  // drawn is what the kernel makes of the triangle alone, either winding.
  struct tCase {
    const char* name;
    float x[3], y[3];
    bool drawn;
  };
  const tCase cases[] = {
      {"below the sample's diagonal", {3.2f, 4.7f, 3.2f}, {3.2f, 3.2f, 4.7f}, false},
      {"an edge through the sample", {3.2f, 4.8f, 3.2f}, {3.2f, 3.2f, 4.8f}, true},
      {"a corner on the sample", {3.4f, 4.0f, 3.3f}, {3.3f, 4.0f, 3.8f}, true},
      {"over the sample", {3.5f, 4.6f, 3.6f}, {3.5f, 3.6f, 4.6f}, true},
      {"between four samples, two candidates across",
       {3.9f, 5.1f, 4.5f},
       {4.5f, 4.3f, 5.1f},
       false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool orthographic : {false, true}) {
      OneTile tile(32);
      for (std::uint32_t k = 0; k < 3; ++k) {
        tile.setVertex(k, c.x[k], c.y[k], 1.0f);
        tile.setVertex(3 + k, c.x[2 - k], c.y[2 - k], 1.0f); // the other winding
      }
      const std::vector<std::uint32_t> corners = {0, 1, 2, 3, 4, 5};
      const std::size_t calls = orthographic
                                    ? passedOn<true, false>(tile, corners, 0, 2, 0, 6).size()
                                    : passedOn<false, false>(tile, corners, 0, 2, 0, 6).size();
      EXPECT_EQ(calls, c.drawn ? 2u : 0u) << (orthographic ? "orthographic" : "perspective");
      const auto clean = tile.snapshot();
      if (orthographic)
        drawFlat<true, false>(tile, 0, 1, 2);
      else
        drawFlat<false, false>(tile, 0, 1, 2);
      EXPECT_EQ(tile.snapshot() != clean, c.drawn) << "the kernel disagrees with the case";
    }
  }
}

TEST(LeafTriangles, TheRestAreCalledInOrderWithTheirLocalCorners) {
  struct tVertex {
    float x, y, d;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Local vertices 0..2 ordinary (counter-clockwise), 3..5 the same
  // clockwise, 6 behind the eye, 7..9 a triangle within [3.1, 3.9] in x,
  // 10 a NaN, 11..13 outside the tile, 14 on the camera plane.
  const tVertex vertices[] = {{2, 2, 1},   {20, 2, 1},   {2, 20, 1},   {2, 2, 1},    {2, 20, 1},
                              {20, 2, 1},  {10, 10, -1}, {3.1f, 2, 1}, {3.9f, 2, 1}, {3.5f, 20, 1},
                              {nan, 5, 1}, {40, 2, 1},   {60, 2, 1},   {40, 20, 1},  {10, 10, 0}};
  const std::uint32_t noVertices = sizeof vertices / sizeof vertices[0];
  OneTile tile(32);
  for (std::uint32_t v = 0; v < noVertices; ++v)
    tile.setVertex(v, vertices[v].x, vertices[v].y, vertices[v].d);
  // The leaf's vertices start at 100 in the model's numbering; triangles
  // 40 to 49 of the model.
  auto at = [](std::uint32_t local) { return 100 + local; };
  std::vector<std::uint32_t> corners(3 * 50, 0);
  const std::uint32_t leaf[10][3] = {
      {0, 1, 2},    // 40: drawn
      {3, 4, 5},    // 41: a back face
      {0, 1, 6},    // 42: a vertex behind the eye: the kernel decides
      {7, 8, 9},    // 43: holds no sample position
      {0, 1, 15},   // 44: a corner past the leaf's vertices
      {0, 10, 2},   // 45: a NaN position
      {11, 12, 13}, // 46: outside the tile
      {0, 1, 14},   // 47: a vertex on the camera plane: the kernel decides
      {0, 0, 2},    // 48: two corners on one vertex, no area
      {2, 0, 1},    // 49: drawn
  };
  for (std::uint32_t t = 0; t < 10; ++t)
    for (std::uint32_t k = 0; k < 3; ++k) corners[3 * (40 + t) + k] = at(leaf[t][k]);

  auto expected = [&](std::initializer_list<std::uint32_t> triangles) {
    std::vector<tCall> calls;
    for (std::uint32_t t : triangles) calls.push_back({40 + t, leaf[t][0], leaf[t][1], leaf[t][2]});
    return calls;
  };
  EXPECT_EQ((passedOn<false, true>(tile, corners, 40, 10, 100, noVertices)),
            expected({0, 2, 7, 9}));
  EXPECT_EQ((passedOn<false, false>(tile, corners, 40, 10, 100, noVertices)),
            expected({0, 1, 2, 7, 9}));
  // Orthographic: no vertex is behind the eye or on a camera plane.
  EXPECT_EQ((passedOn<true, true>(tile, corners, 40, 10, 100, noVertices)), expected({0, 2, 7, 9}));
  // A leaf of one triangle, and one whose only triangle has a corner past
  // its vertices.
  EXPECT_EQ((passedOn<false, true>(tile, corners, 49, 1, 100, noVertices)), expected({9}));
  EXPECT_TRUE((passedOn<false, true>(tile, corners, 44, 1, 100, noVertices)).empty());
}

} // namespace
