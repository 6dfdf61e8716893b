// The anti-aliasing pass on llvmpipe: what it sends, flat images passed
// through, and a hard-edged image against a CPU port of the program.
#include "PostEffectTestSupport.h"

#include <qzRendering/SmoothAAPass.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Color = std::array<float, 4>;
constexpr int kSize = qztest::GLTestContext::kSize;


// The program, step by step, on the CPU: bilinear reads clamped to the edge.
struct Port {
  // Held by reference: the pixel vector has to outlive the port. It is read as kSize rows of kSize
  // RGBA bytes.
  const std::vector<unsigned char>& image;

  // Coordinates may lie well outside the image, because the edge searches walk on past the border;
  // clamping repeats the border texel.
  Color texel(int x, int y) const {
    x = std::clamp(x, 0, kSize - 1);
    y = std::clamp(y, 0, kSize - 1);
    const unsigned char* p = &image[std::size_t((y * kSize + x) * 4)];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
  Color fetch(float u, float v) const {
    // Texel centres lie at half coordinates, so u = 0.5 / kSize gives x = 0 and reads one texel
    // unmixed, while u = 1 / kSize gives x = 0.5 and mixes two in halves.
    const float x = u * kSize - 0.5f, y = v * kSize - 0.5f;
    // Coordinates can be negative, so a plain cast would not do: for -0.25 floor gives -1 and a
    // fraction of 0.75, where truncation would give 0 and a fraction of -0.25.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    Color out{};
    const Color a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
    for (int i = 0; i < 4; ++i)
      out[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
    return out;
  }
  // Blue and alpha do not count, and white comes to 2.963, not 1. The contrast limits in smoothed
  // are on this scale.
  static float luma(const Color& c) { return 1.963f * c[1] + c[0]; }
  static Color premultiply(Color c) {
    for (int i = 0; i < 3; ++i) c[i] *= c[3];
    return c;
  }
  static Color mix(const Color& a, const Color& b, float f) {
    Color out;
    for (int i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
    return out;
  }

  // Tests the local contrast, finds the edge's direction and stronger side, searches along it for
  // both ends, and turns the line between the ends into a share of the neighbour across the edge.
  // The returned colour is premultiplied on each path; output divides it again.
  Color smoothed(int px, int py) const {
    const float rx = 1.0f / kSize, ry = 1.0f / kSize;
    const float tx = (float(px) + 0.5f) / kSize, ty = (float(py) + 0.5f) / kSize;
    const auto at = [&](float dx, float dy) { return fetch(tx + dx, ty + dy); };
    Color M = at(0, 0), N = at(0, -ry), S = at(0, ry), E = at(rx, 0), W = at(-rx, 0);
    const float lM = luma(M), lN = luma(N), lS = luma(S), lE = luma(E), lW = luma(W);
    const float lo = std::min({lM, lN, lS, lE, lW}), hi = std::max({lM, lN, lS, lE, lW});
    const float range = hi - lo;
    // With grey 200 over 174 the range is 0.302 against a limit of 2.324 / 8 = 0.290, so the pixel
    // goes on; over 176 it is 0.279 and the pixel is kept. Past this line the range is at least
    // 1/8, which the division below relies on.
    if (range < std::max(1.0f / 8.0f, hi / 8.0f)) return premultiply(M);
    // A pixel on a straight edge, with one differing neighbour out of four, gives 0.25 - 0.25 = 0
    // and no blend. A lone pixel that differs from all four gives 1 - 0.25 = 0.75, the most
    // allowed.
    const float blend = std::min(0.75f, std::max(0.0f, std::abs(lM - (lN + lS + lW + lE) / 4.0f) / range - 0.25f));
    const Color NE = at(rx, -ry), NW = at(-rx, -ry), SE = at(rx, ry), SW = at(-rx, ry);
    Color average{};
    for (const Color* c : std::initializer_list<const Color*>{&M, &N, &S, &E, &W, &NE, &NW, &SE, &SW})
      for (int i = 0; i < 4; ++i) average[i] += (*c)[i] / 9.0f;
    const float lNE = luma(NE), lNW = luma(NW), lSE = luma(SE), lSW = luma(SW);
    // Second differences along x for three rows, the middle row counting double. With white 1 and
    // only the upper row 0, this sum is 0 and the one along y is 0.25 + 0.5 + 0.25 = 1, so the
    // edge is horizontal.
    const float vertical = std::abs(lNW / 4 - lN / 2 + lNE / 4) + std::abs(lW / 2 - lM + lE / 2) +
                           std::abs(lSW / 4 - lS / 2 + lSE / 4);
    const float horizontal = std::abs(lNW / 4 - lW / 2 + lSW / 4) + std::abs(lN / 2 - lM + lS / 2) +
                             std::abs(lNE / 4 - lE / 2 + lSE / 4);
    const bool horizontalEdge = horizontal > vertical;
    // Holds the lumas of the two neighbours across the edge, then the offset to the first of them.
    // It starts out for a vertical edge, which is also the outcome of a tie.
    float edge[4] = {lW, lE, -rx, 0.0f};
    if (horizontalEdge) edge[0] = lN, edge[1] = lS, edge[2] = 0.0f, edge[3] = -ry;
    float g0 = std::abs(edge[0] - lM);
    const float g1 = std::abs(edge[1] - lM);
    const bool side0 = g0 >= g1;
    Color K = horizontalEdge ? (side0 ? N : S) : (side0 ? W : E);
    // The step along the edge: -rx cancels rx and leaves (0, ry) for a vertical edge, and the
    // reverse for a horizontal one. It must be taken before the offset's sign is flipped below, or
    // the cancelling would turn into a doubling.
    const float ox = rx + edge[2], oy = ry + edge[3];
    float reference = edge[0];
    if (!side0) reference = edge[1], g0 = g1, edge[2] = -edge[2], edge[3] = -edge[3];
    // The reference is the luma halfway between the two sides. From here g0 is a quarter of the
    // contrast across the edge and limit an eighth.
    reference = (reference + lM) / 2;
    g0 /= 4;
    const float limit = g0 / 2;
    // Half a step across puts the reads on the border between the pixel and its neighbour, where
    // bilinear filtering mixes the two sides equally. While the edge runs straight, a read stays
    // at the reference.
    const float bx = tx + edge[2] / 2, by = ty + edge[3] / 2;
    const auto lumaAt = [&](float x, float y) { return luma(fetch(x, y)); };
    // The points start on the opposite sides, so the first double step takes them to -1.5 and 1.5.
    // These lie between two columns, so one read covers both; eight steps reach -15.5 and 15.5 at
    // most.
    float p0x = bx + ox / 2, p0y = by + oy / 2, p1x = bx - ox / 2, p1y = by - oy / 2;
    float index0 = 0.5f, index1 = -0.5f, end0 = reference, end1 = reference;
    bool done0 = false, done1 = false;
    for (int i = 0; i < 8; ++i) {
      if (!done0) p0x -= 2 * ox, p0y -= 2 * oy, index0 -= 2, end0 = lumaAt(p0x, p0y), done0 = std::abs(end0 - reference) >= limit;
      if (!done1) p1x += 2 * ox, p1y += 2 * oy, index1 += 2, end1 = lumaAt(p1x, p1y), done1 = std::abs(end1 - reference) >= limit;
    }
    // The last read covered two columns. If the nearer one, half a texel back, already departs
    // from the reference, the end lies one texel closer.
    if (done0 && std::abs(lumaAt(p0x + ox / 2, p0y + oy / 2) - reference) >= g0) index0 += 1;
    if (done1 && std::abs(lumaAt(p1x - ox / 2, p1y - oy / 2) - reference) >= g0) index1 -= 1;
    // Premultiplying waits until here because the lumas above were taken from the straight
    // colours.
    M = premultiply(M);
    average = premultiply(average);
    K = premultiply(K);
    // A split is true when the luma at that end has turned to the middle pixel's side of the
    // reference.
    const bool mid = lM < reference, split0 = mid == (end0 < reference), split1 = mid == (end1 < reference);
    float h0 = 0.5f, h1 = 0.5f, director = 0.0f;
    // Short spans with opposite ends belong to steep edges, where a search along one axis says
    // little. The search is then repeated diagonally, only on a side whose end was right next to
    // the pixel.
    if (index1 - index0 < 3.5f && split0 != split1) {
      // These flags need the indices of the first search, so they come before the reset two lines
      // down.
      const bool found0 = index0 < -1, found1 = index1 > 1;
      director = split1 ? 1.0f : -1.0f;
      index0 = -0.5f, index1 = 0.5f;
      p0x = bx - ox / 2, p0y = by - oy / 2, p1x = bx + ox / 2, p1y = by + oy / 2;
      const float reference0 = lumaAt(p0x, p0y), reference1 = lumaAt(p1x, p1y);
      const float sx = split1 ? ox + edge[2] : ox - edge[2], sy = split1 ? oy + edge[3] : oy - edge[3];
      bool open0 = !found0, open1 = !found1;
      float last0 = reference0, last1 = reference1;
      for (int i = 0; i < 7; ++i) {
        if (open0) p0x -= sx, p0y -= sy, index0 -= 1, h0 -= director, last0 = lumaAt(p0x, p0y),
                   open0 = std::abs(last0 - reference0) < limit;
        if (open1) p1x += sx, p1y += sy, index1 += 1, h1 += director, last1 = lumaAt(p1x, p1y),
                   open1 = std::abs(last1 - reference1) < limit;
      }
      if (!found0 && (((last0 < reference0) == mid) == split0)) index0 += 1;
      if (!found1 && (((last1 < reference1) == mid) == split1)) index1 -= 1;
    } else {
      // The height is 1 at an end that turned to the middle's side and 0 at the other kind.
      h0 += split0 ? 0.5f : -0.5f;
      h1 += split1 ? 0.5f : -0.5f;
    }
    // Far ends are trusted less. A search that ran out at -15.5 gives (15.5 - 1) / 15 = 0.967,
    // which pulls a height of 1 down to about 0.517, close to the neutral half.
    const float ratio0 = std::clamp((-index0 - 1) / 15, 0.0f, 1.0f), ratio1 = std::clamp((index1 - 1) / 15, 0.0f, 1.0f);
    h0 += ratio0 * (director * index0 + 0.5f - h0);
    h1 += ratio1 * (director * index1 + 0.5f - h1);
    const float span = index1 - index0;
    // The line through both ends is read at the pixel's borders, -0.5 and 0.5. Ends at -2.5 and
    // 2.5 with heights 0.95 and 0.05 give a slope of -0.18, so e0 = 0.59 and e1 = 0.41.
    const float A = std::abs(span) > 1e-6f ? (h1 - h0) / span : 0.0f;
    const float B = (h1 + h0 - A * (index0 + index1)) / 2;
    const float e0 = B - A / 2, e1 = B + A / 2;
    if (e0 > 0.5f && e1 > 0.5f) return mix(M, average, blend);
    float delta = (1 - e0 - e1) / 2;
    if ((e0 <= 0.5f) != (e1 <= 0.5f)) {
      const float lower = std::min(e0, e1), higher = std::max(e0, e1);
      // The line crosses one half inside the pixel, so the covered part is a triangle: for 0.59
      // and 0.41 it is 0.09 * 0.09 / 0.36 = 0.0225.
      delta = (0.5f - lower) * (0.5f - lower) / (2 * (higher - lower));
    }
    return mix(mix(M, K, delta), average, blend);
  }
  Color output(int x, int y) const {
    Color c = smoothed(x, y);
    // With zero alpha the premultiplied colour is already zero, so skipping the division leaves
    // clean zeros instead of NaN.
    if (c[3] > 0)
      for (int i = 0; i < 3; ++i) c[i] /= c[3];
    return c;
  }
};

class SmoothAATest : public qztest::PostEffectTest {
protected:
  void SetUp() override {
    qztest::PostEffectTest::SetUp();
    if (HasFatalFailure()) return;
    mPass = std::make_unique<qz::FX::SmoothAAPass>("smoothAA");
    mPass->setCurrentContext(&mContext);
  }
  void TearDown() override {
    // The pass was given the fixture's context, so it goes before the base class tears its part
    // down.
    mPass.reset();
    qztest::PostEffectTest::TearDown();
  }
  std::vector<unsigned char> frame(const std::vector<unsigned char>& input) {
    fillOutTexture(input);
    mPass->begin(false);
    mPass->run();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return readOutTexture();
  }
  float uniform(const char* name) { return uniformOf(mPass->getShader(), name); }
  /// The pass's picture of input against the CPU port, border pixels too
  /// (the edges cross the left and right borders, where the reads past the
  /// image are clamped to it); the number of pixels whose red changed.
  int expectTheCpuPort(const std::vector<unsigned char>& input, const std::vector<unsigned char>& out) {
    const Port port{input};
    int changed = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const Color expected = port.output(x, y);
        const unsigned char* p = at(out, x, y);
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(p[c] / 255.0f, expected[std::size_t(c)], 2.0f / 255.0f) << x << ", " << y << " channel " << c;
        changed += p[0] != at(input, x, y)[0];
      }
    return changed;
  }

  std::unique_ptr<qz::FX::SmoothAAPass> mPass;
};

/// A white half-plane above a slanted edge on black, opaque.
std::vector<unsigned char> hardEdge(unsigned char above = 255, unsigned char below = 0, float slope = 0.37f) {
  std::vector<unsigned char> pixels(std::size_t(kSize) * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      unsigned char* p = &pixels[std::size_t((y * kSize + x) * 4)];
      // The step length is the inverse of the slope: under 3 columns for 0.37, about 17 for 0.06
      // and 100 for 0.01.
      const bool white = float(y) > slope * float(x) + 12.0f;
      p[0] = p[1] = p[2] = white ? above : below;
      p[3] = 255;
    }
  return pixels;
}

TEST_F(SmoothAATest, FlatImagesPassUnchangedAndTransparentTexelsGoToZero) {
  std::vector<unsigned char> flat(std::size_t(kSize) * kSize * 4);
  for (std::size_t i = 0; i < flat.size(); i += 4) {
    flat[i] = 200, flat[i + 1] = 60, flat[i + 2] = 30;
    // The first 16 columns are transparent but keep the same colour. Luma ignores alpha, so no
    // edge is found there and only the premultiplying sets them to zero.
    flat[i + 3] = (i / 4) % kSize < 16 ? 0 : 255;
  }
  const auto out = frame(flat);
  ASSERT_NE(mPass->getShader(), nullptr);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const unsigned char* p = at(out, x, y);
      const std::array<int, 4> expected = x < 16 ? std::array<int, 4>{0, 0, 0, 0} : std::array<int, 4>{200, 60, 30, 255};
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(p[c], expected[std::size_t(c)], 1) << x << ", " << y << " channel " << c;
    }
}

TEST_F(SmoothAATest, HardEdgeMatchesTheCpuPort) {
  // Steep, shallow (steps longer than the searches reach) and
  // nearly flat; each edge is smoothed, not copied.
  for (const float slope : {0.37f, 0.06f, 0.01f}) {
    SCOPED_TRACE(slope);
    const auto input = hardEdge(255, 0, slope);
    EXPECT_GT(expectTheCpuPort(input, frame(input)), 20);
  }
}

TEST_F(SmoothAATest, EdgesJustAboveTheThresholdAreSmoothedAndJustBelowKept) {
  // Grey 200 over 174 lies just above the program's contrast threshold (an
  // eighth of the brighter luma), over 176 just below: the pass's marks must
  // take in every pixel that the program smooths, and no more changes.
  struct Case {
    unsigned char below;
    bool smoothed;
  };
  for (const Case& c : {Case{174, true}, Case{176, false}}) {
    SCOPED_TRACE(int(c.below));
    const auto input = hardEdge(200, c.below);
    const int changed = expectTheCpuPort(input, frame(input));
    if (c.smoothed)
      EXPECT_GT(changed, 20);
    else
      EXPECT_EQ(changed, 0);
  }
}

TEST_F(SmoothAATest, TuningValuesReachTheProgramButNotThePicture) {
  const auto input = hardEdge();
  const auto plain = frame(input);
  // Uniforms are read from the program, so a frame has to run before they can be checked, here and
  // after the setters. The setters' values arrive inverted: 8 as 1 / 8 and 4 as 1 / 4.
  EXPECT_EQ(uniform("FXAA_REDUCE_MUL"), 0.0f);
  EXPECT_EQ(uniform("FXAA_SUBPIX_SHIFT"), 0.0f);
  EXPECT_EQ(uniform("rt_w"), float(kSize));
  mPass->setDirectionReduce(8);
  mPass->setSubPixelOffset(4);
  const auto tuned = frame(input);
  EXPECT_EQ(uniform("FXAA_REDUCE_MUL"), 0.125f);
  EXPECT_EQ(uniform("FXAA_SUBPIX_SHIFT"), 0.25f);
  EXPECT_EQ(tuned, plain);
}

TEST_F(SmoothAATest, ARefusedProgramLeavesAClearedImage) {
  // The program's catalogue entry is gone: the output is cleared.
  auto input = hardEdge();
  mRenderer->getShaderManager()->destroyShaderMap();
  const auto out = frame(input);
  EXPECT_EQ(mPass->getShader(), nullptr);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), std::ptrdiff_t(out.size()));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

} // namespace
