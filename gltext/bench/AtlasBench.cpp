// The glyph atlas's skyline allocator beside stb_rect_pack's skyline
// bottom-left packer on the same rectangles, and the cost of one glyph miss
// (render, atlas re-upload, kerning rebuild) with 500 glyphs cached.

#include <qzGLText/qzTextureAtlasData.h>
#include <qzGLText/qzTextureFont.h>

#include "GLTestContext.h"

#include <stb/stb_rect_pack.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

struct Rect {
  int w, h;
};

std::vector<Rect> glyphRectangles() {
  std::mt19937 random(63);
  std::uniform_int_distribution<int> width(3, 22);
  std::uniform_int_distribution<int> height(8, 26);
  std::vector<Rect> rects(5000);
  for (Rect& r : rects)
    r = {width(random), height(random)};
  return rects;
}

void BM_AtlasGetRegion(benchmark::State& state) {
  const std::vector<Rect> rects = glyphRectangles();
  std::size_t placed = 0;
  for (auto _ : state) {
    // The atlas is created and destroyed within the timed loop, so both are part of the result.
    qz::qzTextureAtlasData* atlas = qz::qzTextureAtlasData::create(2048, 2048, 1);
    placed = 0;
    for (const Rect& r : rects)
      placed += !atlas->getRegion(r.w, r.h).empty();
    qz::qzTextureAtlasData::destroy(atlas);
  }
  state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_AtlasGetRegion)->Unit(benchmark::kMillisecond);

// The stb functions are just declared here. PackBench.cpp defines STB_RECT_PACK_IMPLEMENTATION and
// supplies their bodies to the same program.
void BM_StbSkylineBottomLeft(benchmark::State& state) {
  const std::vector<Rect> rects = glyphRectangles();
  std::vector<stbrp_rect> packed(rects.size());
  // At least as many nodes as the bin is wide, so stb does not round widths up.
  std::vector<stbrp_node> nodes(2048);
  std::size_t placed = 0;
  for (auto _ : state) {
    // Refilled in each round, because packing writes the positions and flags into the same array.
    for (std::size_t i = 0; i < rects.size(); ++i)
      packed[i] = stbrp_rect{int(i), rects[i].w, rects[i].h, 0, 0, 0};
    stbrp_context context;
    stbrp_init_target(&context, 2046, 2046, nodes.data(), int(nodes.size()));
    // Must follow the init call, which sets the default heuristic.
    stbrp_setup_heuristic(&context, STBRP_HEURISTIC_Skyline_BL_sortHeight);
    stbrp_pack_rects(&context, packed.data(), int(packed.size()));
    placed = 0;
    for (const stbrp_rect& r : packed)
      placed += r.was_packed != 0;
  }
  state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_StbSkylineBottomLeft)->Unit(benchmark::kMillisecond);

void BM_GlyphMissWith500Cached(benchmark::State& state) {
  std::string error;
  if (!qztest::GLTestContext::makeCurrent(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  qz::qzTextureAtlasData* atlas = qz::qzTextureAtlasData::create(2048, 2048, 1);
  qz::qzTextureFont* font =
      qz::qzTextureFont::createFromFile(atlas, 14, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  std::u16string cached;
  // U+0021 to U+007E give 94 characters and U+00A1 to U+0236 the other 406, so the cache ends well
  // below U+0400, where the misses start.
  for (char16_t c = 0x21; cached.size() < 500; ++c)
    if (c < 0x7F || c > 0xA0)
      cached.push_back(c);
  font->loadGlyphs(cached.c_str(), false);
  char16_t next = 0x0400; // Cyrillic, none of it cached
  for (auto _ : state)
    benchmark::DoNotOptimize(font->getGlyph(next++));
  // The font goes before the atlas it was created on.
  qz::qzTextureFont::destroy(font);
  qz::qzTextureAtlasData::destroy(atlas);
}
// Twenty rounds ask for U+0400 to U+0413, so the cache grows by no more than 20 glyphs while
// timing.
BENCHMARK(BM_GlyphMissWith500Cached)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
