/*
 * Gathers frame timings and scene counts and turns them into overlay text or semicolon-separated
 * CSV lines. startDrawFrame and endDrawFrame bracket a frame; timings reported through addStats
 * become CSV columns while csvActive is set, and text entries otherwise. endDrawFrame completes
 * the CSV line, renews the averages and has computeStats rebuild the overlay lines, which draw
 * hands to the view. startUpdateScene has to open each round of entries, since nothing else
 * empties them.
 */
#include <qzSceneGraph/qz3DViewCoreInterface.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineClock.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSceneGraphVersion.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzTriangles.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzMathUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

namespace qz {

namespace {
// Number of frames behind one average. The sums are divided and reset after the sixth frame, so
// the averages read 0 until then.
constexpr int kAveragingWindow = 6;
// Finished CSV lines are written in batches of this many.
constexpr std::size_t kCsvBatch = 25;
constexpr int kNameWidth = 37;

// Cuts to hundredths instead of rounding: 1.239 ms becomes 123.9, then 123, then 1.23 before it is
// formatted.
std::string timeText(float timeMs) {
  const float hundredths = std::trunc(timeMs * 100.0f) * 0.01f;
  return qzStringUtils::fromFloat(hundredths, 3, false);
}

/// Numbers in fixed notation in the classic locale, whatever the process's.
class FixedText {
public:
  // The stream keeps both settings, so they hold for later numbers until decimals() changes the
  // count.
  explicit FixedText(int decimals) {
    mStream.imbue(std::locale::classic());
    mStream << std::fixed << std::setprecision(decimals);
  }
  FixedText& operator<<(const std::string& text) {
    mStream << text;
    return *this;
  }
  FixedText& operator<<(const char* text) {
    mStream << text;
    return *this;
  }
  FixedText& operator<<(float value) {
    mStream << value;
    return *this;
  }
  // Affects only numbers written afterwards, which lets one block mix one and three decimals.
  FixedText& decimals(int count) {
    mStream << std::setprecision(count);
    return *this;
  }
  FixedText& vector(const Wm4::Vector3<float>& v) {
    mStream << v[0] << " " << v[1] << " " << v[2];
    return *this;
  }
  std::string str() const { return mStream.str(); }

private:
  std::ostringstream mStream;
};
} // namespace

struct qzStatisticsCollector::Private {
  std::vector<std::string> csvQueue;
  std::string csvHeader;
  std::string csvLine;
  std::ofstream csvFile;
  // What the caller asked for. csvActive follows it only at the end of a frame, so that the first
  // recorded line does not begin in the middle of one.
  bool csvRequested = false;
  // True means that no header is owed. setCSVOutput clears it for a new file, and the first
  // recorded frame sets it again.
  bool csvHeaderWritten = true;
  bool csvActive = false;
  qzEngineStopwatch frameTimer;
  qzEngineStopwatch drawTimer;
  // The scene the counts below belong to; it is only compared with the engine's scene, never read
  // through.
  const qzScene* sceneSeen = nullptr;
  InfoLevel infoLevel = LEVEL_OFF;
  int frameCounter = 0;
  float drawTimeSum = 0.0f;
  float frameIntervalSum = 0.0f;
  float averageFrameInterval = 0.0f;
  float averageDrawTime = 0.0f;
  std::uint32_t nodeCount = 0;
  std::uint32_t geodeCount = 0;
  std::uint32_t sceneTriangles = 0;
  std::uint32_t sceneVertices = 0;
  std::uint32_t renderedTriangles = 0;
  // Level from before the CSV output was enabled, put back when it is disabled.
  InfoLevel savedInfoLevel = LEVEL_OFF;
  std::vector<std::string> overlayLines;
  // Text entries since the last startUpdateScene; computeStats copies them behind the fixed
  // overlay lines.
  std::vector<std::string> entryLines;
  bool modified = false;

  // Adds to the counters without resetting them, so computeStats zeroes them first. A triangle
  // geometry counts as a node and as a geode, which makes nodeCount include geodeCount.
  void countScene(const qzSpatial* root) {
    for (qzSubtreeWalk walk(root); const qzSpatial* spatial = walk.next();) {
      if (spatial->IsDerived(qzTriangles::TYPE)) {
        const auto* triangles = static_cast<const qzTriangles*>(spatial);
        ++nodeCount;
        ++geodeCount;
        // Clamped before the cast, because -1 as an unsigned number would add 4294967295.
        sceneTriangles += std::uint32_t(std::max(0, triangles->GetTriangleQuantity()));
        // A geometry without vertex buffer counts no vertices.
        if (const qzVertexBuffer* vertices = triangles->getVertexBuffer().get())
          sceneVertices += std::uint32_t(std::max(0, vertices->GetVertexQuantity()));
        // Whatever hangs below a triangle geometry is not visited and so not counted.
        walk.skipChildren();
      } else if (spatial->IsDerived(qzNode::TYPE)) {
        ++nodeCount;
      }
    }
  }
};

qzStatisticsCollector::qzStatisticsCollector() : d(std::make_unique<Private>()) {
  d->csvFile.imbue(std::locale::classic());
}

// Writes the lines of an unfinished batch, which would otherwise be lost with the queue.
qzStatisticsCollector::~qzStatisticsCollector() {
  writeQueuedLines();
  d->csvFile.close();
}

void qzStatisticsCollector::setInfoLevel(const InfoLevel& level) { d->infoLevel = level; }
qzStatisticsCollector::InfoLevel qzStatisticsCollector::getInfoLevel() const { return d->infoLevel; }
// Only leaves a mark. The recount waits for the next computeStats, so many changes in one frame
// cost one walk.
void qzStatisticsCollector::setModified() { d->modified = true; }
float qzStatisticsCollector::getLastAverageTimeBetweenFramesMs() const { return d->averageFrameInterval; }
std::vector<std::string> qzStatisticsCollector::getStatsResult() const { return d->overlayLines; }
void qzStatisticsCollector::addRendereredTriangles(std::uint32_t count) { d->renderedTriangles += count; }
std::uint32_t qzStatisticsCollector::getRenderedTriangles() const { return d->renderedTriangles; }
void qzStatisticsCollector::startUpdateScene() { d->entryLines.clear(); }

// The queue is emptied even if the stream has failed, so lines for an unwritable file are dropped
// and not retried.
void qzStatisticsCollector::writeQueuedLines() {
  if (d->csvFile.good()) {
    for (const std::string& line : d->csvQueue) d->csvFile << line << '\n';
    d->csvFile.flush();
  }
  d->csvQueue.clear();
}

void qzStatisticsCollector::setCSVOutput(bool enable, const std::string& path) {
  if (!enable) {
    // The lines of the last, unfinished batch are kept, not dropped.
    writeQueuedLines();
    // Without this test, disabling an output that was never enabled would overwrite the caller's
    // level with the initial LEVEL_OFF.
    const bool wasRequested = d->csvRequested;
    d->csvActive = d->csvRequested = false;
    d->csvFile.close();
    if (wasRequested) d->infoLevel = d->savedInfoLevel;
    return;
  }
  // Enabling again starts a new file; the level to restore stays the one
  // from before the first enable.
  if (d->csvFile.is_open()) {
    writeQueuedLines();
    d->csvFile.close();
  }
  if (!d->csvRequested) d->savedInfoLevel = d->infoLevel;
  d->csvRequested = true;
  d->csvActive = false;
  // Set after the old level is saved. A level chosen through setInfoLevel while the output runs is
  // lost on disabling, which restores the saved one.
  d->infoLevel = LEVEL_DETAILS;
  d->csvHeader.clear();
  d->csvHeaderWritten = false;
  d->csvLine.clear();
  d->csvQueue.clear();
  // Removes error bits left from earlier use, such as closing a file that was not open, so that
  // good() below speaks of this file.
  d->csvFile.clear();
  d->csvFile.open(path, std::ios::out | std::ios::trunc);
  if (d->csvFile.good()) d->csvFile << "Quorzel, QzCore statistics" << '\n' << std::flush;
}

void qzStatisticsCollector::addSceneUpdateStats(const std::string& name, float timeMs, const std::string& detail) {
  addStats("Controller", name, timeMs, detail);
}

void qzStatisticsCollector::addPassStats(const std::string& name, float timeMs, const std::string& detail) {
  addStats("RenderPass", name, timeMs, detail);
}

// In CSV mode each call adds one column, and its name goes into the header during the first
// recorded frame only. Callers must therefore report the same entries in the same order in each
// frame, or values end up under the wrong names.
void qzStatisticsCollector::addStats(const std::string& category, const std::string& name, float timeMs,
                                     const std::string& detail) {
  if (d->csvActive) {
    if (!d->csvHeaderWritten) d->csvHeader += name + ";";
    // A negative time is written as well, so a disabled entry keeps its column.
    d->csvLine += qzStringUtils::fromFloat(timeMs, 3, false) + ";";
    return;
  }
  std::string entry;
  if (category.empty()) {
    entry = name + " run in " + timeText(timeMs) + " ms";
  } else {
    std::ostringstream field;
    // Pads short names on the left so that the arrows line up. setw never cuts, so a name over 37
    // characters pushes its arrow to the right.
    field << std::setw(kNameWidth) << std::right << name;
    entry = " #" + category + ": " + field.str();
    // A negative time is the mark for an entry that did not run.
    if (timeMs < 0.0f) {
      entry += " -> disabled";
    } else {
      entry += " -> " + timeText(timeMs) + " ms";
      if (d->infoLevel == LEVEL_DETAILS && !detail.empty()) entry += "\n" + detail;
    }
  }
  d->entryLines.push_back(entry);
}

// The frame timer runs from one start to the next and so includes work between frames, while the
// draw timer covers only the span up to endDrawFrame.
void qzStatisticsCollector::startDrawFrame() {
  d->frameTimer.stop();
  d->frameIntervalSum += float(d->frameTimer.elapsedMs());
  d->frameTimer.start();
  d->drawTimer.start();
  d->renderedTriangles = 0;
}

// The draw timer stops first, which keeps the file output and the statistics below out of the
// measured time. The CSV line is built before the averages are renewed, so its fps come from the
// last completed window.
void qzStatisticsCollector::endDrawFrame(qzEngineInterface* engine) {
  d->drawTimer.stop();
  d->drawTimeSum += float(d->drawTimer.elapsedMs());
  if (d->csvActive) {
    const bool good = d->csvFile.good();
    if (!d->csvHeaderWritten) {
      // Set even when the file is bad, so that addStats stops extending the header.
      d->csvHeaderWritten = true;
      if (good) d->csvFile << d->csvHeader << "fps" << '\n' << std::flush;
    }
    // An average of 0 means that no window is complete yet; it yields 0 fps instead of a division
    // by zero. An average of 20 ms gives 50.
    const float fps = d->averageFrameInterval == 0.0f ? 0.0f : 1000.0f / d->averageFrameInterval;
    d->csvLine += qzStringUtils::fromFloat(fps, 3, false) + ";";
    // A file that cannot be written gets no queue, so nothing piles up.
    if (good) d->csvQueue.push_back(d->csvLine);
    d->csvLine.clear();
    // Equality is enough: the queue grows by one line per frame and is emptied here at 25.
    if (good && d->csvQueue.size() == kCsvBatch) writeQueuedLines();
  } else {
    // This frame's entries have already gone to the text list, so recording starts with what
    // follows.
    d->csvActive = d->csvRequested;
  }
  if (++d->frameCounter == kAveragingWindow) {
    d->averageFrameInterval = d->frameIntervalSum / float(kAveragingWindow);
    d->averageDrawTime = d->drawTimeSum / float(kAveragingWindow);
    d->frameIntervalSum = d->drawTimeSum = 0.0f;
    d->frameCounter = 0;
  }
  computeStats(engine);
}

// At LEVEL_OFF nothing is touched: the previous overlay lines stay, and a pending modified mark
// waits until the level is raised.
void qzStatisticsCollector::computeStats(qzEngineInterface* engine) {
  if (d->infoLevel == LEVEL_OFF) return;
  d->overlayLines.clear();
  const qzScene* scene = engine ? engine->getScene() : nullptr;
  // Walking the whole scene each frame would be costly, so the counts are renewed only for another
  // scene pointer or after setModified.
  if (scene != d->sceneSeen || d->modified) {
    d->nodeCount = d->geodeCount = d->sceneTriangles = d->sceneVertices = 0;
    d->sceneSeen = scene;
    d->countScene(scene);
    d->modified = false;
  }
  d->overlayLines.push_back("qzEngine ");
  d->overlayLines.push_back(std::string("Version ") + qzSceneGraph::Version::GetDescStringMajorMinorReleaseRevisionDate());
  const std::string plural = d->nodeCount >= 2 ? "s" : "";
  d->overlayLines.push_back("Loaded scene " + qzMathUtils::FormatIntegerSeparator(d->sceneTriangles) + " tris, " +
                            qzMathUtils::FormatIntegerSeparator(d->sceneVertices) + " vertices in " +
                            std::to_string(d->nodeCount) + " node" + plural + " (" + std::to_string(d->geodeCount) +
                            " geode" + plural + ")");
  const float average = d->averageFrameInterval;
  // The cast drops the fraction: 16.7 ms gives 59.88 and shows as 59, whereas the CSV line keeps
  // the decimals.
  const unsigned fps = average == 0.0f ? 0u : unsigned(1000.0f / average);
  d->overlayLines.push_back("Elapsed time between two frames : " + qzStringUtils::fromFloat(average, 3, false) +
                            "ms ( " + qzStringUtils::fromUInt(fps, 1) + " fps)");
  d->overlayLines.push_back("Rendered scene in " + qzStringUtils::fromFloat(d->averageDrawTime, 3, false) + "ms ");
  d->overlayLines.insert(d->overlayLines.end(), d->entryLines.begin(), d->entryLines.end());
  if (d->infoLevel != LEVEL_DETAILS) return;
  if (d->renderedTriangles != 0) {
    std::ostringstream line;
    line << "Triangles : " << std::setw(5) << std::right << qzMathUtils::FormatIntegerSeparator(d->renderedTriangles)
         << " tris";
    d->overlayLines.push_back(line.str());
  }
  // Without a camera node the block is left out.
  const qzCameraNode* node = engine ? engine->getCameraNode() : nullptr;
  const qzCamera* camera = node ? node->getCamera() : nullptr;
  if (!camera) return;
  float rMin, rMax, uMin, uMax, dMin, dMax;
  camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
  FixedText block(1);
  block << "Camera:\t L: ";
  block.vector(camera->GetLocation()) << " | " << (camera->isPerspective() ? "Perspective" : "Orthographic") << "\n";
  block.decimals(3) << "\t D: ";
  block.vector(camera->GetDVector()) << "\n\t U: ";
  block.vector(camera->GetUVector()) << "\n\t R: ";
  block.vector(camera->GetRVector()) << "\n";
  block.decimals(1) << "\t N: " << dMin << " -> F: " << dMax << " (" << (dMax - dMin) << ")"
                    << " | U [" << uMin << ", " << uMax << "] | R [" << rMin << ", " << rMax << "]";
  d->overlayLines.push_back(block.str());
}

// Shows the lines of the last computeStats; a null view draws nothing.
void qzStatisticsCollector::draw(qz3DViewCoreInterface* view) {
  if (view) view->drawText(10, 15, d->overlayLines);
}

} // namespace qz
