/*
 * Turns a picture size and a camera into overlapping padded tiles, then serves as a cursor over
 * them. createJobs drops the old list, checks the limits, fixes border and tile step, reads the
 * aspect-corrected frustum through the stored camera, and finally fills and sorts the grid. The
 * cursor starts before the first tile, so nextJob has to run once before getCurrentJob returns
 * anything. The stored camera is what resetOriginalCamera later hands to the engine.
 */
#include <KalKernel/kalScreenshotFrustumSplitter.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cstdint>

namespace kal {

namespace {

// For values of 0 or more: 433 becomes 448, while 2048 stays 2048.
int roundUpTo16(int value) { return (value + 15) / 16 * 16; }

// Beyond this the pixel positions of a job no longer fit their 32-bit fields.
constexpr std::int64_t kMaxSupersampledSide = std::int64_t(1) << 30;
// Grid positions are 16-bit; a million tiles is already days of rendering.
constexpr std::int64_t kMaxGridSide = 1 << 16;
constexpr std::int64_t kMaxJobs = 1 << 20;

} // namespace

kalScreenshotFrustumSplitter::kalScreenshotFrustumSplitter() : mCamera(new qz::qzCamera()) {}

kalScreenshotFrustumSplitter::~kalScreenshotFrustumSplitter() = default;

void kalScreenshotFrustumSplitter::createJobs(int width, int height, SSAA ssaa, const qz::qzCamera* camera,
                                              qz::qzCamera::ConstantFovPolicy policy, float& verticalFov) {
  // Cleared before any check, so a refused call leaves no job; pointers from earlier calls dangle
  // from here on.
  mJobs.clear();
  mCurrentJob = -1;
  mWidth = width;
  mHeight = height;
  mSSAA = ssaa;
  mMaxTileWidth = 0;
  mMaxTileHeight = 0;
  const int s = int(ssaa);
  // The products are formed in 64 bits here, which lets the int products below go without overflow
  // checks. A refusal leaves verticalFov unwritten.
  if (width <= 0 || height <= 0 || !camera || s < 1 || std::int64_t(width) * s > kMaxSupersampledSide ||
      std::int64_t(height) * s > kMaxSupersampledSide) {
    qz::qzLogObject(qz::CRITICAL, "Screenshot", qz::qzLog::editPtr())
        << "kalScreenshotFrustumSplitter::createJobs refused: size " << width << " x " << height << ", SSAA " << s
        << (camera ? "" : ", no camera");
    return;
  }

  // The border is the multiple of S just above 21 S, so that it is a whole
  // number of target pixels.
  mBorder = (21 * s / s + 1) * s;
  // S 4 gives 22 x 4 = 88 supersampled pixels, or 22 target pixels, on each side.
  const int b = mBorder;
  const int fullWidth = width * s, fullHeight = height * s;
  // One step g serves both axes. At S 4 the cap is 2048 - 176 = 1872, so kept area plus borders is
  // at most 2048, and rounding up to 16 cannot pass that.
  int g = std::min(std::max(fullWidth, fullHeight), kMaxTileSize - 2 * b);
  if (g % s != 0) {
    g = (g / s + 1) * s;
    if (g + 2 * b > kMaxTileSize) g -= s;
  }

  // Rounded-up division: 4000 pixels at g 1872 need 3 columns. Checked before the loops, because
  // column and row are stored in 16 bits.
  const std::int64_t columns = (std::int64_t(fullWidth) + g - 1) / g, rows = (std::int64_t(fullHeight) + g - 1) / g;
  if (columns > kMaxGridSide || rows > kMaxGridSide || columns * rows > kMaxJobs) {
    qz::qzLogObject(qz::CRITICAL, "Screenshot", qz::qzLog::editPtr())
        << "kalScreenshotFrustumSplitter::createJobs refused: size " << width << " x " << height << ", SSAA " << s
        << " needs " << columns << " x " << rows << " tiles";
    return;
  }

  // The stored camera answers for the aspect-corrected frustum once and then
  // keeps the original one.
  mCamera->SetFrame(camera->GetLocation(), camera->GetDVector(), camera->GetUVector(), camera->GetRVector());
  mCamera->SetFrustum(camera->GetFrustum());
  float fov = 0.0f, aspect = 0.0f, nearValue = 0.0f, farValue = 0.0f;
  // Has to be read before SetAspectRatio changes the frustum; the result also decides which form
  // is restored below.
  const bool symmetric = mCamera->GetFrustum(fov, aspect, nearValue, farValue);
  float original[6];
  std::copy(camera->GetFrustum(), camera->GetFrustum() + 6, original);
  mCamera->SetAspectRatio(float(width) / float(height), policy);
  verticalFov = mCamera->GetVerticalFov();
  float left = 0.0f, right = 0.0f, bottom = 0.0f, top = 0.0f, dMin = 0.0f, dMax = 0.0f;
  mCamera->GetFrustum(left, right, bottom, top, dMin, dMax);
  // A frustum without a four-value form (off-centre) is put back as it was.
  if (symmetric)
    mCamera->SetFrustum(fov, aspect, nearValue, farValue);
  else
    mCamera->SetFrustum(original);

  // Frustum units per supersampled pixel. With left -1, right 1 and 4000 pixels, px is 0.0005.
  const float px = (right - left) / float(fullWidth);
  const float py = (top - bottom) / float(fullHeight);
  for (int r = 0; std::int64_t(r) * g < fullHeight; ++r) {
    const int keptHeight = std::int64_t(r + 1) * g <= fullHeight ? g : fullHeight - r * g;
    const int y = r * g - b;
    for (int c = 0; std::int64_t(c) * g < fullWidth; ++c) {
      // The last column keeps only the remainder: 4000 - 2 x 1872 = 256.
      const int keptWidth = std::int64_t(c + 1) * g <= fullWidth ? g : fullWidth - c * g;
      kalScreenshotJob job;
      job.x = c * g - b;
      job.y = y;
      // Padding added by the rounding falls on the right and top, as x and y do not move: 101 kept
      // pixels at S 1 need 145 and get 160.
      job.width = roundUpTo16(keptWidth + 2 * b);
      job.height = roundUpTo16(keptHeight + 2 * b);
      job.innerX = job.x + b;
      job.innerY = job.y + b;
      job.innerWidth = keptWidth;
      job.innerHeight = keptHeight;
      // Outer tiles reach past the picture's frustum: x = -88 with left -1 and px 0.0005 gives
      // -1.044.
      job.left = left + float(job.x) * px;
      job.right = job.left + float(job.width) * px;
      job.bottom = bottom + float(job.y) * py;
      job.top = job.bottom + float(job.height) * py;
      job.near = dMin;
      job.far = dMax;
      // Not reset by createJobs, so a job of a new screenshot never repeats an earlier id.
      job.jobId = mNextJobId++;
      job.column = std::uint16_t(c);
      job.row = std::uint16_t(r);
      mMaxTileWidth = std::max(mMaxTileWidth, job.width);
      mMaxTileHeight = std::max(mMaxTileHeight, job.height);
      mJobs.push_back(job);
    }
  }
  // Serpentine: even rows left to right, odd rows right to left.
  std::sort(mJobs.begin(), mJobs.end(), [](const kalScreenshotJob& a, const kalScreenshotJob& o) {
    // Ids were given before this sort, so they do not follow visiting order: a 3 x 3 grid is
    // visited as 1 2 3, 6 5 4, 7 8 9.
    if (a.row != o.row) return a.row < o.row;
    return a.row % 2 == 0 ? a.column < o.column : a.column > o.column;
  });
}

const kalScreenshotJob* kalScreenshotFrustumSplitter::nextJob() {
  // Stops at the job count, so further calls keep returning null.
  if (mCurrentJob < int(mJobs.size())) ++mCurrentJob;
  return getCurrentJob();
}

const kalScreenshotJob* kalScreenshotFrustumSplitter::getCurrentJob() const {
  if (mCurrentJob < 0 || mCurrentJob >= int(mJobs.size())) return nullptr;
  return &mJobs[std::size_t(mCurrentJob)];
}

void kalScreenshotFrustumSplitter::resetOriginalCamera(qz::qzEngineInterface* engine) const {
  if (!engine) return;
  engine->setCameraAxis(mCamera->GetDVector(), mCamera->GetUVector(), mCamera->GetRVector(), false, false);
  engine->setCameraLocation(mCamera->GetLocation(), false, false);
  float fov = 0.0f, aspect = 0.0f, nearValue = 0.0f, farValue = 0.0f;
  // An off-centre frustum has no field-of-view form and is passed as its six planes instead.
  if (mCamera->GetFrustum(fov, aspect, nearValue, farValue))
    engine->setCameraFrustum(fov, aspect, nearValue, farValue, true);
  else
    engine->setCameraFrustum(mCamera->GetRMin(), mCamera->GetRMax(), mCamera->GetUMin(), mCamera->GetUMax(),
                             mCamera->GetDMin(), mCamera->GetDMax(), true);
}

} // namespace kal
