/*
 * Checks the text overlay and the CSV output of qzStatisticsCollector against exact strings. Time
 * comes from a driven clock: the one render pass advances it by 5 ms and tick() adds 15, so a
 * frame lasts 20 ms and the measured figures are predictable. MeasuredEngine supplies a small
 * scene, two controllers and that pass, and the collector reports on them when a frame ends. The
 * CSV tests read the file back while output is still running, which shows when rows reach the
 * disk.
 */
#include "EngineTestSupport.h"
#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <stdlib.h>

using Level = qz::qzStatisticsCollector::InfoLevel;

namespace {

// Owns a fresh folder for the files of one test and deletes it with its contents when the test
// ends, also after a failed assertion.
class TempFolder {
public:
  TempFolder() {
    // A writable array is needed because mkdtemp replaces the X characters in place and returns a
    // pointer into it; the path is copied to mPath before the array goes away.
    char pattern[] = "/tmp/qzStatisticsTest.XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) mPath = made;
  }
  ~TempFolder() {
    // With an error code, remove_all reports a failed deletion here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
  std::string mPath;
};

// Opens the file anew on each call, so it sees only what has been written out so far. A file that
// cannot be opened gives no lines.
std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Its type name is what the statistics print, and the text it sets shows up only at the details
// level.
class NamedController : public qz::qzGenericControllerInterface {
public:
  void updateController(qz::qzGenericRenderingContext*) override { mStats = "did nothing"; }
  void clearController() override {}
};

/// An engine whose scene is a node holding one triangle, with one enabled
/// and one disabled controller and one pass that takes 5 ms of driven time.
struct MeasuredEngine : FakeEngine {
  // The clock is captured by reference in the pass's callback, so it has to outlive the engine;
  // the tests declare it first.
  explicit MeasuredEngine(DrivenEngineClock& clock) {
    auto* scene = new qz::qzScene();
    scene->attachChild(new qz::qzGeometry(qztest::vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                          qztest::indexBuffer({0, 1, 2})));
    setScene(scene);
    setCameraNode(new qz::qzCameraNode(new qz::qzCamera()));
    // Two controllers of the same type differ only in this flag, so the output shows a time for
    // one and "disabled", or -1 in CSV, for the other.
    off.setControllerEnabled(false);
    installController(&on);
    installController(&off);
    auto* timed = new RecordingPass("timed", nullptr);
    timed->mOnRun = [&clock] { clock.advance(5); };
    qz::qzGenericPassPipeline::Configuration configuration("C", "");
    configuration.pushPass(timed);
    getPipeline()->addConfiguration(configuration);
    getPipeline()->activateConfiguration("C", true);
  }
  /// One frame of 20 ms.
  void tick(DrivenEngineClock& clock) {
    updateEngine();
    restorePreviousFrame();
    // The pass has already moved the clock by 5 ms in this frame, so 15 more complete the 20.
    clock.advance(15);
  }
  NamedController on, off;
};

TEST(StatisticsCollector, OverlayShowsTheSceneTimesAndEntries) {
  DrivenEngineClock clock;
  MeasuredEngine engine(clock);
  qz::qzStatisticsCollector& stats = *engine.getStatCollector();
  stats.setInfoLevel(qz::qzStatisticsCollector::LEVEL_PASSES);
  for (int i = 0; i < 12; ++i) engine.tick(clock);
  EXPECT_FLOAT_EQ(stats.getLastAverageTimeBetweenFramesMs(), 20.0f);
  const std::string name = "class (anonymous namespace)::NamedController";
  // Names are right-aligned to 37 characters. This one has 44, so the padding is empty; the
  // condition keeps the unsigned subtraction from wrapping round.
  const std::string pad(name.size() < 37 ? 37 - name.size() : 0, ' ');
  // The two nodes are the scene and its geometry. A frame of 20 ms gives 1000 / 20 = 50 fps, and
  // "geodes" takes its plural from the node count, not from its own number.
  const std::vector<std::string> expected{
      "qzEngine ",
      "Version 3.0.0.30 2026-6",
      "Loaded scene 1 tris, 3 vertices in 2 nodes (1 geodes)",
      "Elapsed time between two frames : 20ms ( 50 fps)",
      "Rendered scene in 5ms ",
      " #Controller: " + pad + name + " -> 0 ms",
      " #Controller: " + pad + name + " -> disabled",
      " #Controller:           Engine scene private update -> 0 ms",
      "Update scene run in 0 ms",
      " #RenderPass:                   class RecordingPass -> 5 ms",
  };
  EXPECT_EQ(stats.getStatsResult(), expected);
  FakeView view;
  stats.draw(&view);
  EXPECT_EQ(view.mText, expected);
  EXPECT_EQ(view.mTextX, 10);
  EXPECT_EQ(view.mTextY, 15);

  // Details: the controller's text, the triangles drawn and the camera.
  stats.setInfoLevel(qz::qzStatisticsCollector::LEVEL_DETAILS);
  engine.updateEngine();
  // The triangles have to be added before endDrawFrame(), which builds the lines.
  stats.addRendereredTriangles(1234);
  stats.endDrawFrame(&engine);
  const std::vector<std::string> lines = stats.getStatsResult();
  // Details add two entries, triangles and camera. The controller's text adds none: it follows a
  // line break inside the controller's own entry.
  ASSERT_EQ(lines.size(), expected.size() + 2);
  EXPECT_EQ(lines[5], " #Controller: " + pad + name + " -> 0 ms\ndid nothing");
  EXPECT_EQ(lines[10], "Triangles : 1,234 tris");
  EXPECT_EQ(lines[11].substr(0, 14), "Camera:\t L: 0.");
  EXPECT_NE(lines[11].find(" | Perspective\n\t D: "), std::string::npos) << lines[11];
  EXPECT_NE(lines[11].find("\t N: "), std::string::npos) << lines[11];
}

TEST(StatisticsCollector, TheSceneSummaryIsKeptUntilTheSceneChanges) {
  qz::qzStatisticsCollector stats;
  stats.setInfoLevel(qz::qzStatisticsCollector::LEVEL_FRAME);
  FakeEngine engine;
  auto* scene = new qz::qzScene();
  engine.setScene(scene);
  stats.endDrawFrame(&engine);
  EXPECT_EQ(stats.getStatsResult()[2], "Loaded scene 0 tris, 0 vertices in 1 node (0 geode)");
  // Without a measured interval the rate is given as 0 and not computed from a division by 0.
  EXPECT_EQ(stats.getStatsResult()[3], "Elapsed time between two frames : 0ms ( 0 fps)");
  scene->attachChild(new qz::qzNode());
  stats.endDrawFrame(&engine);
  // The new child is not counted yet: the summary is reused until setModified() asks for a new
  // count.
  EXPECT_EQ(stats.getStatsResult()[2], "Loaded scene 0 tris, 0 vertices in 1 node (0 geode)");
  stats.setModified();
  stats.endDrawFrame(&engine);
  EXPECT_EQ(stats.getStatsResult()[2], "Loaded scene 0 tris, 0 vertices in 2 nodes (0 geodes)");
  stats.setInfoLevel(qz::qzStatisticsCollector::LEVEL_OFF);
  stats.endDrawFrame(&engine);
  EXPECT_EQ(stats.getStatsResult().size(), 5u);  // kept from the last frame with statistics
}

TEST(StatisticsCollector, CsvLinesAreWrittenInBatchesAndFlushedWhenTurnedOff) {
  DrivenEngineClock clock;
  TempFolder folder;
  MeasuredEngine engine(clock);
  qz::qzStatisticsCollector& stats = *engine.getStatCollector();
  stats.setInfoLevel(qz::qzStatisticsCollector::LEVEL_FRAME);
  const std::string path = folder.file("stats.csv");
  // Turning CSV on raises the level to details and remembers the previous one, which returns when
  // it is turned off. The title line is written at once.
  stats.setCSVOutput(true, path);
  EXPECT_EQ(stats.getInfoLevel(), qz::qzStatisticsCollector::LEVEL_DETAILS);
  EXPECT_EQ(linesOf(path), std::vector<std::string>{"Quorzel, QzCore statistics"});

  engine.tick(clock);  // CSV output starts with the next frame
  // These 24 rows are still held back, so the file shows just the title and the header.
  for (int i = 0; i < 24; ++i) engine.tick(clock);
  const std::string header =
      "class (anonymous namespace)::NamedController;class (anonymous namespace)::NamedController;"
      "Engine scene private update;Update scene;class RecordingPass;fps";
  EXPECT_EQ(linesOf(path), (std::vector<std::string>{"Quorzel, QzCore statistics", header}));
  engine.tick(clock);
  std::vector<std::string> lines = linesOf(path);
  // The 25th row completes the batch: title, header and 25 rows make 27 lines.
  ASSERT_EQ(lines.size(), 27u);
  // In header order: the enabled controller took 0 ms, the disabled one is marked -1, both update
  // times are 0 and the pass took 5 ms.
  EXPECT_EQ(lines[2], "0;-1;0;0;5;0;");     // no full window yet: 0 fps
  EXPECT_EQ(lines[26], "0;-1;0;0;5;50;");
  // While CSV output runs, the overlay holds only the fixed lines (and at
  // this level the camera).
  ASSERT_EQ(stats.getStatsResult().size(), 6u);
  EXPECT_EQ(stats.getStatsResult()[5].substr(0, 7), "Camera:");

  for (int i = 0; i < 5; ++i) engine.tick(clock);
  stats.setCSVOutput(false, "");
  // The five rows still waiting are written when output is turned off: 27 + 5 = 32.
  EXPECT_EQ(linesOf(path).size(), 32u);
  EXPECT_EQ(stats.getInfoLevel(), qz::qzStatisticsCollector::LEVEL_FRAME);
}

TEST(StatisticsCollector, EnablingAgainStartsANewFileAndKeepsTheLevelToRestore) {
  DrivenEngineClock clock;
  TempFolder folder;
  MeasuredEngine engine(clock);
  qz::qzStatisticsCollector& stats = *engine.getStatCollector();
  stats.setInfoLevel(qz::qzStatisticsCollector::LEVEL_PASSES);
  stats.setCSVOutput(true, folder.file("first.csv"));
  for (int i = 0; i < 4; ++i) engine.tick(clock);
  // Switching files flushes the rows waiting for the first one. The level to restore must stay
  // LEVEL_PASSES and not become the raised level now in force.
  stats.setCSVOutput(true, folder.file("second.csv"));
  EXPECT_EQ(linesOf(folder.file("first.csv")).size(), 5u);  // title, header, three frames
  for (int i = 0; i < 3; ++i) engine.tick(clock);
  stats.setCSVOutput(false, "");
  // The first frame after enabling gives no row, so three ticks leave title, header and two rows.
  EXPECT_EQ(linesOf(folder.file("second.csv")).size(), 4u);
  EXPECT_EQ(stats.getInfoLevel(), qz::qzStatisticsCollector::LEVEL_PASSES);

  // A file that cannot be opened takes nothing, and the engine runs on.
  stats.setCSVOutput(true, folder.file("missing/folder/stats.csv"));
  // Thirty frames go past the batch size of 25, so a batch also comes due while no file is open.
  for (int i = 0; i < 30; ++i) engine.tick(clock);
  stats.setCSVOutput(false, "");
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
  EXPECT_EQ(stats.getInfoLevel(), qz::qzStatisticsCollector::LEVEL_PASSES);
}

} // namespace
