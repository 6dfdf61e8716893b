// libFuzzer harness of the annotation layout and the glyph pack build: the
// input drives a forest of text and raster annotations (texts as raw bytes,
// so invalid UTF-8 too; heights over the whole 16-bit range; any kind of
// segment; anchors inside and outside 0 to 12; raster sizes including NaN
// and infinities), which is laid out and packed with the DejaVu fonts.
// The test program replays it over generated inputs (dev and asan presets).

#include "layout/AnnotationPackBuilder.h"

#include <qzGLText/FontLoader.h>

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qz;

class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  bool empty() const { return mSize == 0; }
  std::uint8_t byte() {
    if (!mSize) return 0;
    --mSize;
    return *mData++;
  }
  std::uint16_t word() { return std::uint16_t(byte() | byte() << 8); }
  float real() {
    std::uint32_t bits = std::uint32_t(word()) | std::uint32_t(word()) << 16;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::string text(std::size_t maxLength) {
    const std::size_t length = std::min<std::size_t>(byte() % (maxLength + 1), mSize);
    std::string out(reinterpret_cast<const char*>(mData), length);
    mData += length;
    mSize -= length;
    return out;
  }

private:
  const std::uint8_t* mData;
  std::size_t mSize;
};

constexpr int kMaxAnnotations = 48;
constexpr int kMaxDepth = 6;

qzPointer<qzAnnotationInterface> MakeAnnotation(Reader& in, int depth, int& budget) {
  --budget;
  const std::uint8_t kind = in.byte();
  qzPointer<qzAnnotationInterface> annotation;
  if (kind & 1) {
    qzPointer<qzAnnotationRaster> raster = new qzAnnotationRaster();
    raster->mRasterName = in.text(4);
    raster->mSizeEm = {in.real(), in.real()};
    annotation = raster.get();
  } else {
    qzPointer<qzAnnotationText> text = new qzAnnotationText();
    text->mDefaultTextProperties.setFontName((kind & 2) ? "DejaVu Sans" : in.text(12));
    // Mostly readable sizes; now and then any height up to 655.35 em.
    const std::uint16_t height = in.word();
    text->mDefaultTextProperties.setFontHeightEm((height & 0xF000) == 0xF000 ? height / 100.0f : (height % 800) / 100.0f);
    text->mDefaultTextProperties.setProperty(qzAnnotationText::PROPERTY_BOLD, kind & 4);
    const int lines = in.byte() % 4;
    for (int l = 0; l < lines; ++l) {
      qzAnnotationText::tLine line;
      const int segments = in.byte() % 4;
      for (int s = 0; s < segments; ++s) {
        qzAnnotationText::TextSegment segment(in.text(24), qzAnnotationText::SegmentType(in.byte() % 4));
        if (in.byte() & 1) {
          qzAnnotationText::TextProperties own("DejaVu Sans", (in.byte() % 300) / 100.0f);
          own.setProperty(qzAnnotationText::PROPERTY_ITALIC, true);
          segment.setTextProperties(own);
        }
        line.push_back(std::move(segment));
      }
      text->mLines.push_back(std::move(line));
    }
    annotation = text.get();
  }
  const int children = depth < kMaxDepth ? in.byte() % 3 : 0;
  for (int c = 0; c < children && budget > 0 && !in.empty(); ++c) {
    qzAnnotationInterface::SubAnnot entry;
    entry.mAnchor = qzAnnotationInterface::AnchorLocation(std::int8_t(in.byte()) % 16);
    entry.mAnnot = MakeAnnotation(in, depth + 1, budget);
    annotation->editSubAnnots().push_back(entry);
  }
  return annotation;
}

struct Fonts {
  Fonts() : mContext(annotation::AnnotationRenderMetrics()) {
    annotation::FontLoader& loader = mContext.mFontCache.editFontLoader();
    const std::string folder = "/usr/share/fonts/truetype/dejavu/";
    loader.registerFontFile("DejaVu Sans Book", folder + "DejaVuSans.ttf");
    loader.registerFontFile("DejaVu Sans Bold", folder + "DejaVuSans-Bold.ttf");
    loader.registerFontFile("DejaVu Sans Oblique", folder + "DejaVuSans-Oblique.ttf");
    loader.setGetFontDataCallback(&Fonts::CachedFile, &mFiles);
  }
  // Each font name the loader has not met yet reads its fallback's file
  // once: from memory here, as most inputs bring new names.
  static bool CachedFile(const std::string& path, std::vector<unsigned char>& bytes, void* user) {
    auto& files = *static_cast<std::map<std::string, std::vector<unsigned char>>*>(user);
    auto found = files.find(path);
    if (found == files.end()) {
      std::vector<unsigned char> read;
      if (!annotation::FontLoader::ReadFileCallback(path, read, nullptr)) return false;
      found = files.emplace(path, std::move(read)).first;
    }
    bytes = found->second;
    return true;
  }
  std::map<std::string, std::vector<unsigned char>> mFiles;
  annotation::impl::AnnotationTextContext mContext;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fonts* fonts = new Fonts();
  Reader in(data, size);
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->SetName("fuzz");
  int budget = kMaxAnnotations;
  while (!in.empty() && budget > 0) view->mAnnotations.push_back(MakeAnnotation(in, 0, budget));
  annotation::impl::AnnotationPack pack;
  annotation::impl::BuildAnnotationPack(fonts->mContext, *view, pack);
  // Every quad must lie inside the pack.
  const int width = pack.mImage->GetBound(0), height = pack.mImage->GetBound(1);
  for (const auto& frame : pack.mFrames)
    for (const auto& quad : frame.mGlyphs)
      if ((quad.mPackPosition[0] || quad.mPackPosition[1]) &&
          (quad.mPackPosition[0] + quad.mSize[0] > width || quad.mPackPosition[1] + quad.mSize[1] > height))
        __builtin_trap();
  return 0;
}
