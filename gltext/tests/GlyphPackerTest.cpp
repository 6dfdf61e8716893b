#include "layout/GlyphPacker.h"

#include <gtest/gtest.h>

using qz::annotation::impl::PackGlyphs;
using qz::annotation::impl::PackRequest;
using qz::annotation::impl::PackSettings;

namespace {

struct Size {
  unsigned short w, h;
};
struct Place {
  unsigned short x, y;
  bool added;
};

TEST(qzGLTextGlyphPacker, PlacesTallestFirstInBandsOfEqualFills) {
  struct Case {
    const char* name;
    std::vector<Size> sizes;
    PackSettings settings;
    std::vector<Place> places;
    unsigned width, height;
    std::uint64_t notAdded;
  };
  const PackSettings standard;
  PackSettings low = standard;
  low.mMaxHeight = 30;
  PackSettings aligned = standard;
  aligned.mAlignment = 8;
  const std::vector<Case> cases = {
      {"side by side", {{10, 10}, {10, 10}}, standard, {{1, 1, true}, {13, 1, true}}, 24, 12, 0},
      // The short glyph goes beside the tall one on the lowest equal rows,
      // the next one on the run of rows it filled.
      {"equal fills", {{10, 10}, {10, 20}, {10, 10}}, standard, {{13, 1, true}, {1, 1, true}, {25, 1, true}}, 36, 22, 0},
      // The last glyph is too wide for the rows the third one filled, and
      // no other run of equal fills is tall enough: the lowest window of
      // rows that can take it, at its largest fill.
      {"window", {{10, 20}, {10, 11}, {500, 8}, {498, 8}}, standard,
       {{1, 1, true}, {13, 1, true}, {25, 1, true}, {25, 11, true}}, 526, 22, 0},
      {"new band", {{1000, 10}, {1000, 8}}, standard, {{1, 1, true}, {1, 13, true}}, 1002, 22, 0},
      {"too wide", {{1023, 4}, {5, 5}}, standard, {{0, 0, false}, {1, 1, true}}, 7, 7, 1},
      {"too high", {{1000, 20}, {1000, 20}}, low, {{1, 1, true}, {0, 0, false}}, 1002, 22, 1},
      {"blank", {{0, 0}, {3, 3}}, standard, {{0, 0, false}, {1, 1, true}}, 5, 5, 0},
      {"aligned", {{3, 3}}, aligned, {{1, 1, true}}, 8, 8, 0},
  };
  for (const Case& c : cases) {
    std::vector<PackRequest> requests;
    for (const Size s : c.sizes) requests.push_back({s.w, s.h});
    const auto result = PackGlyphs(requests, c.settings);
    EXPECT_EQ(result.mWidth, c.width) << c.name;
    EXPECT_EQ(result.mHeight, c.height) << c.name;
    EXPECT_EQ(result.mNotAdded, c.notAdded) << c.name;
    for (std::size_t i = 0; i < c.places.size(); ++i) {
      EXPECT_EQ(requests[i].mX, c.places[i].x) << c.name << " " << i;
      EXPECT_EQ(requests[i].mY, c.places[i].y) << c.name << " " << i;
      EXPECT_EQ(requests[i].mAdded, c.places[i].added) << c.name << " " << i;
    }
  }
}

TEST(qzGLTextGlyphPacker, PlacedGlyphsNeverOverlap) {
  std::vector<PackRequest> requests;
  for (unsigned i = 0; i < 400; ++i)
    requests.push_back({static_cast<unsigned short>(3 + (i * 37) % 41), static_cast<unsigned short>(2 + (i * 53) % 29)});
  const auto result = PackGlyphs(requests, PackSettings());
  ASSERT_EQ(result.mNotAdded, 0u);
  std::vector<unsigned char> used(std::size_t(result.mWidth) * result.mHeight, 0);
  for (const PackRequest& r : requests) {
    ASSERT_LE(r.mX + r.mWidth + 1u, result.mWidth);
    ASSERT_LE(r.mY + r.mHeight + 1u, result.mHeight);
    for (unsigned y = r.mY; y < r.mY + r.mHeight; ++y)
      for (unsigned x = r.mX; x < r.mX + r.mWidth; ++x) ASSERT_EQ(used[y * result.mWidth + x]++, 0) << x << "," << y;
  }
}

} // namespace
