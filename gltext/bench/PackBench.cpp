// The pack build of a large annotation view, and its band packer beside
// stb_rect_pack (skyline, bottom-left) packing the same glyph rectangles
// into 1024-texel-wide bins of the same height.

#include "layout/AnnotationPackBuilder.h"
#include "layout/GlyphPacker.h"

#include <qzGLText/FontLoader.h>

#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace qz;
using namespace qz::annotation;
using namespace qz::annotation::impl;

// Together with the next constant this makes 100,000 glyphs per build.
constexpr int kAnnotations = 5000;
constexpr int kGlyphsPerAnnotation = 20;

void RegisterFonts(FontLoader& loader) {
  const std::string folder = "/usr/share/fonts/truetype/dejavu/";
  loader.registerFontFile("DejaVu Sans Book", folder + "DejaVuSans.ttf");
  loader.registerFontFile("DejaVu Sans Bold", folder + "DejaVuSans-Bold.ttf");
  loader.setGetFontDataCallback(&FontLoader::ReadFileCallback, nullptr);
}

// 5000 annotations of 20 glyphs, in eight heights, half of them bold.
qzPointer<qzAnnotationView> MakeView() {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // A fixed seed, so the timed build and the rectangle list work on the same text.
  std::mt19937 random(5000);
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->SetName("bench");
  for (int a = 0; a < kAnnotations; ++a) {
    qzPointer<qzAnnotationText> text = new qzAnnotationText();
    // Heights run from 0.6 to 2.0 in steps of 0.2, and the weight changes after each block of
    // eight: annotations 0 to 7 are regular, 8 to 15 bold. That gives 16 styles and, with 62
    // characters, at most 992 different glyphs.
    qzAnnotationText::TextProperties style("DejaVu Sans", 0.6f + 0.2f * float(a % 8));
    style.setProperty(qzAnnotationText::PROPERTY_BOLD, (a / 8) % 2 == 1);
    text->mDefaultTextProperties = style;
    std::string line;
    for (int g = 0; g < kGlyphsPerAnnotation; ++g) line += alphabet[random() % alphabet.size()];
    text->setText(line);
    view->mAnnotations.push_back(text.get());
  }
  return view;
}

void BM_PackBuild(benchmark::State& state) {
  // The context and its font cache live through all iterations, while each iteration fills a new
  // pack.
  AnnotationTextContext context{AnnotationRenderMetrics()};
  RegisterFonts(context.mFontCache.editFontLoader());
  const qzPointer<qzAnnotationView> view = MakeView();
  for (auto _ : state) {
    AnnotationPack pack;
    BuildAnnotationPack(context, *view, pack);
    benchmark::DoNotOptimize(pack.mGlyphTotal);
  }
  // Counts glyphs, so the reported rate is in glyphs per second.
  state.SetItemsProcessed(state.iterations() * kAnnotations * kGlyphsPerAnnotation);
}
BENCHMARK(BM_PackBuild)->Unit(benchmark::kMillisecond);

// The distinct glyph rectangles of that view.
const std::vector<PackRequest>& GlyphRectangles() {
  // Built once, on the first call. Both callers fetch the list before their timed loop, so the
  // build is not measured.
  static const std::vector<PackRequest> rectangles = [] {
    AnnotationTextContext context{AnnotationRenderMetrics()};
    RegisterFonts(context.mFontCache.editFontLoader());
    AnnotationPack pack;
    // The temporary view lives until this call returns; the loops below read from the pack.
    BuildAnnotationPack(context, *MakeView(), pack);
    std::vector<PackRequest> out;
    // One flag per texel position of a pack 1024 wide and 4096 high, which makes 4,194,304.
    std::vector<bool> seen(1u << 22, false);
    for (const FrameRecord& frame : pack.mFrames)
      for (const GlyphQuad& quad : frame.mGlyphs) {
        // Quads that show the same glyph share its place in the pack, so the position serves as
        // identity: x = 5, y = 2 gives 2 x 1024 + 5 = 2053. Quads of zero width and positions past
        // the table are left out.
        const unsigned key = unsigned(quad.mPackPosition[1]) * 1024u + quad.mPackPosition[0];
        if (key < seen.size() && !seen[key] && quad.mSize[0]) {
          seen[key] = true;
          out.push_back({quad.mSize[0], quad.mSize[1]});
        }
      }
    return out;
  }();
  return rectangles;
}

void BM_BandPacker(benchmark::State& state) {
  // A copy, so the shared list stays as it is for the stb benchmark.
  std::vector<PackRequest> requests = GlyphRectangles();
  for (auto _ : state) {
    const PackResult result = PackGlyphs(requests, PackSettings());
    benchmark::DoNotOptimize(result.mHeight);
  }
  state.counters["rectangles"] = double(requests.size());
}
BENCHMARK(BM_BandPacker)->Unit(benchmark::kMicrosecond);

void BM_StbRectPack(benchmark::State& state) {
  const std::vector<PackRequest>& requests = GlyphRectangles();
  std::vector<stbrp_rect> rects(requests.size());
  std::vector<stbrp_node> nodes(1024);
  for (auto _ : state) {
    // Sizes must be set again in each iteration, as the bin loop below zeroes them.
    for (std::size_t i = 0; i < rects.size(); ++i) {
      // The same one-texel padding on every side.
      rects[i] = stbrp_rect{int(i), requests[i].mWidth + 2, requests[i].mHeight + 2, 0, 0, 0};
    }
    // Bins of 1024 x 2048 until every rectangle is placed.
    std::size_t placed = 0;
    // Each turn opens a new empty bin and offers it the whole array. Rectangles placed earlier
    // have size zero by then, take no room and are reported as packed again, so `placed` covers
    // the bins so far and not just the current one.
    while (placed < rects.size()) {
      stbrp_context context;
      stbrp_init_target(&context, 1024, 2048, nodes.data(), int(nodes.size()));
      stbrp_pack_rects(&context, rects.data(), int(rects.size()));
      placed = 0;
      for (const stbrp_rect& r : rects) placed += r.was_packed != 0;
      // Leaves the loop if the first bin took nothing at all.
      if (placed == 0) break;
      for (stbrp_rect& r : rects)
        if (r.was_packed) r.w = r.h = 0;
    }
    benchmark::DoNotOptimize(rects.data());
  }
  state.counters["rectangles"] = double(requests.size());
}
BENCHMARK(BM_StbRectPack)->Unit(benchmark::kMicrosecond);

} // namespace
