// Tiled rendering through an engine whose screenshot paints the part of the
// frame its frustum window covers.

#include "LogCapture.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzTiledRendering.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

using qz::qzTiledRendering;

struct Window {
  float rMin, rMax, uMin, uMax, dMin, dMax;
};

/// Stands in for a rendering engine: the engines that draw (OpenGL, the
/// software renderer) live in libraries above this one. Its screenshot
/// paints every pixel of its context through `paint`, given the pixel
/// centre in frustum coordinates and the screenshot's number, with red in
/// the first byte; screenshots listed in `failing` are refused. With a
/// `margin`, its images are that many columns wider than the context, the
/// frustum still spread over the context's width (the tile drawn in the
/// lower left of a larger surface).
class PaintingEngine : public qz::qzEngineInterface {
public:
  using tPaint = std::function<std::uint32_t(float x, float y, int shot)>;

  explicit PaintingEngine(tPaint painter) : paint(std::move(painter)) {
    setCameraNode(new qz::qzCameraNode(new qz::qzCamera()));
  }

  bool needOpenGL() const override { return false; }
  bool isReady() const override { return true; }
  bool loadCoreSettings(const std::string&) override { return true; }
  void initializeEngine() override {}
  void privateRestorePreviousFrame() override {}
  void privateDraw() override {}

  bool screenShot(qz::qzImage*& image) override {
    const int shot = shots++;
    if (failing.count(shot)) return false;
    int w = 0, h = 0;
    getContextSize(w, h);
    const int mapped = w;
    w += margin;
    if (image && (image->GetBound(0) != w || image->GetBound(1) != h)) {
      delete image;
      image = nullptr;
    }
    if (!image) image = new qz::qzImage(qz::qzImage::IT_RGBA8888, w, h, new unsigned char[std::size_t(w) * h * 4], "tile");
    Window f{};
    getCamera()->GetFrustum(f.rMin, f.rMax, f.uMin, f.uMax, f.dMin, f.dMax);
    windows.push_back(f);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const float x = f.rMin + (float(i) + 0.5f) * (f.rMax - f.rMin) / float(mapped);
        const float y = f.uMin + (float(j) + 0.5f) * (f.uMax - f.uMin) / float(h);
        const std::uint32_t word = paint(x, y, shot);
        std::memcpy(image->GetData() + 4 * (std::size_t(j) * w + i), &word, 4);
      }
    return true;
  }

  void setFrustum(const Window& f) { setCameraFrustum(f.rMin, f.rMax, f.uMin, f.uMax, f.dMin, f.dMax, false); }

  tPaint paint;
  int shots = 0;
  int margin = 0;
  std::set<int> failing;
  std::vector<Window> windows;
};

std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

TEST(TiledRendering, TileCountsAndRefusedSettings) {
  PaintingEngine engine([](float, float, int) { return 0u; });
  qzTiledRendering tiled(&engine);
  EXPECT_EQ(tiled.getTotalNoTiles(), 12u) << "1024 x 768 in 256 x 256 tiles";
  ASSERT_TRUE(tiled.setTileResolution(100, 1));
  std::uint32_t w = 0, h = 0;
  tiled.getTileResolution(w, h);
  EXPECT_EQ(w, 112u);
  EXPECT_EQ(h, 16u);
  ASSERT_TRUE(tiled.setFullFrameResolution(1000, 1000));
  EXPECT_EQ(tiled.getTotalNoTiles(), 9u * 63u);
  std::uint32_t column = 0, row = 0;
  tiled.getTileCoords(10, column, row);
  EXPECT_EQ(column, 1u);
  EXPECT_EQ(row, 1u);

  qztest::LogCapture log;
  EXPECT_FALSE(tiled.setTileResolution(0, 16));
  EXPECT_FALSE(tiled.setTileResolution(16, 0xFFFFFFF8u)) << "wraps to 0 when rounded up";
  EXPECT_FALSE(tiled.setTileResolution(0x80000000u, 16)) << "beyond a signed context size";
  // Counts near the largest sizes: no wrap in the division, and a grid of
  // more tiles than a 32-bit count holds is refused.
  {
    qzTiledRendering wide(&engine);
    ASSERT_TRUE(wide.setTileResolution(16, 16));
    ASSERT_TRUE(wide.setFullFrameResolution(0xFFFFFFFFu, 1));
    EXPECT_EQ(wide.getTotalNoTiles(), 0x10000000u);
    EXPECT_FALSE(wide.setFullFrameResolution(0xFFFFFFFFu, 0xFFFFFFFFu));
    std::uint32_t fw = 0, fh = 0;
    wide.getFullFrameResolution(fw, fh);
    EXPECT_EQ(fh, 1u) << "the refused size is not kept";
    ASSERT_TRUE(wide.setTileResolution(4096, 4096));
    ASSERT_TRUE(wide.setFullFrameResolution(0x10000000u, 0x1000000u));
    EXPECT_EQ(wide.getTotalNoTiles(), 0x10000u * 0x1000u);
    EXPECT_FALSE(wide.setTileResolution(256, 256)) << "2^36 tiles";
    EXPECT_EQ(wide.getTotalNoTiles(), 0x10000u * 0x1000u);
  }
  EXPECT_FALSE(tiled.setSuperSamplingMode(qzTiledRendering::SuperSamplingMode(4)));
  EXPECT_FALSE(tiled.setSuperSamplingMode(qzTiledRendering::SuperSamplingMode(-1)));
  tiled.getTileResolution(w, h);
  EXPECT_EQ(w, 112u);
  EXPECT_EQ(tiled.getSuperSamplingMode(), qzTiledRendering::NO_SUPERSAMPLING);

  // Nothing of the pass may change between initialisation and finalisation.
  ASSERT_TRUE(tiled.initializeTiledRendering());
  EXPECT_FALSE(tiled.setSuperSamplingMode(qzTiledRendering::SUPERSAMPLING_4));
  EXPECT_FALSE(tiled.setTileResolution(32, 32));
  EXPECT_FALSE(tiled.setFullFrameResolution(10, 10));
  EXPECT_TRUE(tiled.finalizeTiledRendering());
  EXPECT_FALSE(tiled.finalizeTiledRendering()) << "no pass left";
  EXPECT_TRUE(tiled.setSuperSamplingMode(qzTiledRendering::SUPERSAMPLING_4));

  qzTiledRendering orphan(nullptr);
  EXPECT_FALSE(orphan.initializeTiledRendering());
  EXPECT_FALSE(orphan.renderNextTile());
}

/// A context, viewport and frustum unlike any tile's.
void setUpTheDirectFrame(PaintingEngine& engine) {
  engine.resizeContext(Wm4::Vector2<int>(640, 480));
  // The viewport refreshes the camera's aspect: the frustum comes after it.
  engine.setViewport(Wm4::Vector2<int>(3, 4), Wm4::Vector2<int>(600, 400));
  engine.setFrustum({-2, 2, -1, 1, 1, 100});
}

/// Everything a pass changed is put back.
void expectSetUpOfTheDirectFrame(const PaintingEngine& engine) {
  int w = 0, h = 0;
  engine.getContextSize(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  Wm4::Vector2<int> origin, size;
  engine.getViewport(origin, size);
  EXPECT_EQ(origin[0], 3);
  EXPECT_EQ(origin[1], 4);
  EXPECT_EQ(size[0], 600);
  EXPECT_EQ(size[1], 400);
  EXPECT_EQ(engine.getCamera()->GetRMin(), -2.0f);
  EXPECT_EQ(engine.getCamera()->GetUMin(), -1.0f);
  EXPECT_EQ(engine.getCamera()->GetUMax(), 1.0f);
  EXPECT_TRUE(engine.isComputeFrameOnlyIfPreviousWasConsumed());
}

TEST(TiledRendering, ReassembledTilesGiveTheDirectImageAndFailuresAreTold) {
  // The frame is 1000 x 1000 pixels over the frustum widened from
  // (-2, 2) x (-1, 1) to (-2, 2) x (-2, 2): each pixel is painted with its
  // own column and row numbers.
  constexpr float kPixel = 4.0f / 1000.0f;
  auto paint = [](float x, float y, int) {
    const auto gx = std::uint32_t(std::lround((x + 2.0f) / kPixel - 0.5f));
    const auto gy = std::uint32_t(std::lround((y + 2.0f) / kPixel - 0.5f));
    return rgba(gx & 0xFF, gy & 0xFF, (gx >> 8) | (gy >> 8) << 4, 255);
  };
  PaintingEngine engine(paint);
  setUpTheDirectFrame(engine);

  qzTiledRendering tiled(&engine);
  tiled.setTileResolution(100, 1);
  tiled.setFullFrameResolution(1000, 1000);
  engine.failing = {2};

  qz::qzImage frame(qz::qzImage::IT_RGBA8888, 1000, 1000, new unsigned char[1000 * 1000 * 4](), "frame");
  ASSERT_TRUE(tiled.initializeTiledRendering());
  EXPECT_FALSE(engine.isComputeFrameOnlyIfPreviousWasConsumed());
  int failures = 0, tiles = 0;
  for (;;) {
    if (tiled.renderNextTile()) {
      std::uint32_t column = 0, row = 0;
      tiled.getTileCoords(std::uint32_t(tiles++), column, row);
      qzTiledRendering::InsertSubImg(&frame, tiled.getLastRenderedTile(), int(column * 112), int(row * 16));
      continue;
    }
    if (!tiled.hasFailed()) break;
    ++failures;
    EXPECT_EQ(tiled.getNoRemainingTiles(), 9u * 63u - 2u) << "the failed tile is not counted";
  }
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(tiles, 9 * 63);
  EXPECT_EQ(tiled.getNoRemainingTiles(), 0u);
  EXPECT_FALSE(tiled.renderNextTile());
  EXPECT_FALSE(tiled.hasFailed());
  ASSERT_TRUE(tiled.finalizeTiledRendering());

  expectSetUpOfTheDirectFrame(engine);

  // The same frame drawn at once.
  engine.resizeContext(Wm4::Vector2<int>(1000, 1000));
  engine.setFrustum({-2, 2, -2, 2, 1, 100});
  qz::qzImage* direct = nullptr;
  ASSERT_TRUE(engine.screenShot(direct));
  std::unique_ptr<qz::qzImage> owned(direct);
  EXPECT_EQ(std::memcmp(frame.GetData(), direct->GetData(), 1000 * 1000 * 4), 0);
}

TEST(TiledRendering, RestartedPassPutsBackTheEngineAsBeforeTheFirst) {
  PaintingEngine engine([](float, float, int) { return rgba(1, 2, 3, 255); });
  setUpTheDirectFrame(engine);
  qzTiledRendering tiled(&engine);
  tiled.setFullFrameResolution(64, 64);
  tiled.setTileResolution(32, 32);
  ASSERT_TRUE(tiled.initializeTiledRendering());
  ASSERT_TRUE(tiled.renderNextTile());
  // Started again without finalising: the engine now shows the tile
  // context and the last tile's frustum, which are not what goes back.
  ASSERT_TRUE(tiled.initializeTiledRendering());
  EXPECT_EQ(tiled.getNoRemainingTiles(), 4u);
  ASSERT_TRUE(tiled.renderNextTile());
  ASSERT_TRUE(tiled.finalizeTiledRendering());
  expectSetUpOfTheDirectFrame(engine);
}

/// The lower-left 16 x 16 tile of a 32 x 32 frame over (-1, 1)^2, four
/// samples a pixel; null when the pass refused it.
const qz::qzImage* firstSuperSampledTile(PaintingEngine& engine, qzTiledRendering& tiled) {
  engine.setFrustum({-1, 1, -1, 1, 1, 10});
  tiled.setFullFrameResolution(32, 32);
  tiled.setTileResolution(16, 16);
  if (!tiled.setSuperSamplingMode(qzTiledRendering::SUPERSAMPLING_4) || !tiled.initializeTiledRendering() ||
      !tiled.renderNextTile())
    return nullptr;
  return tiled.getLastRenderedTile();
}

TEST(TiledRendering, SuperSamplingJittersWithinThePixelAndAveragesByAlpha) {
  struct Case {
    const char* what;
    PaintingEngine::tPaint paint;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"opaque flat colour", [](float, float, int) { return rgba(200, 100, 50, 255); }, rgba(200, 100, 50, 255)},
      {"transparent everywhere", [](float, float, int) { return rgba(200, 100, 50, 0); }, 0u},
      // Two opaque samples of four and two transparent ones of another
      // colour: the colour of the opaque ones, half the alpha.
      {"half covered",
       [](float, float, int shot) { return shot % 4 < 2 ? rgba(90, 60, 30, 255) : rgba(255, 255, 255, 0); },
       rgba(90, 60, 30, 127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintingEngine engine(c.paint);
    qzTiledRendering tiled(&engine);
    const qz::qzImage* tile = firstSuperSampledTile(engine, tiled);
    ASSERT_TRUE(tile);
    for (int i = 0; i < 16 * 16; ++i) {
      std::uint32_t word;
      std::memcpy(&word, tile->GetData() + 4 * i, 4);
      ASSERT_EQ(word, c.expected) << "pixel " << i;
    }
    // One sample in each column and row of a 4 x 4 grid in the pixel.
    ASSERT_EQ(engine.windows.size(), 4u);
    const float pixel = (2.0f / 32.0f);
    const int permutation[] = {2, 0, 3, 1};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(engine.windows[std::size_t(i)].rMin, -1.0f + ((i + 0.5f) / 4.0f - 0.5f) * pixel, 1e-6f);
      EXPECT_NEAR(engine.windows[std::size_t(i)].uMin, -1.0f + ((permutation[i] + 0.5f) / 4.0f - 0.5f) * pixel,
                  1e-6f);
      EXPECT_NEAR(engine.windows[std::size_t(i)].rMax - engine.windows[std::size_t(i)].rMin, 1.0f, 1e-6f);
    }
    tiled.finalizeTiledRendering();
  }
}

TEST(TiledRendering, SuperSampledTileInAWiderScreenshotKeepsItsRows) {
  // Each pixel painted with its column and row in a 32 x 32 frame by two
  // samples of four, the other two transparent white.
  constexpr float kPixel = 2.0f / 32.0f;
  PaintingEngine engine([](float x, float y, int shot) {
    const auto gx = std::uint32_t(std::lround((x + 1.0f) / kPixel - 0.5f));
    const auto gy = std::uint32_t(std::lround((y + 1.0f) / kPixel - 0.5f));
    return shot % 4 < 2 ? rgba(gx & 0xFF, gy & 0xFF, 0, 255) : rgba(255, 255, 255, 0);
  });
  engine.margin = 5;
  qzTiledRendering tiled(&engine);
  const qz::qzImage* tile = firstSuperSampledTile(engine, tiled);
  ASSERT_TRUE(tile);
  ASSERT_EQ(tile->GetBound(0), 21);
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) {
      std::uint32_t word;
      std::memcpy(&word, tile->GetData() + 4 * (j * 21 + i), 4);
      ASSERT_EQ(word, rgba(std::uint32_t(i), std::uint32_t(j), 0, 127)) << i << "," << j;
    }
  tiled.finalizeTiledRendering();
}

TEST(TiledRendering, InsertSubImgClipsAndKeepsFormatsApart) {
  auto image = [](qz::qzImage::FormatMode format, int w, int h, unsigned char fill) {
    const std::size_t bytes = std::size_t(qz::qzImage::ByteSize(format, std::int64_t(w) * h));
    auto* data = new unsigned char[bytes];
    std::memset(data, fill, bytes);
    return std::make_unique<qz::qzImage>(format, w, h, data, "image");
  };
  auto destination = image(qz::qzImage::IT_RGBA8888, 4, 3, 0);
  auto source = image(qz::qzImage::IT_RGBA8888, 2, 2, 7);
  qzTiledRendering::InsertSubImg(destination.get(), source.get(), 3, 2);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(destination->GetData()[4 * (y * 4 + x)], (x == 3 && y == 2) ? 7 : 0) << x << "," << y;

  auto other = image(qz::qzImage::IT_RGB888, 2, 2, 9);
  qzTiledRendering::InsertSubImg(destination.get(), other.get(), 0, 0);
  qzTiledRendering::InsertSubImg(destination.get(), source.get(), -1, 0);
  qzTiledRendering::InsertSubImg(destination.get(), nullptr, 0, 0);
  EXPECT_EQ(destination->GetData()[0], 0);
}

} // namespace
