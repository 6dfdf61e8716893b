#pragma once

#include <KalKernel/BaseId.h>
#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalScreenshotFrustumSplitter.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

class QImage;

namespace kal {

class kalScreenShotListener;

/// Runs one tiled screenshot: the job folder (the output path followed by
/// ".tmp/", which the screenshot program reads), the buffers, the tile files
/// ("<index>.tile" and "<index>.tile.id"), the set of instance ids seen, the
/// watermark and the listener calls. The render pass that draws the tiles
/// derives from it.
///
/// A screenshot whose job folder cannot be made, a tile file that cannot be
/// written whole or a tile the pass refuses make the screenshot fail: the
/// failure is logged with the file and the system error, the remaining
/// tiles are still visited, and at the end the listener gets an empty
/// capture result path, after the files of the job are gone. Only files the
/// job wrote (tile files and "res.conv") are ever deleted, and the folder
/// only when it is empty then; a folder of that name that existed before
/// keeps the rest of its content.
///
/// Render thread only. The listener is not owned and must outlive the
/// screenshot.
class KALKERNEL_EXPORT kalScreenshotInterface {
public:
  kalScreenshotInterface();
  /// Frees the buffers; the job folder stays.
  virtual ~kalScreenshotInterface();
  kalScreenshotInterface(const kalScreenshotInterface&) = delete;
  kalScreenshotInterface& operator=(const kalScreenshotInterface&) = delete;

  /// Starts a screenshot of width x height pixels rendered at S times that
  /// size, to be assembled at outputPath (UTF-8). False, with a log line and
  /// nothing changed, for a null listener, a size of 0 or less or a null
  /// camera; false too for a picture the splitter cannot tile (which leaves
  /// no job and no listener). Otherwise the jobs are made, the listener is
  /// told onScreenshotStarted and the first job becomes current.
  virtual bool prepareForNewScreenShotUtf8(const std::string& outputPath, int width, int height,
                                           const qz::qzCamera* camera, kalScreenShotListener* listener,
                                           bool watermark, qz::qzCamera::ConstantFovPolicy policy, bool alpha,
                                           bool extractIds, kalScreenshotFrustumSplitter::SSAA ssaa,
                                           float& verticalFov);
  /// With the flag, releases everything as freeResources(true) does; safe in
  /// any state. Without it, nothing.
  virtual void onScreenshotDone(bool deleteJobFolder);

  bool extractIds() const { return mExtractIds; }
  int getNbPixelComponents() const { return mAlpha ? 4 : 3; }
  const kalScreenshotFrustumSplitter& getSplitter() const { return mSplitter; }
  kalScreenshotFrustumSplitter& editSplitter() { return mSplitter; }
  const std::string& getOutputPath() const { return mOutputPath; }
  const std::string& getJobFolder() const { return mJobFolder; }
  const std::set<BaseId>& getIds() const { return mIds; }
  kalScreenShotListener* getListener() const { return mListener; }
  bool isNewScreenshot() const { return mNewScreenshot; }
  /// True once a step of the current screenshot failed.
  bool hasFailed() const { return mFailed; }
  int getTileBufferSize() const { return mTileBufferSize; }
  int getResizeBufferSize() const { return mResizeBufferSize; }

protected:
  /// Tells the listener that the current job begins.
  virtual void onJobBegin();
  /// After the last tile: the capture result file, then onScreenshotComputed
  /// and the listener is forgotten.
  void onAllTilesComputed();
  /// Writes the current job's tile file from its padded tile (width x height
  /// pixels of 3 or 4 bytes, 4 for an id tile or with alpha, bottom row
  /// first, rows bytesPerLine apart). Nothing before prepareResources. False
  /// when the tile could not be written whole (the screenshot has failed).
  bool saveToFile(const unsigned char* data, int bytesPerLine, bool flipVertically, bool isIdTile);
  /// The buffers of the current screenshot, sized for its largest tile.
  void prepareResources();
  /// Empties the id set and frees the buffers; with the flag, deletes the
  /// files the job wrote and then the job folder when it is empty.
  void freeResources(bool deleteJobFolder);
  /// Marks the current screenshot failed (the caller has logged why).
  void setFailed() { mFailed = true; }

  void clearNewScreenshotFlag() { mNewScreenshot = false; }

private:
  void drawWatermark(int x, int y, int width, int height, QImage& image);
  void deleteJobFiles();

  kalScreenshotFrustumSplitter mSplitter;
  bool mNewScreenshot = false;
  std::set<BaseId> mIds;
  std::string mOutputPath;
  std::string mJobFolder;
  std::unique_ptr<QImage> mWatermark;
  kalScreenShotListener* mListener = nullptr;
  unsigned char* mResizeBuffer = nullptr;
  int mResizeBufferSize = 0;
  unsigned char* mTileBuffer = nullptr;
  int mTileBufferSize = 0;
  bool mWatermarkEnabled = false;
  bool mAlpha = false;
  bool mExtractIds = false;
  bool mFailed = false;
  /// Tile files and result files written by this object and not deleted yet.
  std::vector<std::string> mWrittenFiles;
};

} // namespace kal
