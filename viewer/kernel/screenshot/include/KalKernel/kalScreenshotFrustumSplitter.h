#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzEngineInterface;
}

namespace kal {

/// One tile of a screenshot. Pixel quantities are supersampled pixels of the
/// whole picture ((width x S) by (height x S)), x to the right, y upwards from
/// the bottom edge. A plain record.
struct kalScreenshotJob {
  /// Frustum extent of the padded tile, border included.
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float top = 0.0f;
  float near = 0.0f;
  float far = 0.0f;
  /// Unique for the life of the splitter that made it.
  std::int32_t jobId = 0;
  /// Lower-left corner of the padded tile (the first row and column start at
  /// minus the border).
  std::int32_t x = 0;
  std::int32_t y = 0;
  /// Padded size: kept size plus twice the border, rounded up to 16.
  std::int32_t width = 0;
  std::int32_t height = 0;
  /// The kept area.
  std::int32_t innerX = 0;
  std::int32_t innerY = 0;
  std::int32_t innerWidth = 0;
  std::int32_t innerHeight = 0;
  /// Row 0 is the bottom row, column 0 the left one.
  std::uint16_t column = 0;
  std::uint16_t row = 0;
};

/// Cuts the frustum of a screenshot into tiles of at most 2048 x 2048
/// supersampled pixels (border and padding included; full tiles are square)
/// and hands them out in a serpentine from the bottom-left corner, each
/// tile next to the previous one. Job numbers keep growing across the
/// screenshots made with one splitter.
///
/// Render thread only; the jobs returned stay valid until the next
/// createJobs. A target size of 0 or less, a null camera, or a grid of more
/// than 65536 tiles a side or 2^20 tiles in all is refused with a log line
/// and leaves no job.
class KALKERNEL_EXPORT kalScreenshotFrustumSplitter {
public:
  /// The linear supersampling factor S, used as such in all arithmetic.
  enum SSAA { SSAA_NONE = 1, SSAA_2X = 2, SSAA_4X = 4, SSAA_8X = 8 };

  kalScreenshotFrustumSplitter();
  virtual ~kalScreenshotFrustumSplitter();
  kalScreenshotFrustumSplitter(const kalScreenshotFrustumSplitter&) = delete;
  kalScreenshotFrustumSplitter& operator=(const kalScreenshotFrustumSplitter&) = delete;

  /// Replaces the jobs. The camera is expected to have a symmetric
  /// perspective frustum; verticalFov receives the vertical field of view of
  /// the camera widened or narrowed to width / height under the policy. The
  /// stored copy of the camera keeps the original frustum.
  void createJobs(int width, int height, SSAA ssaa, const qz::qzCamera* camera,
                  qz::qzCamera::ConstantFovPolicy policy, float& verticalFov);
  /// The next job (null past the last one); it becomes current.
  const kalScreenshotJob* nextJob();
  /// Null before the first nextJob and past the last job.
  const kalScreenshotJob* getCurrentJob() const;

  int getCurrentJobIndex() const { return mCurrentJob; }
  int getJobsCount() const { return int(mJobs.size()); }
  int getMaxTileWidth() const { return mMaxTileWidth; }
  int getMaxTileHeight() const { return mMaxTileHeight; }
  int getTileBorder() const { return mBorder; }
  int getScreenshotWidth() const { return mWidth; }
  int getScreenshotHeight() const { return mHeight; }
  SSAA getSSAA() const { return mSSAA; }
  const qz::qzCamera& getCamera() const { return *mCamera; }
  const std::vector<kalScreenshotJob>& getJobs() const { return mJobs; }

  /// Gives the engine the original camera back: axes, location, then the
  /// four-value frustum.
  void resetOriginalCamera(qz::qzEngineInterface* engine) const;

  /// Largest supersampled tile side, border and padding included.
  static constexpr int kMaxTileSize = 2048;

private:
  qz::qzPointer<qz::qzCamera> mCamera;
  std::vector<kalScreenshotJob> mJobs;
  int mWidth = 1;
  int mHeight = 1;
  int mMaxTileWidth = 0;
  int mMaxTileHeight = 0;
  int mBorder = 0;
  SSAA mSSAA = SSAA_NONE;
  int mCurrentJob = -1;
  int mNextJobId = 1;
};

} // namespace kal
