/*
 * Assigns each non-empty bitmap a padded rectangle in a stack of bands. PackGlyphs sorts request
 * indexes, offers each glyph to the bands through PlaceInBand, newest first, and opens another
 * band on top when none takes it and the height limit allows. The per-row fills are the state both
 * share: a placement raises them, while a band's height stays as it was opened.
 */
#include "GlyphPacker.h"

#include <algorithm>
#include <numeric>

namespace qz::annotation::impl {
namespace {

// mY is the band's first row in the pack; mFills[r] is the first free column of its row r.
struct Band {
  unsigned int mY;
  std::vector<unsigned int> mFills;
};

// Where a glyph of v rows and w columns goes in the band: its first row and
// x, or false when no v rows can take it.
bool PlaceInBand(const Band& band, unsigned int v, unsigned int w, unsigned int bandWidth, unsigned int& row,
                 unsigned int& x) {
  const auto& fills = band.mFills;
  const unsigned int rows = unsigned(fills.size());
  if (v > rows || w > bandWidth) return false;
  const unsigned int limit = bandWidth - w;
  // Preferred: the least filled run of equal fills at least v rows long.
  bool found = false;
  for (unsigned int start = 0; start < rows;) {
    unsigned int end = start + 1;
    while (end < rows && fills[end] == fills[start]) ++end;
    if (end - start >= v && fills[start] <= limit && (!found || fills[start] < x)) {
      found = true;
      row = start;
      x = fills[start];
    }
    start = end;
  }
  if (found) return true;
  // Otherwise the lowest window of v rows that can each take it.
  unsigned int runStart = 0;
  for (unsigned int r = 0; r < rows; ++r) {
    if (fills[r] > limit) {
      runStart = r + 1;
      continue;
    }
    // A row above the limit restarts the window. x is the largest fill inside it, so rows filled
    // to 30 and 20 both continue from 30 and the second loses 10 columns.
    if (r + 1 - runStart == v) {
      row = runStart;
      x = *std::max_element(fills.begin() + runStart, fills.begin() + r + 1);
      return true;
    }
  }
  return false;
}

} // namespace

PackResult PackGlyphs(std::vector<PackRequest>& requests, const PackSettings& settings) {
  PackResult result;
  std::vector<std::size_t> order;
  order.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    requests[i].mX = requests[i].mY = 0;
    requests[i].mAdded = false;
    if (requests[i].mWidth && requests[i].mHeight) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (requests[a].mHeight != requests[b].mHeight) return requests[a].mHeight > requests[b].mHeight;
    return requests[a].mWidth > requests[b].mWidth;
  });

  const unsigned int p = settings.mPadding;
  const unsigned int W = settings.mBandWidth;
  std::vector<Band> bands;
  unsigned int total = 0;
  unsigned int widest = 0;
  for (const std::size_t index : order) {
    PackRequest& request = requests[index];
    // Padding goes on both sides. With padding 1, a first glyph 10 wide and 20 high takes 12 x 22
    // and lands at (1, 1); one 8 wide and 20 high then starts at column 12, its bitmap at 13.
    const unsigned int v = request.mHeight + 2 * p;
    const unsigned int w = request.mWidth + 2 * p;
    bool placed = false;
    for (auto band = bands.rbegin(); band != bands.rend() && !placed; ++band) {
      unsigned int row = 0, x = 0;
      if (!PlaceInBand(*band, v, w, W, row, x)) continue;
      std::fill(band->mFills.begin() + row, band->mFills.begin() + row + v, x + w);
      request.mX = static_cast<unsigned short>(x + p);
      request.mY = static_cast<unsigned short>(band->mY + p + row);
      widest = std::max(widest, x + w);
      placed = true;
    }
    // Testing total first keeps the unsigned subtraction from wrapping.
    if (!placed && w <= W && settings.mMaxHeight >= total && settings.mMaxHeight - total >= v) {
      bands.push_back({total, std::vector<unsigned int>(v, w)});
      request.mX = static_cast<unsigned short>(p);
      request.mY = static_cast<unsigned short>(total + p);
      total += v;
      widest = std::max(widest, w);
      placed = true;
    }
    request.mAdded = placed;
    if (!placed) ++result.mNotAdded;
  }
  const unsigned int a = std::max(settings.mAlignment, 1u);
  // Rounds up to the alignment, with 0 read as 1: 130 at 64 becomes 192.
  result.mWidth = (widest + a - 1) / a * a;
  result.mHeight = (total + a - 1) / a * a;
  return result;
}

} // namespace qz::annotation::impl
