#pragma once

// Packs glyph bitmaps into one image made of bands stacked upwards. Each
// band is as tall as the first (tallest) glyph placed in it and remembers,
// per row, how far from the left it is filled; a glyph goes into the newest
// band that has room, preferring a run of equally filled rows (so that
// glyphs of one height line up), else the lowest window of rows that can
// all take it. Glyphs are placed tallest first, then widest first; the
// order among equal sizes is the order given, so one input always gives one
// pack.

#include <cstdint>
#include <vector>

namespace qz::annotation::impl {

struct PackRequest {
  unsigned short mWidth = 0;
  unsigned short mHeight = 0;
  /// Out: the bitmap's bottom-left texel in the pack; (0, 0) when not added.
  unsigned short mX = 0;
  unsigned short mY = 0;
  bool mAdded = false;
};

struct PackSettings {
  unsigned int mBandWidth = 1024;
  unsigned int mMaxHeight = 2048;
  unsigned int mPadding = 1;
  unsigned int mAlignment = 1;
};

struct PackResult {
  unsigned int mWidth = 0;
  unsigned int mHeight = 0;
  /// Glyphs with a bitmap that did not fit.
  std::uint64_t mNotAdded = 0;
};

/// Places every request with a non-empty bitmap; empty ones stay at (0, 0)
/// and are neither added nor counted.
PackResult PackGlyphs(std::vector<PackRequest>& requests, const PackSettings& settings);

} // namespace qz::annotation::impl
