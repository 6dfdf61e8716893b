/*
 * Runs qzStitchArtifactRemover on small textured meshes and examines the diagnostic picture it
 * writes: green for plain triangle edges, red and blue for the two sides of a seam, white for
 * positions that several vertices share. The fixture starts the libraries once for all its tests.
 * pictureOf deletes the old file, runs the remover and loads the new picture; the tests then count
 * pixels by colour or look at single ones.
 */
#include "BakerTestMeshes.h"
#include "quad/qzStitchDiagnosticFile.h"

#include <qzMeshLib/qzStitchArtifactRemover.h>

#include <qzImgDrivers/qzImgDriversInit.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace bakertest;
using meshtest::tTriangles;
using meshtest::tVector3f;

// Side of the picture in pixels. pixel and count take it as the row length, so it must match what
// the remover writes; one test compares it with the loaded image's bounds.
constexpr int kSize = 2048;

// Black pixels are background and are counted nowhere. A non-zero other means that some pixel has
// none of the pure colours.
struct tPictureCounts {
  int green = 0, red = 0, blue = 0, white = 0, other = 0;
};

// The picture is written through the image file driver and read back
// through it.
class StitchArtifactRemoverTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::initializeQzImgDrivers();
  }
  static void TearDownTestSuite() {
    // The path is fetched while the libraries are still running; they are then shut down in the
    // reverse order of SetUpTestSuite. The picture's whole directory is removed, and the error
    // code keeps a failed removal from throwing.
    const std::string path = qz::meshlib::stitchDiagnosticPath();
    std::error_code ignored;
    if (!path.empty())
      std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
    qz::terminateQzImgDrivers();
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }

  /// Runs the remover on the mesh and reads its picture back.
  static qz::qzPointer<qz::qzImage> pictureOf(const qz::qzTriMesh& mesh) {
    const std::string path = qz::meshlib::stitchDiagnosticPath();
    EXPECT_FALSE(path.empty());
    // Without this, a picture left by an earlier run could be loaded in place of a missing new
    // one. Removing a file that does not exist is no error.
    std::filesystem::remove(path);
    testing::internal::CaptureStdout();
    qzStitchArtifactRemover(mesh).removeArtifacts();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "begin fill\ndone?\ndone\nok\n");
    qz::qzPointer<qz::qzImage> picture;
    // IT_RGB888 asks for the three bytes per pixel on which pixel relies. A failed load is only
    // recorded here, because a function that returns a value cannot use ASSERT; callers therefore
    // check the pointer.
    EXPECT_TRUE(qz::qzIoManager::get().getImageIOManager().loadImage(picture, path, "read back",
                                                                     qz::qzImage::IT_RGB888));
    return picture;
  }

  static const unsigned char* pixel(const qz::qzImage& picture, int x, int y) {
    // Rows follow one another without padding: pixel (2, 1) starts at byte (2048 + 2) * 3 = 6150.
    // x and y must lie in 0 .. kSize - 1.
    return picture.GetData() + (std::size_t(y) * kSize + std::size_t(x)) * 3;
  }

  static tPictureCounts count(const qz::qzImage& picture) {
    tPictureCounts counts;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const unsigned char* p = pixel(picture, x, y);
        const int r = p[0], g = p[1], b = p[2];
        if (r == 0 && g == 0 && b == 0) continue;
        if (r == 0 && g == 255 && b == 0)
          ++counts.green;
        else if (r == 255 && g == 0 && b == 0)
          ++counts.red;
        else if (r == 0 && g == 0 && b == 255)
          ++counts.blue;
        else if (r == 255 && g == 255 && b == 255)
          ++counts.white;
        else
          ++counts.other;
      }
    return counts;
  }
};

// The unit square in z = 0 as two triangles; `split` gives the second
// triangle vertices of its own (same positions, texture points moved right
// by 0.5), so that the diagonal is a seam.
qz::qzPointer<qz::qzTriMesh> square(bool split) {
  if (!split)
    return texturedMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}},
                        {{0.1f, 0.1f}, {0.4f, 0.1f}, {0.4f, 0.4f}, {0.1f, 0.4f}});
  // The diagonal is now edge 0 - 2 of one triangle and edge 3 - 4 of the other: equal positions
  // but different vertices.
  return texturedMesh(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {3, 4, 5}},
      {{0.1f, 0.1f}, {0.4f, 0.1f}, {0.4f, 0.4f}, {0.6f, 0.1f}, {0.9f, 0.4f}, {0.6f, 0.4f}});
}

TEST_F(StitchArtifactRemoverTest, MarksSeamsAndSharedPositionsOnly) {
  // Three triangles on one side (0, 0, 0) - (1, 0, 0), each with vertices of
  // its own: a non-manifold run of three edges, not a seam.
  const qz::qzPointer<qz::qzTriMesh> fan = texturedMesh({{0, 0, 0},
                                                         {1, 0, 0},
                                                         {0, 1, 0},
                                                         {0, 0, 0},
                                                         {1, 0, 0},
                                                         {0, -1, 0},
                                                         {0, 0, 0},
                                                         {1, 0, 0},
                                                         {0, 0, 1}},
                                                        {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}},
                                                        {{0.1f, 0.1f},
                                                         {0.2f, 0.1f},
                                                         {0.1f, 0.2f},
                                                         {0.4f, 0.1f},
                                                         {0.5f, 0.1f},
                                                         {0.4f, 0.2f},
                                                         {0.7f, 0.1f},
                                                         {0.8f, 0.1f},
                                                         {0.7f, 0.2f}});
  // seam expects red and blue pixels together, shared expects white ones. The fan shows that the
  // two are independent.
  const struct {
    const char* name;
    qz::qzPointer<qz::qzTriMesh> mesh;
    bool seam, shared;
  } cases[] = {
      // The diagonal's two edges share their vertices: a run of two, no seam.
      {"shared vertices", square(false), false, false},
      {"split diagonal", square(true), true, true},
      {"three edges on one side", fan, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qz::qzPointer<qz::qzImage> picture = pictureOf(*c.mesh);
    ASSERT_TRUE(picture);
    const tPictureCounts counts = count(*picture);
    EXPECT_GT(counts.green, 0);
    EXPECT_EQ(counts.other, 0);
    EXPECT_EQ(counts.red > 0, c.seam);
    EXPECT_EQ(counts.blue > 0, c.seam);
    EXPECT_EQ(counts.white > 0, c.shared);
  }
}

TEST_F(StitchArtifactRemoverTest, SeamEdgesAndSharedCornersLandOnTheirPixels) {
  const qz::qzPointer<qz::qzImage> picture = pictureOf(*square(true));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetBound(0), kSize);
  EXPECT_EQ(picture->GetBound(1), kSize);
  // The first seam edge runs (0.1, 0.1) - (0.4, 0.4) in red, the second
  // (0.6, 0.1) - (0.9, 0.4) in blue; their ends are shared positions.
  const int at01 = int(kSize * 0.1f), at04 = int(kSize * 0.4f), at06 = int(kSize * 0.6f);
  // The fractions are cut off, so at01 is 204, at04 is 819 and middle is 511. The blue edge has
  // the same slope, which puts its pixel at x = 1228 + 307 = 1535 in the same row.
  const int middle = (at01 + at04) / 2;
  const struct {
    int x, y;
    unsigned char r, g, b;
  } pixels[] = {
      {middle, middle, 255, 0, 0},
      {at06 + (middle - at01), middle, 0, 0, 255},
      {at01, at01, 255, 255, 255},
      {at06, at01, 255, 255, 255},
      // A plain triangle edge along the bottom, row 0.1: green.
      {middle, at01, 0, 255, 0},
  };
  for (const auto& p : pixels) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    const unsigned char* bytes = pixel(*picture, p.x, p.y);
    EXPECT_EQ(bytes[0], p.r);
    EXPECT_EQ(bytes[1], p.g);
    EXPECT_EQ(bytes[2], p.b);
  }
}

TEST_F(StitchArtifactRemoverTest, TexturePointsOutsideTheSquareLandOnItsBorder) {
  const qz::qzPointer<qz::qzTriMesh> mesh =
      texturedMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}},
                   {{-0.5f, 0.25f}, {1.5f, 0.25f}, {0.5f, 0.75f}});
  const qz::qzPointer<qz::qzImage> picture = pictureOf(*mesh);
  ASSERT_TRUE(picture);
  // The edge at 0.25 lies in row 512, and its ends at -0.5 and 1.5 are expected at columns 0 and
  // 2047, so it covers the whole row.
  const int row = kSize / 4;
  for (const int column : {0, kSize / 2, kSize - 1}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(pixel(*picture, column, row)[1], 255);
  }
}

TEST_F(StitchArtifactRemoverTest, MeshWithoutTrianglesGetsALineAndNoPicture) {
  const std::string path = qz::meshlib::stitchDiagnosticPath();
  // Clears any earlier picture, so that the check at the end tells whether this run wrote one.
  std::filesystem::remove(path);
  const qz::qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(nullptr, nullptr);
  testing::internal::CaptureStdout();
  qzStitchArtifactRemover(*mesh).removeArtifacts();
  const std::string printed = testing::internal::GetCapturedStdout();
  // The message has to name the method, and the absence of "begin fill" shows that the remover
  // stopped before drawing.
  EXPECT_NE(printed.find("removeArtifacts"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("begin fill"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
