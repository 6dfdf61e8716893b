/*
 * Checks the frustum splitter against grids worked out by hand. The tests cover the size, border
 * and frustum of the tiles, the order and numbering in which they are visited, the return of the
 * original camera to an engine, and the inputs for which no tiles are made. They share one camera
 * helper, and their splitters are used for several screenshots in a row where state carried over
 * from one to the next matters.
 */
#include <KalKernel/kalScreenshotFrustumSplitter.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzScene.h>

#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSceneGraph/qzPointer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using kal::kalScreenshotFrustumSplitter;

// The frame is away from the origin and looks along +y with +z up, so a camera left at some
// default would be noticed.
qz::qzPointer<qz::qzCamera> camera(float fovY = 40.0f, float aspect = 1.5f) {
  qz::qzPointer<qz::qzCamera> c(new qz::qzCamera());
  c->SetFrame(Wm4::Vector3<float>(1, 2, 3), Wm4::Vector3<float>(0, 1, 0), Wm4::Vector3<float>(0, 0, 1),
              Wm4::Vector3<float>(1, 0, 0));
  c->SetFrustum(fovY, aspect, 0.5f, 900.0f);
  return c;
}

TEST(KalKernelFrustumSplitter, TilesCoverThePictureWithBordersAtItsPixelScale) {
  // The border is 22 final pixels, so 22, 88 and 176 here, and a tile keeps at most 2048 minus two
  // borders: 2004, 1872 or 1696. Thus 1920 * 4 = 7680 splits into four times 1872 and 192. Padded
  // sizes round up to 16: 1000 + 44 = 1044 becomes 1056.
  struct Case {
    int width, height;
    kalScreenshotFrustumSplitter::SSAA s;
    int border;
    std::vector<int> keptWidths, keptHeights;
    int maxWidth, maxHeight;
  } cases[] = {
      {1000, 500, kalScreenshotFrustumSplitter::SSAA_NONE, 22, {1000}, {500}, 1056, 544},
      {1920, 1080, kalScreenshotFrustumSplitter::SSAA_4X, 88, {1872, 1872, 1872, 1872, 192}, {1872, 1872, 576},
       2048, 2048},
      {300, 200, kalScreenshotFrustumSplitter::SSAA_8X, 176, {1696, 704}, {1600}, 2048, 1952},
  };
  kalScreenshotFrustumSplitter splitter;
  const auto cam = camera();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " S " << int(c.s));
    float fov = 0.0f;
    splitter.createJobs(c.width, c.height, c.s, cam, qz::qzCamera::CONSTANT_VERTICAL_FOV, fov);
    EXPECT_EQ(splitter.getTileBorder(), c.border);
    // Fatal on a mismatch, because the loop below indexes the expected lists by column and row.
    ASSERT_EQ(splitter.getJobsCount(), int(c.keptWidths.size() * c.keptHeights.size()));
    EXPECT_EQ(splitter.getMaxTileWidth(), c.maxWidth);
    EXPECT_EQ(splitter.getMaxTileHeight(), c.maxHeight);
    // The stored camera keeps the original frustum; fov is the vertical
    // angle at the picture's aspect (the same under this policy).
    float fovY = 0, aspect = 0, dMin = 0, dMax = 0;
    ASSERT_TRUE(splitter.getCamera().GetFrustum(fovY, aspect, dMin, dMax));
    EXPECT_NEAR(aspect, 1.5f, 1e-5f);
    EXPECT_NEAR(fov, 40.0f, 1e-3f);
    const float halfHeight = 0.5f * std::tan(20.0f * 3.14159265f / 180.0f);
    // Uses the picture's proportions, not the camera's 1.5: the vertical angle is held and the
    // width follows the picture.
    const float halfWidth = halfHeight * float(c.width) / float(c.height);
    // The frustum's extent per supersampled pixel on the near plane. For 1000 x 500 the half width
    // is about 0.364 and px about 0.000728, so a tile at x = -22 has its left edge near -0.380.
    const float px = 2 * halfWidth / float(c.width * int(c.s)), py = 2 * halfHeight / float(c.height * int(c.s));
    for (const kal::kalScreenshotJob& job : splitter.getJobs()) {
      EXPECT_EQ(job.innerWidth, c.keptWidths[job.column]);
      EXPECT_EQ(job.innerHeight, c.keptHeights[job.row]);
      // Only the last column or row is smaller than the first, so whole steps of the first size
      // give the position. The border puts the first tile at a negative one.
      EXPECT_EQ(job.x, int(job.column) * c.keptWidths[0] - c.border);
      EXPECT_EQ(job.y, int(job.row) * c.keptHeights[0] - c.border);
      EXPECT_EQ(job.innerX, job.x + c.border);
      EXPECT_EQ(job.innerY, job.y + c.border);
      EXPECT_EQ(job.width % 16, 0);
      EXPECT_GE(job.width, job.innerWidth + 2 * c.border);
      // Rounding up to 16 adds fewer than 16 pixels beyond the two borders.
      EXPECT_LT(job.width, job.innerWidth + 2 * c.border + 16);
      EXPECT_LE(job.width, 2048);
      EXPECT_LE(job.height, 2048);
      EXPECT_NEAR(job.left, -halfWidth + float(job.x) * px, 1e-5f);
      EXPECT_NEAR(job.right - job.left, float(job.width) * px, 1e-5f);
      EXPECT_NEAR(job.bottom, -halfHeight + float(job.y) * py, 1e-5f);
      EXPECT_NEAR(job.top - job.bottom, float(job.height) * py, 1e-5f);
      EXPECT_FLOAT_EQ(job.near, 0.5f);
      EXPECT_FLOAT_EQ(job.far, 900.0f);
    }
  }
  // The first case exactly: one padded tile of 1056 x 544 at (-22, -22).
  float fov = 0.0f;
  splitter.createJobs(1000, 500, kalScreenshotFrustumSplitter::SSAA_NONE, cam, qz::qzCamera::CONSTANT_VERTICAL_FOV,
                      fov);
  const kal::kalScreenshotJob& only = splitter.getJobs()[0];
  EXPECT_EQ(std::make_pair(only.width, only.height), std::make_pair(1056, 544));
  EXPECT_EQ(std::make_pair(only.x, only.y), std::make_pair(-22, -22));
}

TEST(KalKernelFrustumSplitter, TilesAreVisitedInASerpentineAndNumberedForLife) {
  kalScreenshotFrustumSplitter splitter;
  const auto cam = camera();
  float fov = 0.0f;
  EXPECT_EQ(splitter.getCurrentJob(), nullptr);
  // 5000 x 3000 without supersampling: tiles of 2004, 3 columns and 2 rows.
  splitter.createJobs(5000, 3000, kalScreenshotFrustumSplitter::SSAA_NONE, cam,
                      qz::qzCamera::CONSTANT_VERTICAL_FOV, fov);
  // createJobs selects no tile; the first nextJob does.
  EXPECT_EQ(splitter.getCurrentJob(), nullptr);
  EXPECT_EQ(splitter.getCurrentJobIndex(), -1);
  std::vector<std::pair<int, int>> order;
  std::vector<int> ids;
  while (const kal::kalScreenshotJob* job = splitter.nextJob()) {
    EXPECT_EQ(splitter.getCurrentJob(), job);
    order.emplace_back(job->row, job->column);
    ids.push_back(job->jobId);
  }
  // The second row runs back from the right, so consecutive tiles are always neighbours.
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 1}, {1, 0}}));
  EXPECT_EQ(splitter.getCurrentJob(), nullptr);
  // Asking again after the end must stay at the end and not start over.
  EXPECT_EQ(splitter.nextJob(), nullptr);
  EXPECT_EQ(splitter.getCurrentJob(), nullptr);
  // Numbers are given in row order before the sort and never reused.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 6, 5, 4}));

  splitter.createJobs(1920, 1080, kalScreenshotFrustumSplitter::SSAA_4X, cam, qz::qzCamera::CONSTANT_VERTICAL_FOV,
                      fov);
  ASSERT_EQ(splitter.getJobsCount(), 15);
  // With five columns, index 5 opens the second row, which runs backwards and so begins at column
  // 4. The first screenshot used ids 1 to 6, hence the 7 below.
  EXPECT_EQ(splitter.getJobs()[5].row, 1);
  EXPECT_EQ(splitter.getJobs()[5].column, 4);
  EXPECT_EQ(splitter.getJobs()[0].jobId, 7);
  EXPECT_EQ(splitter.getCurrentJobIndex(), -1);
}

// After the screenshot the engine gets the original camera back, whatever
// was done to its camera meanwhile.
TEST(KalKernelFrustumSplitter, TheOriginalCameraGoesBackToTheEngine) {
  qz::qzSoftwareRendererEngine engine;
  qz::qzPointer<qz::qzScene> scene(new qz::qzScene());
  qz::qzPointer<qz::qzCameraNode> node(new qz::qzCameraNode(new qz::qzCamera()));
  engine.setScene(scene);
  engine.setCameraNode(node);
  kalScreenshotFrustumSplitter splitter;
  const auto original = camera(35.0f, 1.25f);
  float fov = 0.0f;
  splitter.createJobs(800, 400, kalScreenshotFrustumSplitter::SSAA_2X, original, qz::qzCamera::CONSTANT_VERTICAL_FOV,
                      fov);
  // Location and frustum are moved well away from the original, so the checks below pass only if
  // both are really restored.
  engine.setCameraLocation(Wm4::Vector3<float>(9, 9, 9), false, false);
  engine.setCameraFrustum(80.0f, 3.0f, 2.0f, 10.0f, true);
  splitter.resetOriginalCamera(&engine);
  // The camera follows its node's world frame.
  node->UpdateGS(true);
  const qz::qzCamera* restored = engine.getCamera();
  ASSERT_NE(restored, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(restored->GetLocation()[i], original->GetLocation()[i], 1e-5f);
    EXPECT_NEAR(restored->GetDVector()[i], original->GetDVector()[i], 1e-5f);
    EXPECT_NEAR(restored->GetUVector()[i], original->GetUVector()[i], 1e-5f);
  }
  float fovY = 0, aspect = 0, dMin = 0, dMax = 0;
  ASSERT_TRUE(restored->GetFrustum(fovY, aspect, dMin, dMax));
  EXPECT_NEAR(fovY, 35.0f, 1e-3f);
  // The picture is 800 x 400 with an aspect of 2, so 1.25 shows that the camera's own value came
  // back and not the one used for the tiles.
  EXPECT_NEAR(aspect, 1.25f, 1e-5f);
  EXPECT_NEAR(dMin, 0.5f, 1e-6f);
  EXPECT_NEAR(dMax, 900.0f, 1e-3f);
}

TEST(KalKernelFrustumSplitter, EmptySizesAndAMissingCameraMakeNoJobs) {
  kalScreenshotFrustumSplitter splitter;
  const auto cam = camera();
  float fov = 7.0f;
  splitter.createJobs(100, 100, kalScreenshotFrustumSplitter::SSAA_NONE, cam, qz::qzCamera::CONSTANT_VERTICAL_FOV,
                      fov);
  // One tile exists before the refused calls, so a count of zero afterwards shows that a refusal
  // also discards the earlier jobs.
  ASSERT_EQ(splitter.getJobsCount(), 1);
  // Beyond 65536 tiles a side or 2^20 tiles the grid is refused: its
  // positions are 16-bit and it would never end.
  for (auto [w, h, withCamera] : {std::tuple{0, 100, true}, {100, -1, true}, {100, 100, false},
                                  {2004 * 65537 / 4, 1, true}, {2004 * 1025 / 4, 2004 * 1025 / 4, true}}) {
    // At a factor of 4 a tile keeps 1872. The fourth case is 131,336,148 supersampled pixels wide,
    // which makes 70,159 columns. The fifth has 1098 tiles a side, allowed by itself, but
    // 1,205,604 in all is above 2^20.
    splitter.createJobs(w, h, kalScreenshotFrustumSplitter::SSAA_4X, withCamera ? cam.get() : nullptr,
                        qz::qzCamera::CONSTANT_VERTICAL_FOV, fov);
    EXPECT_EQ(splitter.getJobsCount(), 0);
    EXPECT_EQ(splitter.nextJob(), nullptr);
  }
}

} // namespace
