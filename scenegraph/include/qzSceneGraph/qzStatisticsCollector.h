#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

class qz3DViewCoreInterface;
class qzEngineInterface;

/// Measures a running engine: frame intervals and draw times averaged over
/// 6 frames, the time of each controller and render pass, the loaded scene's
/// size, the triangles drawn and the camera. It keeps the overlay lines that
/// the view draws and can write one CSV line of timings per frame.
///
/// Owned by its engine, which hands it to its pipeline and hardware
/// renderer. Engine thread only; no lock. A CSV file that cannot be written
/// is not reported: nothing is queued for it.
class QZSCENEGRAPH_EXPORT qzStatisticsCollector {
public:
  enum InfoLevel : std::int32_t { LEVEL_OFF = 0, LEVEL_FRAME = 1, LEVEL_PASSES = 2, LEVEL_DETAILS = 3 };

  qzStatisticsCollector();
  virtual ~qzStatisticsCollector();
  qzStatisticsCollector(const qzStatisticsCollector&) = delete;
  qzStatisticsCollector& operator=(const qzStatisticsCollector&) = delete;

  void setInfoLevel(const InfoLevel& level);
  InfoLevel getInfoLevel() const;
  /// The scene changed: its summary is recomputed at the next frame end.
  void setModified();

  /// Starts (level 3, title written at once) or stops (lines written, level
  /// restored) the CSV output; the path goes to the file stream as it is.
  /// Enabling again while a file is open starts a new file.
  void setCSVOutput(bool enable, const std::string& path);

  void startUpdateScene();
  void addSceneUpdateStats(const std::string& name, float timeMs, const std::string& detail);
  void addPassStats(const std::string& name, float timeMs, const std::string& detail);
  void addStats(const std::string& category, const std::string& name, float timeMs, const std::string& detail);
  void addRendereredTriangles(std::uint32_t count);
  /// The triangles added since the current frame started.
  std::uint32_t getRenderedTriangles() const;

  void startDrawFrame();
  void endDrawFrame(qzEngineInterface* engine);

  /// Draws the overlay lines at (10, 15).
  void draw(qz3DViewCoreInterface* view);
  /// A copy of the overlay lines of the last frame end.
  std::vector<std::string> getStatsResult() const;
  float getLastAverageTimeBetweenFramesMs() const;

private:
  void computeStats(qzEngineInterface* engine);
  void writeQueuedLines();

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace qz
