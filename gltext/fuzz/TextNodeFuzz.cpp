// libFuzzer harness of the glyph atlas font and the scene text node: the
// input picks an atlas (size and depth), a font size (now and then zero,
// negative, huge or not a number), a UTF-16 text of any units (surrogates
// alone, 0xFFFF, line feeds and carriage returns), a layout box (negative
// and zero too) and the alignment bits. The font loads the text straight
// into the atlas, then a text node on the same atlas lays it out and builds
// its mesh; every index must name a vertex of the mesh and the measured
// size must be a size. DejaVu Sans (Debian's fonts-dejavu-core) is the font.
// The atlas uploads its texture, so the harness makes the tests' GL context
// (run it under xvfb-run). The test program replays it over generated
// inputs (dev and asan presets) under another entry name.

#include "node/qzGLTextAccess.h"

#include <qzGLText/qzGLText.h>
#include <qzGLText/qzTextureAtlas.h>

#include "GLTestContext.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzStringUtils.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#ifndef QZ_TEXT_NODE_FUZZ_ENTRY
#define QZ_TEXT_NODE_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFontFile = "DejaVuSans.ttf";

class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  std::uint8_t byte() {
    if (!mSize) return 0;
    --mSize;
    return *mData++;
  }
  std::uint16_t word() { return std::uint16_t(byte() | byte() << 8); }
  std::int32_t integer() { return std::int32_t(std::uint32_t(word()) | std::uint32_t(word()) << 16); }
  float real() {
    const std::uint32_t bits = std::uint32_t(integer());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::u16string text(std::size_t maxLength) {
    std::u16string out(byte() % (maxLength + 1), u'\0');
    for (char16_t& unit : out) {
      // Mostly letters, line breaks and the odd unit of any value.
      const std::uint8_t pick = byte();
      unit = pick < 160 ? char16_t(u'A' + pick % 58) : pick < 176 ? u'\n' : pick < 192 ? u'\r' : char16_t(word());
    }
    return out;
  }

private:
  const std::uint8_t* mData;
  std::size_t mSize;
};

float FontSize(Reader& in) {
  const std::uint8_t pick = in.byte();
  // Sizes to 32 pixels cover the atlas's packing as well as larger ones
  // and keep the glyph rendering, most of the time per input, short.
  if (pick < 240) return float(1 + pick % 32);
  // Zero, negative, huge, infinite or not a number; sizes FreeType accepts
  // but that render glyphs of thousands of pixels only cost time.
  const float value = in.real();
  return std::isfinite(value) && std::fabs(value) >= 128 && std::fabs(value) < 70000 ? 200.0f : value;
}

bool MeshIsSound(const qz::qzGLText& node) {
  const qz::qzVertexBuffer& vertices = *node.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *node.getIndexBuffer();
  for (int i = 0; i < indices.GetIndexQuantity(); ++i)
    if (indices[i] < 0 || indices[i] >= vertices.GetVertexQuantity()) return false;
  const Wm4::Vector2<float> size = node.size();
  return !(size.X() < 0) && !(size.Y() < 0);
}

} // namespace

extern "C" int QZ_TEXT_NODE_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  static const bool context = [] {
    std::string error;
    return qztest::GLTestContext::makeCurrent(&error);
  }();
  if (!context) return 0;
  Reader in(data, size);
  static const int kDepths[] = {1, 3, 4};
  qz::qzGLTextTextureAtlas atlas(16 + in.byte(), 16 + in.byte(), kDepths[in.byte() % 3]);
  if (!atlas.atlas()) return 0;

  // The font alone: its misses never exceed the text.
  {
    qz::qzTextureFont* font =
        qz::qzTextureFont::createFromFile(atlas.atlas(), FontSize(in), (std::string(kFontFolder) + kFontFile).c_str());
    const std::u16string text = in.text(48);
    const bool stop = in.byte() & 1;
    if (font && font->loadGlyphs(text.c_str(), stop) > text.size()) __builtin_trap();
    qz::qzTextureFont::destroy(font);
  }

  // The node on the same atlas, laid out and meshed twice (the second text
  // reuses the slots of the first).
  qz::qzGLText node(&atlas);
  node.setFontsFolderUtf8(kFontFolder);
  node.setFontUtf8(kFontFile, FontSize(in));
  node.resize(in.integer(), in.integer());
  node.setAligments(in.byte());
  for (int round = 0; round < 2; ++round) {
    const std::u16string text = in.text(64);
    node.setText(qz::qzStringUtils::convertTo8Bits(text, qz::qzStringUtils::UTF8), qz::qzStringUtils::UTF8,
                 in.byte() & 1);
    if (in.byte() & 1) node.addGlyphSToCache(qz::qzStringUtils::convertTo8Bits(in.text(8), qz::qzStringUtils::UTF8),
                                             qz::qzStringUtils::UTF8);
    qz::text_impl::qzGLTextAccess::Update(node);
    if (!MeshIsSound(node)) __builtin_trap();
  }
  return 0;
}
