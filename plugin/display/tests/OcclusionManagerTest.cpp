#include <LumerisPlugin/OcclusionHZBManager.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/OcclusionQueryValidator.h>
#include <LumerisPlugin/OcclusionResultsPass.h>

#include "OcclusionTestDoubles.h"
#include "QzLogCapture.h"
#include "SchedulingFiles.h"

#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzScene.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using occlusiontest::DepthDouble;
using occlusiontest::DepthScript;
using occlusiontest::QueryDouble;
using occlusiontest::QueryScript;

// Flattens a visibility to pairs of visibler id and flag bits, in published order, so that whole
// results can be compared at once.
std::vector<std::pair<std::uint32_t, std::uint8_t>> entries(const ofLoader::Visibility& visibility) {
  std::vector<std::pair<std::uint32_t, std::uint8_t>> out;
  for (const ofLoader::VisibilityInfo& info : visibility.mInfos) out.emplace_back(info.mVisiblerId, info.mFlags.getBits());
  return out;
}

/// A manager over doubles of the card's testers, with boxes read back from
/// a visiblers file of count boxes along +x (box i at x = 10 + i).
struct ManagerRig {
  // The folder must be declared before dmu: members are initialised in declaration order, and dmu
  // is built from its path.
  explicit ManagerRig(std::size_t count) : folder(makeFolder()), dmu(schedtest::dmuAt(folder)) {
    std::filesystem::create_directories(dmu.getBuildLocalCacheFolderUtf8());
    std::vector<schedtest::VisiblerSpec> visiblers;
    for (std::size_t i = 0; i < count; ++i) visiblers.push_back({{10.0f + float(i), 0.0f, 0.0f}, 0.25f, {1}});
    EXPECT_TRUE(schedtest::writeVisiblers(dmu.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed",
                                          dmu.getBuildProperties().getCompressionMethod(), visiblers));
    kv::OcclusionManager::Testers testers;
    // The double shares the script with the rig, so a test can change results after the manager is
    // built. The lambdas hold the rig's address, so a rig must stay where it was built.
    testers.mDepth = [this](const qz::qzTestData&) { return std::make_unique<DepthDouble>(depth); };
    testers.mQueries = [this](const qz::qzTestData&) { return std::make_unique<QueryDouble>(queries); };
    manager = std::make_unique<kv::OcclusionManager>(testers);
    // Loads the boxes, which counts as the first update of the depth tester; later tests rely on
    // that count staying at 1.
    EXPECT_TRUE(manager->newDMU(&dmu));
  }
  ~ManagerRig() {
    // The manager goes first, while the folder, the scripts and the rendering context it was given
    // still exist.
    manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  static std::string makeFolder() {
    std::string pattern = "/tmp/occlusion.XXXXXX";
    // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real path
    // when it is returned.
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern;
  }
  /// One frame: results, opaque test, ghost test (unless off), download.
  void frame(bool ghost = true) {
    qz::qzOpenGLPassRenderingContext* context = &gl.context;
    // Results come before the new tests, so they belong to the previous frame's camera and stamp.
    // In the very first frame the double already delivers the scripted bytes, though no test has
    // run.
    manager->processFrameResults(context);
    // Test 1 is the opaque one and marks boxes with 64 (visible) or 16 (cut only); test 2 is the
    // ghost one and uses 128 and 32.
    manager->runVisibilityTest(1, 64, 16, qz::TextureReference(), context);
    if (ghost) manager->runVisibilityTest(2, 128, 32, qz::TextureReference(), context);
    manager->finishFrameTests(context);
  }
  void setBytes(std::size_t count, std::uint8_t value) { depth->bytes.assign(count, value); }

  std::string folder;
  of::ofDMUInfo dmu;
  std::shared_ptr<DepthScript> depth = std::make_shared<DepthScript>();
  std::shared_ptr<QueryScript> queries = std::make_shared<QueryScript>();
  occlusiontest::Frame gl;
  std::unique_ptr<kv::OcclusionManager> manager;
};

TEST(LumerisDisplayOcclusion, OneResultByteDecodesToTheEntryFlags) {
  struct Row {
    std::uint8_t byte;
    bool entry;
    std::uint8_t flags;
  };
  // 64/128 visible to the opaque/ghost test, 16/32 cut only; flag bit 0 the
  // ghost test missed the box, bit 1 only cut planes reached it.
  const Row rows[] = {{192, true, 0}, {64, true, 1}, {48, true, 2}, {16, true, 3}, {0, false, 0}, {128 + 16, true, 0},
                      {8, false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.byte));
    ManagerRig rig(5);
    rig.setBytes(5, 0);
    rig.depth->bytes[3] = row.byte;
    rig.frame();
    const auto got = entries(rig.manager->getVisibility());
    if (row.entry) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].first, 3u);
      EXPECT_EQ(got[0].second, row.flags);
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
}

TEST(LumerisDisplayOcclusion, EntriesAreBoundByBothTheBoxesAndTheResults) {
  struct Row {
    std::size_t boxes, bytes;
    int count;
    std::size_t entries;
  };
  // The tester may report more results than there are boxes, or fewer.
  const Row rows[] = {{10, 12, 12, 10}, {12, 10, 10, 10}, {3, 3, 0, 0}, {0, 4, 4, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.boxes << " boxes, " << row.count << " results");
    ManagerRig rig(row.boxes);
    rig.setBytes(row.bytes, 64);
    rig.depth->count = row.count;
    rig.frame();
    EXPECT_EQ(rig.manager->getVisibility().mInfos.size(), row.entries);
  }
}

TEST(LumerisDisplayOcclusion, DiscardedResultsGiveAnEmptyVisibility) {
  ManagerRig rig(4);
  rig.setBytes(4, 192);
  rig.depth->discard = true;
  rig.frame();
  EXPECT_TRUE(rig.manager->getVisibility().mInfos.empty());
  // The discard flag is not reset here, yet four entries are expected: one discard covers one
  // result, and the next is published again.
  rig.frame();
  EXPECT_EQ(rig.manager->getVisibility().mInfos.size(), 4u);
}

TEST(LumerisDisplayOcclusion, AnEqualResultWithANewerStampIsNotPublishedAgain) {
  ManagerRig rig(6);
  rig.setBytes(6, 192);
  rig.frame();
  rig.frame();  // the first result with the camera and stamp of real tests
  ASSERT_TRUE(rig.manager->hasNewVisibility());
  const qz::Stamp stamp = rig.manager->getVisibility().mStamp;
  EXPECT_TRUE(stamp.isValid());
  // Clears the flag so that the next check sees only what the following frame does.
  rig.manager->clearNewVisibility();
  rig.frame();
  EXPECT_FALSE(rig.manager->hasNewVisibility());
  EXPECT_TRUE(rig.manager->getVisibility().mStamp == stamp);
  // The tester's own visibility keeps the old stamp too, not just the published copy.
  EXPECT_TRUE(rig.manager->getDepthBufferTest().getVisibility().mStamp == stamp);
  // A change of content is published with its own, newer stamp.
  rig.depth->bytes[0] = 0;
  rig.frame();
  EXPECT_TRUE(rig.manager->hasNewVisibility());
  EXPECT_TRUE(rig.manager->getVisibility().mStamp.isMoreRecentThan(stamp));
  EXPECT_EQ(rig.manager->getVisibility().mInfos.size(), 5u);
}

TEST(LumerisDisplayOcclusion, QueryResultsArePublishedWhileTheCameraStaysAndDroppedWhenItMoves) {
  ManagerRig rig(6);
  rig.setBytes(6, 192);
  ASSERT_TRUE(rig.manager->setOcclusionQueriesEnabled(true));
  // With no delay all boxes of a request are queried in a single frame, so the result can be taken
  // in the next one.
  rig.manager->setUpdateDelay(0);
  rig.queries->samples[{0, 2}] = 0;  // box 2 hidden by its opaque query
  rig.frame();                      // first depth result, default camera
  rig.frame();                      // result of real tests: submitted and queried
  ASSERT_EQ(rig.queries->frames.size(), 1u);
  EXPECT_EQ(rig.queries->frames[0][0].size(), 6u);
  rig.frame();  // the queries' result is taken
  EXPECT_EQ(rig.manager->getMode(), kv::OcclusionManager::Queries);
  const auto refined = entries(rig.manager->getVisibility());
  EXPECT_EQ(refined.size(), 5u);
  for (const auto& entry : refined) EXPECT_NE(entry.first, 2u);
  // Later equal depth results leave the refined set in place.
  rig.frame();
  EXPECT_EQ(rig.manager->getVisibility().mInfos.size(), 5u);

  // The camera moves between the tests and their results: depth results
  // again, the query result dropped, nothing submitted in that step.
  rig.manager->setUpdateDelay(1);
  rig.depth->bytes[5] = 0;
  rig.frame();  // new depth result: a request queried one box per frame
  ASSERT_TRUE(rig.manager->getValidator()->isPending());
  // Remembered to show that the step after the move submits no further queries.
  const std::size_t framesBefore = rig.queries->frames.size();
  occlusiontest::lookAlongX(rig.gl.camera, 1.0f);
  // Called alone, without new tests, so that the effect of the move on the old results can be seen
  // by itself.
  rig.manager->processFrameResults(&rig.gl.context);
  EXPECT_EQ(rig.manager->getMode(), kv::OcclusionManager::DepthBuffer);
  EXPECT_FALSE(rig.manager->getValidator()->isPending());
  EXPECT_FALSE(rig.manager->getValidator()->hasResult());
  EXPECT_EQ(rig.queries->frames.size(), framesBefore);
  // The tests made from the new place are published as they are.
  rig.manager->runVisibilityTest(1, 64, 16, qz::TextureReference(), &rig.gl.context);
  rig.manager->runVisibilityTest(2, 128, 32, qz::TextureReference(), &rig.gl.context);
  rig.manager->finishFrameTests(&rig.gl.context);
  rig.frame();
  // Box 5 is gone because its byte is now 0. Box 2 is back: only the dropped queries had hidden
  // it, and its depth byte is still 192.
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> depthResult = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  EXPECT_EQ(entries(rig.manager->getVisibility()), depthResult);
}

TEST(LumerisDisplayOcclusion, AResultWithoutTheRequestedGhostTestIsNeverQueried) {
  ManagerRig rig(4);
  rig.setBytes(4, 64);
  rig.manager->setOcclusionQueriesEnabled(true);
  // The ghost test is left out although the default flags ask for it, so however many frames pass,
  // the results stay incomplete for querying. They are still published as depth results.
  for (int i = 0; i < 4; ++i) rig.frame(false);
  EXPECT_FALSE(rig.manager->getValidator()->isPending());
  EXPECT_TRUE(rig.queries->frames.empty());
  EXPECT_EQ(rig.manager->getMode(), kv::OcclusionManager::DepthBuffer);
  EXPECT_EQ(rig.manager->getVisibility().mInfos.size(), 4u);
  // Asking for the opaque test alone lets the same results be queried.
  rig.manager->setTestFlags(ofLoader::VisibilityTestFlags::FromBooleans(true, false));
  // The bytes do not change here, so the old result is invalidated before the same content is
  // expected to lead to queries.
  rig.manager->invalidateVisibility(false);
  rig.frame(false);
  // The first frame runs the opaque test under the new flags; the second takes its result, which
  // can then be queried.
  rig.frame(false);
  EXPECT_FALSE(rig.queries->frames.empty());
}

TEST(LumerisDisplayOcclusion, AManualListStaysUntilAnEmptyListHandsBackToTheTests) {
  ManagerRig rig(8);
  rig.setBytes(8, 192);
  rig.frame();
  rig.frame();
  // The manual entries keep the order given, 5 before 2, and carry no flags.
  rig.manager->setManualVisibility({5, 2});
  EXPECT_EQ(rig.manager->getMode(), kv::OcclusionManager::Manual);
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> manual = {{5, 0}, {2, 0}};
  EXPECT_EQ(entries(rig.manager->getVisibility()), manual);
  rig.depth->bytes[7] = 0;  // a new depth result is not copied
  rig.frame();
  rig.frame();
  EXPECT_EQ(entries(rig.manager->getVisibility()), manual);

  rig.manager->setManualVisibility({});
  EXPECT_EQ(rig.manager->getMode(), kv::OcclusionManager::DepthBuffer);
  // Cleared after the hand-back, so a new visibility can only come from the frame that follows.
  rig.manager->clearNewVisibility();
  rig.frame();  // the depth result did not change, and is published anyway
  EXPECT_TRUE(rig.manager->hasNewVisibility());
  // Box 7 was hidden while the manual list was in force; the change appears only now, leaving 7 of
  // the 8 boxes.
  EXPECT_EQ(rig.manager->getVisibility().mInfos.size(), 7u);
}

TEST(LumerisDisplayOcclusion, EnablingQueriesMakesOneValidatorKeptWhenDisabled) {
  ManagerRig rig(4);
  EXPECT_EQ(rig.manager->getValidator(), nullptr);
  EXPECT_TRUE(rig.manager->setOcclusionQueriesEnabled(true));
  // Kept to compare addresses: enabling again, or after a disable, must return this same validator
  // and not a new one.
  const kv::OcclusionQueryValidator* first = rig.manager->getValidator();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(rig.manager->setOcclusionQueriesEnabled(true));
  EXPECT_EQ(rig.manager->getValidator(), first);

  rig.setBytes(4, 192);
  // With four boxes and a delay of 1 the request is still pending after the second frame, so
  // disabling has something to drop.
  rig.manager->setUpdateDelay(1);
  rig.frame();
  rig.frame();
  ASSERT_TRUE(first->isPending());
  // The return value is the resulting state, so false here means that the queries are off. The
  // pending request is dropped and does not return when they are enabled again.
  EXPECT_FALSE(rig.manager->setOcclusionQueriesEnabled(false));
  EXPECT_FALSE(first->isPending());
  EXPECT_TRUE(rig.manager->setOcclusionQueriesEnabled(true));
  EXPECT_EQ(rig.manager->getValidator(), first);
  EXPECT_FALSE(first->isPending());
}

TEST(LumerisDisplayOcclusion, VisiblerBoxesComeFromTheFileAndAreZeroOutsideIt) {
  ManagerRig rig(3);
  ASSERT_EQ(rig.manager->getVisiblerCount(), 3u);
  // Box 2 lies at x = 10 + 2 = 12, aligned with the axes and with half-size 0.25.
  const Wm4::Box3<float> box = rig.manager->getVisiblerBox(2);
  EXPECT_FLOAT_EQ(box.Center[0], 12.0f);
  EXPECT_FLOAT_EQ(box.Extent[1], 0.25f);
  EXPECT_FLOAT_EQ(box.Axis[2][2], 1.0f);
  // One index below and one just past the three boxes. The result is zero throughout, axes
  // included, so it is not a usable box.
  for (std::int32_t index : {-1, 3}) {
    const Wm4::Box3<float> none = rig.manager->getVisiblerBox(index);
    EXPECT_FLOAT_EQ(none.Center[0], 0.0f);
    EXPECT_FLOAT_EQ(none.Axis[0][0], 0.0f);
    EXPECT_FLOAT_EQ(none.Extent[0], 0.0f);
  }
  EXPECT_EQ(rig.depth->updates, 1);
}

TEST(LumerisDisplayOcclusion, AMissingVisiblersFileKeepsThePreviousBoxes) {
  ManagerRig rig(3);
  std::filesystem::remove(rig.dmu.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed");
  qztest::LogCapture log;
  EXPECT_FALSE(rig.manager->newDMU(&rig.dmu));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to load visiblers BB, visibility pass will not work"));
  EXPECT_EQ(rig.manager->getVisiblerCount(), 3u);
  // Still the one update from the rig's constructor: a failed load does not reach the tester.
  EXPECT_EQ(rig.depth->updates, 1);
  // A second frame whose camera differs from the first capture is reported.
  rig.manager->runVisibilityTest(1, 64, 16, qz::TextureReference(), &rig.gl.context);
  occlusiontest::lookAlongX(rig.gl.camera, 2.0f);
  rig.manager->finishFrameTests(&rig.gl.context);
  rig.manager->finishFrameTests(&rig.gl.context);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Screenshot error: camera is not consistent during the full screenshot pass"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Screenshot error: stamp snapped twice"));
}

/// Reads "VisibleLights" as the lighting pass does.
class LightsReader : public qz::qzOpenGLPass {
public:
  LightsReader() : qz::qzOpenGLPass("reader") {}
  void run() override {}
  // Runs while the pipeline compiles, not per frame: the pointer is resolved once and borrowed, so
  // later changes to the manager's list are seen through it.
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    void* target = nullptr;
    qz::qzGenericPassPipeline::ResolveInputVariable("VisibleLights", "qzVisibleLights", &target, context, false);
    mLights = static_cast<const qz::qzVisibleLights*>(target);
  }
  const qz::qzVisibleLights* mLights = nullptr;
};

TEST(LumerisDisplayOcclusion, TheResultsPassPublishesTheManagersLights) {
  ManagerRig rig(2);
  auto* results = new kv::OcclusionResultsPass("mainPipe");
  auto* reader = new LightsReader();
  qz::qzGenericPassPipeline pipeline;
  // The manager has to be declared before the configuration is activated, since the results pass
  // looks it up by this name while compiling.
  ASSERT_TRUE(pipeline.declareGlobalVariable("OcclusionManager", "kvOcclusionManager", rig.manager.get(), nullptr));
  qz::qzGenericPassPipeline::Configuration configuration("test", "");
  // Pushed ahead of the reader, which takes as input the variable that this pass publishes.
  configuration.pushPass(results);
  configuration.pushPass(reader);
  ASSERT_TRUE(pipeline.addConfiguration(configuration));
  ASSERT_TRUE(pipeline.activateConfiguration("test", true));
  EXPECT_EQ(results->getOcclusionManager(), rig.manager.get());
  EXPECT_EQ(reader->mLights, rig.manager->getVisibleLights());

  // A light added to the scene is listed, visible, at the next results.
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  auto* light = new qz::qzLight(qz::qzLight::LT_POINT);
  scene->attachChild(new qz::qzLightNode(light));
  scene->setDirty(0x2, false, false);
  rig.gl.context.mScene = scene.get();
  rig.setBytes(2, 192);
  // The pass is run directly with the rig's context, so the scene and the scripted bytes set above
  // are what it processes.
  results->setCurrentContext(&rig.gl.context);
  results->run();
  ASSERT_EQ(rig.manager->getVisibleLights()->size(), 1u);
  EXPECT_EQ((*rig.manager->getVisibleLights())[0].mLight, light);
  EXPECT_TRUE((*rig.manager->getVisibleLights())[0].mVisible);
  EXPECT_EQ(rig.manager->getVisibility().mInfos.size(), 2u);
  // The scene is declared after the rig and so is released first; the context must not refer to it
  // while the rig is torn down.
  rig.gl.context.mScene = nullptr;
}

TEST(LumerisDisplayOcclusion, WithoutAManagerTheResultsPassDoesNotCompile) {
  qz::qzGenericPassPipeline pipeline;
  qz::qzGenericPassPipeline::Configuration configuration("test", "");
  configuration.pushPass(new kv::OcclusionResultsPass("mainPipe"));
  configuration.pushPass(new LightsReader());
  ASSERT_TRUE(pipeline.addConfiguration(configuration));
  // Failure may show in either of two ways, a refused activation or a configuration left invalid,
  // and both are accepted.
  EXPECT_FALSE(pipeline.activateConfiguration("test", true) && pipeline.getConfiguration("test")->isValid());
}

} // namespace

TEST(LumerisDisplayOcclusion, AVisiblersFileCutAnywhereIsRefusedAndKeepsThePreviousBoxes) {
  ManagerRig rig(3);
  const std::string path = rig.dmu.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed";
  std::string whole;
  {
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // An empty file would let the loop below run zero times and check nothing.
  ASSERT_FALSE(whole.empty());
  qztest::LogCapture log;
  // Cuts range from an empty file to one byte short of the whole; the full length is excluded
  // because it would load.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    {
      // The inner scope closes the stream, so the shortened content is on disk before newDMU reads
      // it.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(whole.data(), std::streamsize(cut));
    }
    EXPECT_FALSE(rig.manager->newDMU(&rig.dmu)) << "cut at " << cut;
    EXPECT_EQ(rig.manager->getVisiblerCount(), 3u) << "cut at " << cut;
  }
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to load visiblers BB, visibility pass will not work"));
  // None of the shortened files reached the tester; the only update is the one from the rig's
  // constructor.
  EXPECT_EQ(rig.depth->updates, 1);
}

TEST(LumerisDisplayOcclusion, ANewBuildDropsTheQueriesOfThePreviousOne) {
  ManagerRig rig(6);
  rig.setBytes(6, 192);
  ASSERT_TRUE(rig.manager->setOcclusionQueriesEnabled(true));
  rig.manager->setUpdateDelay(0);
  rig.frame();
  rig.frame();  // a request over the six boxes, all queried in this frame
  // A finished result is waiting over six boxes. Taken after the switch, it could name boxes 2 to
  // 5, which the next build does not have.
  ASSERT_TRUE(rig.manager->getValidator()->hasResult());
  // The next build has two visiblers: its tests are discarded until made
  // over the new boxes, and the old request must not come back as its set.
  std::vector<schedtest::VisiblerSpec> visiblers = {{{10.0f, 0.0f, 0.0f}, 0.25f, {1}},
                                                    {{11.0f, 0.0f, 0.0f}, 0.25f, {1}}};
  ASSERT_TRUE(schedtest::writeVisiblers(rig.dmu.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed",
                                        rig.dmu.getBuildProperties().getCompressionMethod(), visiblers));
  ASSERT_TRUE(rig.manager->newDMU(&rig.dmu));
  EXPECT_FALSE(rig.manager->getValidator()->isPending());
  EXPECT_FALSE(rig.manager->getValidator()->hasResult());
  // The script still holds six bytes, so after the discarded result the two new boxes alone limit
  // the entries to ids 0 and 1.
  rig.depth->discard = true;
  for (int i = 0; i < 3; ++i) {
    rig.frame();
    for (const ofLoader::VisibilityInfo& info : rig.manager->getVisibility().mInfos)
      EXPECT_LT(info.mVisiblerId, 2u) << "frame " << i;
  }
}
