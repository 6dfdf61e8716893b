/*
 * Runs the occlusion query validator over a row of boxes and a scripted query double, and checks
 * which boxes are queried in which frame and which entries survive. The rig lays out the boxes,
 * builds a depth result from its own camera and runs one frame: begin, two kinds, end, take. The
 * script is shared by the rig and the double: a sample count of 0 hides a box for one kind, an
 * unlisted box answers 1, and the ids asked are recorded per frame. Samples must be scripted
 * before the frame runs, because the double looks them up when it is asked.
 */
#include <LumerisPlugin/OcclusionQueryValidator.h>

#include "OcclusionTestDoubles.h"
#include "QzLogCapture.h"

#include <qzRendering/qzHBZ_AABB.h>
#include <qzRendering/qzTestData.h>
#include <qzSystem/qzStampGenerator.h>

#include <gtest/gtest.h>

#include <numeric>

namespace {

using occlusiontest::QueryDouble;
using occlusiontest::QueryScript;

// Kind indices as the double receives them, used as keys of the script's samples and of its
// recorded frames. They are not the 1 and 2 that the rig passes to testKind.
constexpr std::uint64_t kOpaque = 0;
constexpr std::uint64_t kGhost = 1;

ofLoader::VisibilityTestFlags flags(bool opaque, bool ghost) {
  return ofLoader::VisibilityTestFlags::FromBooleans(opaque, ghost);
}

/// A validator over count boxes along +x, 1 apart from x = 10, in front of
/// the camera's near plane, and a query double.
struct ValidatorRig {
  explicit ValidatorRig(std::size_t count) : boxes(count) {
    for (std::size_t i = 0; i < count; ++i) {
      boxes[i].mCentre = Wm4::Vector3<float>(10.0f + float(i), 0.0f, 0.0f);
      boxes[i].mExtent = Wm4::Vector3<float>(0.25f, 0.25f, 0.25f);
    }
    // The list holds plain pointers into boxes, so that vector must keep its size from here on. A
    // later edit of a box, such as a moved centre, is visible through the list.
    std::vector<qz::qzHBZ_AABB*>& list = testData.editStaticBoxes(true);
    for (qz::qzHBZ_AABB& box : boxes) list.push_back(&box);
    validator = std::make_unique<kv::OcclusionQueryValidator>(testData, std::make_unique<QueryDouble>(script));
  }
  ~ValidatorRig() {
    // The validator goes first because it was built on testData. The list is then emptied while
    // the boxes still exist, so that testData holds no pointers to them when the members are
    // destroyed.
    validator.reset();
    testData.editStaticBoxes(true).clear();
  }
  /// A depth result seen from the rig's camera: ids [0, count), those
  /// below ghostSeen seen by the ghost test, the ids in cutOnly only cut.
  ofLoader::Visibility visibility(std::size_t count, std::size_t ghostSeen, ofLoader::VisibilityTestFlags tests,
                                  const std::vector<std::uint32_t>& cutOnly = {}) {
    ofLoader::Visibility v;
    // The camera is copied, so a test that moves gl.camera afterwards leaves this result with the
    // old view.
    gl.camera.copyCameraInfoTo(v.mCamera);
    v.mStamp = stamps.generateStamp();
    v.mTestFlags = tests;
    for (std::uint32_t i = 0; i < count; ++i) {
      ofLoader::VisibilityInfo info;
      info.mVisiblerId = i;
      const bool cut = std::find(cutOnly.begin(), cutOnly.end(), i) != cutOnly.end();
      // Bit 0 says that the ghost test missed the box, bit 1 that cut planes alone reached it.
      // With ghostSeen 4 and box 6 in cutOnly, box 3 gets 0, box 4 gets 1 and box 6 gets 3.
      info.mFlags = ofLoader::VisibilityTestFlags::FromBooleans(i >= ghostSeen, cut);
      v.mInfos.push_back(info);
    }
    return v;
  }
  /// One frame of queries; then the next frame's take.
  std::unique_ptr<ofLoader::Visibility> frame(std::uint64_t budget) {
    validator->beginFrame(&gl.context, budget);
    validator->testKind(&gl.context, 1);
    validator->testKind(&gl.context, 2);
    // The double delivers its answers as soon as the frame ends, so a request whose queries all
    // fit the budget can be taken right after it.
    validator->endFrame(&gl.context);
    return validator->takeResult();
  }
  const std::vector<std::uint32_t>& queried(std::size_t frame, std::uint64_t kind) {
    // at throws when no such frame was begun, whereas indexing by kind adds an empty list for a
    // kind that was not asked. That is why a test can expect empty() here.
    return script->frames.at(frame)[kind];
  }

  std::vector<qz::qzHBZ_AABB> boxes;
  qz::qzTestData testData;
  std::shared_ptr<QueryScript> script = std::make_shared<QueryScript>();
  occlusiontest::Frame gl;
  qz::StampGenerator stamps;
  std::unique_ptr<kv::OcclusionQueryValidator> validator;
};

std::vector<std::uint32_t> range(std::uint32_t from, std::uint32_t to) {
  // The range is half open: range(0, 3) gives 0, 1, 2. from must not exceed to, or the unsigned
  // difference wraps to a huge size.
  std::vector<std::uint32_t> ids(to - from);
  std::iota(ids.begin(), ids.end(), from);
  return ids;
}

// The request needs 1500 opaque and 300 ghost queries, 1800 in all, so a budget of 1000 spreads it
// over two frames. The highest ids are picked first, yet each batch is handed over in ascending
// order.
TEST(LumerisDisplayOcclusionQueries, ABudgetServesTheHighestOpaqueIdsFirstThenTheRest) {
  ValidatorRig rig(1500);
  ofLoader::Visibility v = rig.visibility(1500, 300, flags(true, true));
  rig.validator->submit(v, true, flags(true, true));
  EXPECT_TRUE(v.mInfos.empty()) << "stolen";
  ASSERT_TRUE(rig.validator->isPending());

  // A partly answered request yields null, not a partial list.
  EXPECT_EQ(rig.frame(1000), nullptr);
  EXPECT_EQ(rig.queried(0, kOpaque), range(500, 1500));
  EXPECT_TRUE(rig.queried(0, kGhost).empty());
  EXPECT_TRUE(rig.validator->isPending());

  std::unique_ptr<ofLoader::Visibility> result = rig.frame(1000);
  // The 500 remaining opaque queries use half of the budget and the 300 ghost ones fit into the
  // rest. Boxes from 300 on get no ghost query because the ghost test had already missed them.
  EXPECT_EQ(rig.queried(1, kOpaque), range(0, 500));
  EXPECT_EQ(rig.queried(1, kGhost), range(0, 300));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->mInfos.size(), 1500u);
  EXPECT_FALSE(rig.validator->isPending());
  EXPECT_FALSE(rig.validator->hasResult());
}

TEST(LumerisDisplayOcclusionQueries, NoBudgetQueriesEverythingInOneFrame) {
  ValidatorRig rig(1500);
  ofLoader::Visibility v = rig.visibility(1500, 300, flags(true, true));
  // With false the caller keeps its entries; the test above passes true and finds its list
  // emptied.
  rig.validator->submit(v, false, flags(true, true));
  EXPECT_EQ(v.mInfos.size(), 1500u) << "copied";
  // A budget of 0 means no limit, not no queries.
  std::unique_ptr<ofLoader::Visibility> result = rig.frame(0);
  EXPECT_EQ(rig.queried(0, kOpaque).size(), 1500u);
  EXPECT_EQ(rig.queried(0, kGhost).size(), 300u);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->mInfos.size(), 1500u);
}

TEST(LumerisDisplayOcclusionQueries, AMillionBoxesWithoutALimitOrWithTheLargestOneTakeOneFrame) {
  constexpr std::uint32_t kBoxes = 1u << 20;
  ValidatorRig rig(kBoxes);
  // Odd boxes answer 0 samples and must drop out. Of 1048576 ids the 524288 even ones stay, the
  // last being 1048574.
  for (std::uint32_t id = 1; id < kBoxes; id += 2) rig.script->samples[{kOpaque, id}] = 0;
  // The largest 64-bit value is tried as well, because any sum with it would wrap to a small
  // number and could split the request over several frames.
  for (std::uint64_t budget : {std::uint64_t(0), ~std::uint64_t(0)}) {
    SCOPED_TRACE(budget);
    // Forgets the previous round's frames so that index 0 is this round's. The scripted samples
    // stay.
    rig.script->frames.clear();
    ofLoader::Visibility v = rig.visibility(kBoxes, kBoxes, flags(true, true));
    rig.validator->submit(v, true, flags(true, true));
    std::unique_ptr<ofLoader::Visibility> result = rig.frame(budget);
    ASSERT_EQ(rig.script->frames.size(), 1u);
    EXPECT_EQ(rig.queried(0, kOpaque).size(), kBoxes);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->mInfos.size(), kBoxes / 2);
    EXPECT_EQ(result->mInfos.back().mVisiblerId, kBoxes - 2);
    EXPECT_FALSE(rig.validator->isPending());
  }
}

// An opaque query without samples removes the entry, while a ghost query without samples keeps it
// and sets bit 0 if the opaque test was requested too. With ghost-only tests it removes the entry:
// box 3 goes by its query, 4 to 6 because the ghost test missed them, and 0 to 2 remain.
TEST(LumerisDisplayOcclusionQueries, HiddenBoxesLeaveOrLoseTheirGhostFlag) {
  struct Row {
    const char* what;
    ofLoader::VisibilityTestFlags tests;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> hidden;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> expected;
  };
  // Boxes 0 .. 3 seen by both tests, 4 and 5 by the opaque test alone, 6
  // reached by cut planes alone (and so missed by the ghost test). With
  // ghost-only tests every box the ghost test missed goes at the end.
  const Row rows[] = {
      {"nothing hidden", flags(true, true), {}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 3}}},
      {"opaque hidden removes even a ghost-seen box",
       flags(true, true),
       {{kOpaque, 1}, {kOpaque, 4}},
       {{0, 0}, {2, 0}, {3, 0}, {5, 1}, {6, 3}}},
      {"ghost hidden sets bit 0", flags(true, true), {{kGhost, 2}}, {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 3}}},
      {"ghost-only tests drop what the ghost queries hid",
       flags(false, true),
       {{kGhost, 3}},
       {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ValidatorRig rig(7);
    for (const auto& hidden : row.hidden) rig.script->samples[hidden] = 0;
    // If box 6 were asked after all, this answer would remove it from the first three rows, so the
    // mistake would show in the result as well as in the count below.
    rig.script->samples[{kOpaque, 6}] = 0;  // never asked: cut-only boxes are not queried
    ofLoader::Visibility v = rig.visibility(7, 4, row.tests, {6});
    rig.validator->submit(v, true, row.tests);
    std::unique_ptr<ofLoader::Visibility> result = rig.frame(0);
    ASSERT_NE(result, nullptr);
    std::vector<std::pair<std::uint32_t, std::uint8_t>> got;
    for (const ofLoader::VisibilityInfo& info : result->mInfos) got.emplace_back(info.mVisiblerId, info.mFlags.getBits());
    EXPECT_EQ(got, row.expected);
    for (const auto& kind : rig.script->frames[0])
      EXPECT_EQ(std::count(kind.second.begin(), kind.second.end(), 6u), 0);
  }
}

// The depth result must have run each test that is requested. In the third row it ran the ghost
// test while the opaque one is asked for, so nothing is queued.
TEST(LumerisDisplayOcclusionQueries, ARequestIsOnlyMadeFromACompleteNonEmptyResult) {
  struct Row {
    const char* what;
    ofLoader::VisibilityTestFlags tests, requested;
    std::size_t count;
    bool queued;
  };
  const Row rows[] = {
      {"both", flags(true, true), flags(true, true), 3, true},
      {"ghost test missing", flags(true, false), flags(true, true), 3, false},
      {"opaque test missing", flags(false, true), flags(true, false), 3, false},
      {"empty", flags(true, true), flags(true, true), 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ValidatorRig rig(3);
    ofLoader::Visibility v = rig.visibility(row.count, 3, row.tests);
    rig.validator->submit(v, true, row.requested);
    EXPECT_EQ(rig.validator->isPending(), row.queued);
  }
}

TEST(LumerisDisplayOcclusionQueries, BoxesReachingInFrontOfTheNearPlaneOrUnknownAreKeptUnqueried) {
  ValidatorRig rig(3);
  // Box 1 now spans x from -0.05 to 0.45 and crosses the near plane at 0.1. Its front would be
  // clipped, so a query could count no samples for a box that is in view.
  rig.boxes[1].mCentre = Wm4::Vector3<float>(0.2f, 0.0f, 0.0f);
  // Entry 3 names no box of the list (a visibility of another build).
  ofLoader::Visibility v = rig.visibility(4, 4, flags(true, true));
  // Zero samples would remove both entries if they were queried, so the four entries at the end
  // show that they were not.
  rig.script->samples[{kOpaque, 1}] = 0;
  rig.script->samples[{kOpaque, 3}] = 0;
  rig.validator->submit(v, true, flags(true, true));
  std::unique_ptr<ofLoader::Visibility> result = rig.frame(0);
  EXPECT_EQ(rig.queried(0, kOpaque), (std::vector<std::uint32_t>{0, 2}));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->mInfos.size(), 4u);
}

TEST(LumerisDisplayOcclusionQueries, ACameraChangeOrAForeignResultStopsTheRequest) {
  {
    SCOPED_TRACE("camera moved during the frame");
    ValidatorRig rig(3);
    ofLoader::Visibility v = rig.visibility(3, 3, flags(true, true));
    rig.validator->submit(v, true, flags(true, true));
    qztest::LogCapture log;
    rig.validator->beginFrame(&rig.gl.context, 0);
    rig.validator->testKind(&rig.gl.context, 1);
    // The frame began at x = 0 and ends at x = 1, so its answers cannot be tied to one view. The
    // request is dropped with a critical log line.
    occlusiontest::lookAlongX(rig.gl.camera, 1.0f);
    rig.validator->endFrame(&rig.gl.context);
    EXPECT_TRUE(log.has(qz::CRITICAL, "",
                        "Occlusion query pass detected an inconsistency between start and end of frame camera"));
    EXPECT_FALSE(rig.validator->isPending());
    EXPECT_EQ(rig.validator->takeResult(), nullptr);
  }
  {
    SCOPED_TRACE("camera moved before the frame");
    ValidatorRig rig(3);
    ofLoader::Visibility v = rig.visibility(3, 3, flags(true, true));
    rig.validator->submit(v, true, flags(true, true));
    // Here the camera has already left the submitted view when the frame begins. The request is
    // dropped silently, and the double sees no beginTests.
    occlusiontest::lookAlongX(rig.gl.camera, 1.0f);
    qztest::LogCapture log;
    EXPECT_EQ(rig.frame(0), nullptr);
    EXPECT_FALSE(rig.validator->isPending());
    EXPECT_TRUE(rig.script->frames.empty());
    EXPECT_TRUE(log.lines().empty());
  }
  {
    SCOPED_TRACE("results of another frame");
    ValidatorRig rig(3);
    ofLoader::Visibility v = rig.visibility(3, 3, flags(true, true));
    // A later stamp than the visibility's own, so the double's answers look like those to another
    // request.
    rig.script->stampOverride = rig.stamps.generateStamp();
    rig.validator->submit(v, true, flags(true, true));
    qztest::LogCapture log;
    EXPECT_EQ(rig.frame(0), nullptr);
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Result of occlusion query does not match the request"));
    // Unlike after a camera change, the request stays queued.
    EXPECT_TRUE(rig.validator->isPending());
  }
  {
    SCOPED_TRACE("a new submission replaces a partly tested request");
    ValidatorRig rig(6);
    ofLoader::Visibility first = rig.visibility(6, 6, flags(true, true));
    rig.validator->submit(first, true, flags(true, true));
    // Six boxes need 12 queries, so a budget of 2 leaves the first request unfinished when the
    // second arrives.
    EXPECT_EQ(rig.frame(2), nullptr);
    ofLoader::Visibility second = rig.visibility(2, 2, flags(true, true));
    rig.validator->submit(second, true, flags(true, true));
    std::unique_ptr<ofLoader::Visibility> result = rig.frame(0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->mInfos.size(), 2u);
  }
}

} // namespace
