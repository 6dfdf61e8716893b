/*
 * Turns the rendered tiles of a screenshot into files in a job folder and asks a listener to build
 * the picture from them. prepareForNewScreenShotUtf8 plans the tiles, prepareResources makes
 * buffers for the largest one, saveToFile reduces and writes them one at a time, and
 * onAllTilesComputed closes the job. The order matters, because the buffer sizes come from the
 * plan and prepareResources also empties the collected ids. A failed write sets mFailed while the
 * later tiles still run; at the end the listener then gets an empty path. mWrittenFiles lists what
 * may be deleted, so foreign files in the folder survive.
 */
#include <KalKernel/kalScreenshotInterface.h>

#include <KalKernel/kalScreenShotListener.h>

#include <QzIppLib/QzIppLib.h>

#include <qzSystem/SystemError.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

namespace kal {

namespace {

constexpr const char* kLogQualifier = "Screenshot";
constexpr const char* kResultFileName = "res.conv";
constexpr const char* kWatermarkResource = ":/screenshotWorklow/cameraInterface/watermark.png";
// The watermark grid is anchored to the picture at this offset.
constexpr int kWatermarkOffsetX = 27;
constexpr int kWatermarkOffsetY = 53;

qz::qzLogObject critical() { return qz::qzLogObject(qz::CRITICAL, kLogQualifier, qz::qzLog::editPtr()); }

// Qt's image formats, by the numbers the capture result file stores.
constexpr int kFormatArgb32 = 5;
constexpr int kFormatRgb888 = 13;

// Lowest byte first whatever the host's own order: 3000 (0x0BB8) in 4 bytes becomes B8 0B 00 00.
void putLittleEndian(unsigned char* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The bytes are widened before the shift, so a top byte of 128 or more does not run into the sign
// bit of an int.
std::uint32_t readLittleEndian32(const unsigned char* in) {
  return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
}

} // namespace

kalScreenshotInterface::kalScreenshotInterface() = default;

kalScreenshotInterface::~kalScreenshotInterface() { freeResources(false); }

bool kalScreenshotInterface::prepareForNewScreenShotUtf8(const std::string& outputPath, int width, int height,
                                                         const qz::qzCamera* camera,
                                                         kalScreenShotListener* listener, bool watermark,
                                                         qz::qzCamera::ConstantFovPolicy policy, bool alpha,
                                                         bool extractIds, kalScreenshotFrustumSplitter::SSAA ssaa,
                                                         float& verticalFov) {
  // Refused before a member changes, so a screenshot already under way is left as it was.
  if (!listener || width <= 0 || height <= 0 || !camera) {
    critical() << "kalScreenshotInterface::prepareForNewScreenShotUtf8 refused for \"" << outputPath << "\": "
               << (!listener ? "no listener" : !camera ? "no camera" : "empty size") << " (" << width << " x "
               << height << ")";
    return false;
  }
  mSplitter.createJobs(width, height, ssaa, camera, policy, verticalFov);
  // A picture that cannot be tiled would never end.
  if (mSplitter.getJobsCount() == 0) {
    critical() << "kalScreenshotInterface::prepareForNewScreenShotUtf8 refused for \"" << outputPath
               << "\": no tiles for " << width << " x " << height;
    // createJobs has already replaced the earlier tiles, so the earlier listener is dropped too:
    // with no tile left to finish, nothing would lead to its final call.
    mListener = nullptr;
    return false;
  }
  if (&outputPath != &mOutputPath) mOutputPath = outputPath;
  // An earlier screenshot's folder may still be read: its files are no
  // longer this object's to delete.
  if (mOutputPath + ".tmp/" != mJobFolder) mWrittenFiles.clear();
  // A second screenshot to the same path keeps the list of written files, so tiles left over from
  // the first are still deleted with the folder.
  mJobFolder = mOutputPath + ".tmp/";
  mFailed = false;
  if (!qz::qzDirUtils::MkpathUtf8(mJobFolder)) {
    critical() << "cannot create the screenshot job folder \"" << mJobFolder << "\": "
               << qz::SystemError(errno).toString();
    // The call still returns true. The job runs as a failed one, and the listener learns of it
    // through the empty path in onAllTilesComputed.
    mFailed = true;
  }
  mAlpha = alpha;
  mExtractIds = extractIds;
  mWatermarkEnabled = watermark;
  mNewScreenshot = true;
  mListener = listener;
  // The listener hears of the start while no tile is current; nextJob then selects the first one,
  // which is what the rendering side looks for.
  mListener->onScreenshotStarted(mOutputPath, mSplitter.getJobsCount());
  mSplitter.nextJob();
  return true;
}

// Ends the life of the files that onAllTilesComputed kept for a successful result. With false
// nothing happens here and the folder stays.
void kalScreenshotInterface::onScreenshotDone(bool deleteJobFolder) {
  if (deleteJobFolder) freeResources(true);
}

void kalScreenshotInterface::onJobBegin() {
  if (!mListener) return;
  mListener->onScreenshotProgress(std::string(), mSplitter.getCurrentJobIndex(), mSplitter.getJobsCount());
}

void kalScreenshotInterface::onAllTilesComputed() {
  if (!mListener) return;
  std::set<BaseId> ids;
  // Taken out before freeResources below, which clears mIds.
  ids.swap(mIds);
  const int format = mAlpha ? kFormatArgb32 : kFormatRgb888;
  std::string path;
  const std::string resultFile = mJobFolder + kResultFileName;
  // Asked before the listener runs: a result file that was there already is not claimed for
  // deletion when the listener returns an empty path.
  const bool resultFileWasThere = qz::qzDirUtils::FileExistsUtf8(resultFile);
  // A picture with a missing or broken tile is not handed on as done.
  if (!mFailed)
    path = mListener->buildCaptureResultFileUtf8(mJobFolder, unsigned(mSplitter.getScreenshotWidth()),
                                                 unsigned(mSplitter.getScreenshotHeight()), unsigned(format),
                                                 unsigned(mSplitter.getJobsCount()), mExtractIds, mOutputPath);
  // The result file is the job's own where the job's name is, and where the
  // listener made it and then gave up.
  if ((path == resultFile || (path.empty() && !resultFileWasThere && qz::qzDirUtils::FileExistsUtf8(resultFile))) &&
      std::find(mWrittenFiles.begin(), mWrittenFiles.end(), resultFile) == mWrittenFiles.end())
    mWrittenFiles.push_back(resultFile);
  // An empty path, from a failed tile or from the listener, deletes the tiles at once. Otherwise
  // they stay until onScreenshotDone(true).
  freeResources(path.empty());
  // The member is cleared before the call, so the listener may start its next screenshot from
  // inside it; clearing afterwards would wipe out the listener that one had just set.
  kalScreenShotListener* listener = mListener;
  mListener = nullptr;
  listener->onScreenshotComputed(path, ids);
}

void kalScreenshotInterface::prepareResources() {
  freeResources(false);
  const int s = int(mSplitter.getSSAA());
  const int maxWidth = mSplitter.getMaxTileWidth();
  const int maxHeight = mSplitter.getMaxTileHeight();
  const int channels = getNbPixelComponents();
  int resizeSize = 4 * maxWidth;
  if (s > 1 && maxWidth > 0 && maxHeight > 0) {
    const IppiRect source{0, 0, maxWidth, maxHeight};
    const IppiRect target{0, 0, maxWidth / s, maxHeight / s};
    // Colour tiles are averaged and id tiles take the nearest pixel. One work buffer serves both,
    // so it gets the larger of the two sizes.
    for (int interpolation : {int(IPPI_INTER_SUPER), int(IPPI_INTER_NN)}) {
      int size = 0;
      if (ippiResizeGetBufSize(source, target, channels, interpolation, &size) == ippStsNoErr)
        resizeSize = std::max(resizeSize, size);
    }
  }
  // Sized for the tile before reduction, since without supersampling it is copied whole: 1056 x
  // 544 pixels of 3 bytes take 1,723,392 bytes. The product is formed in 64 bits to keep a large
  // one from wrapping.
  const std::int64_t tileSize = std::int64_t(maxWidth) * maxHeight * (mExtractIds || mAlpha ? 4 : 3);
  if (resizeSize > 0) {
    mResizeBuffer = ippsMalloc_8u(resizeSize);
    mResizeBufferSize = mResizeBuffer ? resizeSize : 0;
  }
  // ippsMalloc_8u takes an int. A larger size leaves the buffer null, and the check below marks
  // the screenshot as failed.
  if (tileSize > 0 && tileSize <= 0x7FFFFFFF) {
    mTileBuffer = ippsMalloc_8u(int(tileSize));
    mTileBufferSize = mTileBuffer ? int(tileSize) : 0;
  }
  if ((resizeSize > 0 && !mResizeBuffer) || (tileSize > 0 && !mTileBuffer)) {
    critical() << "cannot allocate the screenshot buffers (" << resizeSize << " and " << tileSize << " bytes)";
    mFailed = true;
  }
}

void kalScreenshotInterface::freeResources(bool deleteJobFolder) {
  mIds.clear();
  if (deleteJobFolder) deleteJobFiles();
  ippsFree(mResizeBuffer);
  ippsFree(mTileBuffer);
  mResizeBuffer = nullptr;
  mTileBuffer = nullptr;
  mResizeBufferSize = 0;
  mTileBufferSize = 0;
}

void kalScreenshotInterface::deleteJobFiles() {
  for (const std::string& file : mWrittenFiles) {
    if (!qz::qzDirUtils::RemoveFileUtf8(file) && errno != ENOENT)
      critical() << "cannot delete the screenshot file \"" << file << "\": " << qz::SystemError(errno).toString();
  }
  mWrittenFiles.clear();
  // Only an empty folder goes: what others put there stays theirs.
  if (!mJobFolder.empty()) {
    const std::string folder = qz::qzStringUtils::convertCharset(mJobFolder, qz::qzStringUtils::UTF8,
                                                                 qz::qzStringUtils::LOCAL_CODEPAGE);
    // A folder that is not empty is reported as ENOTEMPTY or EEXIST depending on the system.
    // Neither is logged, nor is a folder that has already gone.
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
      critical() << "cannot delete the screenshot job folder \"" << mJobFolder
                 << "\": " << qz::SystemError(errno).toString();
  }
}

bool kalScreenshotInterface::saveToFile(const unsigned char* data, int bytesPerLine, bool flipVertically,
                                        bool isIdTile) {
  if (!mTileBuffer) return false;
  const kalScreenshotJob* job = mSplitter.getCurrentJob();
  if (!job || !data) return false;
  const int b = isIdTile || mAlpha ? 4 : 3;
  const int s = int(mSplitter.getSSAA());
  const int index = mSplitter.getCurrentJobIndex();
  const std::string name = mJobFolder + std::to_string(index) + (isIdTile ? ".tile.id" : ".tile");

  // 1. Reduce into the tile buffer.
  int imageWidth = job->width, imageHeight = job->height, rowLength = bytesPerLine;
  const IppiRect source{0, 0, job->width, job->height};
  const IppiRect target{0, 0, job->width / s, job->height / s};
  // Ids must not be blended: the average of ids 4 and 8 would be 6, which names something else.
  const int interpolation = isIdTile ? IPPI_INTER_NN : IPPI_INTER_SUPER;
  // The buffers were made for the largest tile of the screenshot current
  // when prepareResources ran, which need not be this job's.
  int workSize = 0;
  // With supersampling only the reduced tile has to fit: 2048 x 2048 at 4 is stored as 512 x 512.
  // Without it the rows are copied with their padding, so the full row length counts.
  const bool fits =
      bytesPerLine >= job->width * b &&
      (s > 1 ? std::int64_t(target.width) * target.height * b <= mTileBufferSize &&
                   ippiResizeGetBufSize(source, target, b, interpolation, &workSize) == ippStsNoErr &&
                   workSize <= mResizeBufferSize
             : std::int64_t(bytesPerLine) * job->height <= mTileBufferSize);
  if (!fits) {
    critical() << "screenshot tile \"" << name << "\" refused: " << job->width << " x " << job->height
               << " pixels, rows of " << bytesPerLine << " bytes, for a tile buffer of " << mTileBufferSize
               << " bytes";
    mFailed = true;
    return false;
  }
  if (s == 1) {
    std::memcpy(mTileBuffer, data, std::size_t(bytesPerLine) * std::size_t(job->height));
  } else {
    imageWidth = job->width / s;
    imageHeight = job->height / s;
    rowLength = b * imageWidth;
    const auto resize = b == 4 ? ippiResizeSqrPixel_8u_C4R : ippiResizeSqrPixel_8u_C3R;
    const IppStatus status = resize(data, {job->width, job->height}, bytesPerLine, source, mTileBuffer, rowLength,
                                    target, 1.0 / s, 1.0 / s, 0.0, 0.0, interpolation, mResizeBuffer);
    if (status != ippStsNoErr) {
      critical() << "screenshot tile \"" << name << "\" could not be reduced (status " << status << ")";
      mFailed = true;
      return false;
    }
  }

  // 2.-4. The tile image, flipped and watermarked as asked.
  if (flipVertically) {
    for (int i = 0; i < imageHeight / 2; ++i)
      std::swap_ranges(mTileBuffer + std::size_t(i) * rowLength, mTileBuffer + std::size_t(i) * rowLength + rowLength,
                       mTileBuffer + std::size_t(imageHeight - 1 - i) * rowLength);
  }
  if (mWatermarkEnabled && !isIdTile) {
    // The image wraps mTileBuffer without copying it, so the watermark is painted straight into
    // the bytes written below. Id tiles are left out because paint would change their ids.
    QImage image(mTileBuffer, imageWidth, imageHeight, rowLength, b == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    drawWatermark(job->innerX / s, job->innerY / s, imageWidth, imageHeight, image);
  }

  // 5.-7. The tile file: row length, then each kept row with its offset in
  // the assembled top-down picture.
  const int d = mSplitter.getTileBorder() / s;
  const int w = job->innerWidth / s, h = job->innerHeight / s;
  const int x0 = job->innerX / s, y0 = job->innerY / s;
  // Rows of the assembled picture are padded to 4 bytes: 1001 RGB pixels are 3003 bytes and take
  // 3004.
  const std::uint64_t stride = 4 * ((std::uint64_t(b) * std::uint64_t(mSplitter.getScreenshotWidth()) + 3) / 4);
  const std::uint64_t height = std::uint64_t(mSplitter.getScreenshotHeight());
  const std::size_t r = std::size_t(w) * std::size_t(b);
  const std::string localName =
      qz::qzStringUtils::convertCharset(name, qz::qzStringUtils::UTF8, qz::qzStringUtils::LOCAL_CODEPAGE);
  std::FILE* file = std::fopen(localName.c_str(), "wb");
  if (!file) {
    critical() << "cannot open the screenshot tile \"" << name << "\": " << qz::SystemError(errno).toString();
    mFailed = true;
    return false;
  }
  // Listed as soon as the file exists, even if writing it fails later, and only once when a tile
  // is written again.
  if (std::find(mWrittenFiles.begin(), mWrittenFiles.end(), name) == mWrittenFiles.end())
    mWrittenFiles.push_back(name);
  std::vector<unsigned char> record(8 + r);
  unsigned char header[4];
  putLittleEndian(header, r, 4);
  bool ok = std::fwrite(header, 1, 4, file) == 4;
  std::uint32_t lastId = 0;
  for (int i = 0; ok && i < h; ++i) {
    const unsigned char* row = mTileBuffer + std::size_t(d + i) * rowLength + std::size_t(d) * b;
    // Tile rows run from the bottom up and the picture from the top down. For 1000 x 500 RGB the
    // stride is 3000, so row 0 goes to 499 * 3000 = 1,497,000 and row 499 to 0.
    putLittleEndian(record.data(), (height - 1 - std::uint64_t(y0 + i)) * stride + std::uint64_t(b) * x0, 8);
    std::memcpy(record.data() + 8, row, r);
    ok = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    if (isIdTile) {
      // The set is probed only where the id changes along the picture.
      for (int p = 0; p < w; ++p) {
        // Id 0 is not collected and does not reset lastId, so a run of 7, 7, 0, 7 probes the set
        // once.
        const std::uint32_t id = readLittleEndian32(row + std::size_t(p) * 4);
        if (id != 0 && id != lastId) {
          mIds.insert(BaseId(id));
          lastId = id;
        }
      }
    }
  }
  // Kept now because fclose may overwrite errno. The result of fclose counts as well, since
  // buffered data may reach the disk only then.
  const int writeError = ok ? 0 : errno;
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    critical() << "cannot write the screenshot tile \"" << name
               << "\": " << qz::SystemError(ok ? errno : writeError).toString();
    // The name stays in mWrittenFiles; deleteJobFiles later finds the file gone and passes over it
    // quietly.
    qz::qzDirUtils::RemoveFileUtf8(name);
    mFailed = true;
    return false;
  }
  return true;
}

void kalScreenshotInterface::drawWatermark(int x, int y, int width, int height, QImage& image) {
  if (!mWatermark) {
    mWatermark = std::make_unique<QImage>(QString::fromLatin1(kWatermarkResource));
    if (mWatermark->isNull()) {
      *mWatermark = QImage(256, 256, QImage::Format_ARGB32);
      mWatermark->fill(QColor(255, 0, 0, 128));
    }
  }
  const int ww = mWatermark->width(), wh = mWatermark->height();
  // An empty watermark would divide by zero below.
  if (ww <= 0 || wh <= 0) return;
  QPainter painter(&image);
  // Starts at the grid cell that covers the image's first pixel, so neighbouring tiles continue
  // one pattern. With x = 468 and a 256 wide mark, c starts at 495 / 256 = 1 and is drawn at 256 -
  // 27 - 468 = -239, and the next one at 17.
  for (int r = (y + kWatermarkOffsetY) / wh; r * wh < y + kWatermarkOffsetY + height; ++r)
    for (int c = (x + kWatermarkOffsetX) / ww; c * ww < x + kWatermarkOffsetX + width; ++c)
      painter.drawImage(QRect(c * ww - kWatermarkOffsetX - x, r * wh - kWatermarkOffsetY - y, ww, wh), *mWatermark);
}

} // namespace kal
