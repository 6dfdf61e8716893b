#pragma once

#include <KalKernel/BaseId.h>
#include <KalKernel/KalKernelExport.h>

#include <set>
#include <string>

namespace kal {

/// Follows one tiled screenshot and writes its capture result file. Called
/// on the render thread by kalScreenshotInterface, in the order started,
/// progress once per tile, computed once at the end.
class KALKERNEL_EXPORT kalScreenShotListener {
public:
  virtual ~kalScreenShotListener();

  /// The screenshot of outputPath is prepared, in jobCount tiles.
  virtual void onScreenshotStarted(const std::string& outputPath, int jobCount) = 0;
  /// The tile at jobIndex (0-based) begins; the kernel passes no text.
  virtual void onScreenshotProgress(const std::string& text, int jobIndex, int jobCount) = 0;
  /// All tiles are written. captureResultPath is what
  /// buildCaptureResultFileUtf8 returned; it is empty when a step of the
  /// screenshot failed (the log says which), and the job folder is then
  /// already gone. ids (empty without id extraction) may be taken over.
  virtual void onScreenshotComputed(const std::string& captureResultPath, std::set<BaseId>& ids) = 0;
  /// Writes the capture result file into jobFolder and returns its path, or
  /// an empty path (with a log line) when it could not be written whole.
  /// This one writes "res.conv": a Qt data stream (version 12, big-endian)
  /// of width, height, image format (int32 each), the output path (QString)
  /// and the tile count (int32); the id flag is not written.
  virtual std::string buildCaptureResultFileUtf8(const std::string& jobFolder, unsigned width, unsigned height,
                                                 unsigned imageFormat, unsigned tileCount, bool extractIds,
                                                 const std::string& outputPath);

protected:
  kalScreenShotListener() = default;
  kalScreenShotListener(const kalScreenShotListener&) = default;
  kalScreenShotListener& operator=(const kalScreenShotListener&) = default;
};

} // namespace kal
