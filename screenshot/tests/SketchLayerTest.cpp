#include "JobFolderFixture.h"

#include <Screenshot/ScreenshotExitCode.h>
#include <Screenshot/ScreenshotExtResources.h>

#include <Drawing/PrimitiveModel.h>

#include <QBuffer>
#include <QImage>

#include <cstdlib>

namespace {

using screenshottest::TileBytes;

class ScreenshotSketchLayer : public screenshottest::JobFolder {
public:
  /// A white 256 x 128 RGB job of one tile, rows of 768 bytes.
  void writeWhiteJob(const QVariantMap& sketch, const QVariantMap& resources = {}) {
    writeJob({{"targetwidth", 256u}, {"targetheight", 128u}, {"format", 13u}, {"tilecount", 1u}, {"outfile", output},
              {"fitwidth", true}, {"2dset", sketch}, {"resources", resources}});
    TileBytes tile(768);
    for (int y = 0; y < 128; ++y) tile.record(std::uint64_t(y) * 768, std::vector<unsigned char>(768, 255));
    writeTile(0, tile);
  }
  static QVariantMap sketchOf(const QVariantList& primitives) {
    kv::drawing::model::PrimitiveModel model;
    for (const QVariant& primitive : primitives) EXPECT_GE(model.addPrimitive(primitive.toMap()), 0);
    QVariantMap map;
    EXPECT_TRUE(model.toQVariantMap(map));
    return map;
  }
};

// The reference was drawn by this program once and looked at: a light blue
// rectangle edged in red on the left, the word on the right, over white.
TEST_F(ScreenshotSketchLayer, ARectangleAndATextMatchTheReference) {
  writeWhiteJob(sketchOf({QVariantMap{{"type", "Rectangle"}, {"rect", QVariantList{-800, -300, 600, 500}},
                                      {"parameters", QVariantMap{{"borderColor", "#ff0000"}, {"borderSize", 12},
                                                                 {"fillColor", "#80c0ff"}}}},
                          QVariantMap{{"type", "Text"}, {"pos", QVariantList{100, -150}}, {"width", 700},
                                      {"html", "Screenshot"}, {"isRichText", false}}}));
  ASSERT_EQ(runInProcess({jobPath}), SCREENSHOT_OK);
  const QImage written = QImage(output).convertToFormat(QImage::Format_RGB32);
  if (qEnvironmentVariableIsSet("SCREENSHOT_WRITE_REFERENCE")) written.save(SCREENSHOT_TEST_DATA "/sketch-reference.png");
  const QImage reference = QImage(SCREENSHOT_TEST_DATA "/sketch-reference.png").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(written.size(), QSize(256, 128));
  ASSERT_EQ(reference.size(), written.size());
  // Anti-aliased edges and glyphs may differ a little between font and
  // rasteriser versions; a missing or moved primitive differs in many pixels.
  int differing = 0, drawn = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      const QRgb a = written.pixel(x, y), b = reference.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      if (d > 64) ++differing;
      if (b != qRgb(255, 255, 255)) ++drawn;
    }
  EXPECT_GT(drawn, 200);
  EXPECT_LE(differing, 256 * 128 / 200);
}

TEST_F(ScreenshotSketchLayer, PicturesComeOnlyFromTheJobsResources) {
  const ScreenshotExtResources resources({{"img_a.png", QByteArray("png bytes")}, {"été", QByteArray("x")}});
  QByteArray bytes("kept");
  EXPECT_FALSE(resources.getResource("img_missing.png", bytes));
  EXPECT_EQ(bytes, "kept");
  EXPECT_TRUE(resources.getResource("img_a.png", bytes));
  EXPECT_EQ(bytes, "png bytes");
  EXPECT_TRUE(resources.getResource(QString("été").toUtf8(), bytes));
  EXPECT_EQ(bytes, "x");
  ScreenshotExtResources writable({});
  EXPECT_FALSE(writable.addResource("img_b.png", "data"));
  EXPECT_FALSE(writable.getResource("img_b.png", bytes));
}

// A layer whose picture is not among the resources is drawn without it.
TEST_F(ScreenshotSketchLayer, AMissingPictureLeavesTheImageAsAssembled) {
  writeWhiteJob(sketchOf({QVariantMap{{"type", "Image"}, {"center", QVariantList{0, 0}}, {"resourceid", "img_gone.png"}}}));
  ASSERT_EQ(runInProcess({jobPath}), SCREENSHOT_OK);
  const QImage written = QImage(output).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(written.size(), QSize(256, 128));
  EXPECT_EQ(written.pixel(128, 64), qRgb(255, 255, 255));
}

} // namespace
