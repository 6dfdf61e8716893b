/*
 * Pins down how a visibility behaves as a value: what equality looks at, what stoleContent
 * exchanges or copies, and what clear resets or keeps. Most cases start from sample(), whose
 * contents differ from the defaults, with stamps drawn from a generator owned by the test. The
 * flag predicates and the copying of the processed visibility info are checked beside it.
 */
#include <LiveGenGraphics/ofVisibility.h>

#include <LiveGenGraphics/ofRequestContentProcessedVisibilityInfo.h>
#include <qzSystem/qzStampGenerator.h>

#include <gtest/gtest.h>

namespace {

using ofLoader::Visibility;
using ofLoader::VisibilityInfo;
using ofLoader::VisibilityTestFlags;

VisibilityInfo info(std::uint32_t id, bool opaque, bool ghost) {
  VisibilityInfo i;
  i.mVisiblerId = id;
  i.mFlags = VisibilityTestFlags::FromBooleans(opaque, ghost);
  return i;
}

// Two calls with one generator give visibilities that differ in their stamp alone, which the
// equality test relies on.
Visibility sample(qz::StampGenerator& stamps) {
  Visibility v;
  v.mInfos = {info(7, true, false), info(3, false, true)};
  v.mPixelHeight = 64;
  v.mPixelWidth = 96;
  v.mCamera.SetLocation({1.f, 2.f, 3.f});
  v.mCamera.SetFrustum(-1.f, 1.f, -0.5f, 0.5f, 0.1f, 100.f);
  v.mCamera.setPerspective(false);
  v.mStamp = stamps.generateStamp();
  v.mTestFlags |= ofLoader::Opaque;
  return v;
}

TEST(Visibility, FlagsPredicates) {
  struct Case {
    bool opaque, ghost, opaqueOnly, ghostOnly, both;
  } cases[] = {{false, false, false, false, false},
               {true, false, true, false, false},
               {false, true, false, true, false},
               {true, true, false, false, true}};
  for (const auto& c : cases) {
    const auto flags = VisibilityTestFlags::FromBooleans(c.opaque, c.ghost);
    // Compared with a bool, so the operator has to yield a truth value; a raw mask other than 1
    // would not equal true.
    EXPECT_EQ(flags & ofLoader::Opaque, c.opaque);
    EXPECT_EQ(flags & ofLoader::Ghost, c.ghost);
    EXPECT_EQ(flags.isOpaqueOnly(), c.opaqueOnly);
    EXPECT_EQ(flags.isGhostOnly(), c.ghostOnly);
    EXPECT_EQ(flags.isOpaqueAndGhost(), c.both);
  }
}

TEST(Visibility, EqualityIgnoresTheStampButNotTheInfoBytes) {
  qz::StampGenerator stamps;
  const Visibility a = sample(stamps);
  Visibility b = sample(stamps);
  // Without two different stamps the next check would not show that equality ignores them.
  ASSERT_FALSE(a.mStamp == b.mStamp);
  EXPECT_TRUE(a == b);
  // Info equality is by id, but the visibilities compare every byte.
  EXPECT_TRUE(a.mInfos[0] == info(7, false, true));
  b.mInfos[0].mFlags = VisibilityTestFlags::FromBooleans(false, true);
  EXPECT_TRUE(a != b);
  b = a;
  EXPECT_TRUE(a == b);
  // Needs its own check, since == would hold even if the assignment had left the stamp behind.
  EXPECT_TRUE(a.mStamp == b.mStamp);
  // A copied orthographic camera stays orthographic.
  EXPECT_FALSE(b.mCamera.isPerspective());
  b.mPixelWidth = 95;
  EXPECT_TRUE(a != b);
  // Starting again from a full copy undoes the width change, so the camera location is the one
  // difference left.
  b = a;
  b.mCamera.SetLocation({1.f, 2.f, 3.5f});
  EXPECT_TRUE(a != b);
}

TEST(Visibility, StoleContentSwapsInfosAndCopiesTheCamera) {
  qz::StampGenerator stamps;
  Visibility source = sample(stamps);
  Visibility destination;
  destination.mInfos = {info(42, true, true)};
  // A stamp and an info of its own let the test tell a swap from a plain copy or move.
  const qz::Stamp destinationStamp = stamps.generateStamp();
  destination.mStamp = destinationStamp;
  // Kept aside because stoleContent replaces the stamp in the source.
  const qz::Stamp sourceStamp = source.mStamp;

  destination.stoleContent(source);
  ASSERT_EQ(destination.mInfos.size(), 2u);
  EXPECT_EQ(destination.mInfos[0].mVisiblerId, 7u);
  EXPECT_TRUE(destination.mStamp == sourceStamp);
  EXPECT_EQ(destination.mPixelWidth, 96u);
  EXPECT_TRUE(destination.mCamera.isCameraFrameStrictlyEqual(source.mCamera));
  EXPECT_TRUE(destination.mTestFlags.isOpaqueOnly());
  // The source holds the destination's former infos, stamp and flags.
  ASSERT_EQ(source.mInfos.size(), 1u);
  EXPECT_EQ(source.mInfos[0].mVisiblerId, 42u);
  EXPECT_TRUE(source.mStamp == destinationStamp);
  EXPECT_EQ(source.mTestFlags.getBits(), 0);
  // The width is copied, not swapped: the destination had the default 18, which a swap would have
  // left here.
  EXPECT_EQ(source.mPixelWidth, 96u);
}

TEST(Visibility, ClearedAndNewProcessedSizes) {
  qz::StampGenerator stamps;
  Visibility v = sample(stamps);
  // Clearing must keep the allocation of the info list, so the capacity is noted first.
  const auto capacity = v.mInfos.capacity();
  v.clear();
  EXPECT_EQ(v.mPixelHeight, 18u);
  EXPECT_EQ(v.mPixelWidth, 18u);
  EXPECT_TRUE(v.mInfos.empty());
  EXPECT_EQ(v.mInfos.capacity(), capacity);
  // Checked apart from the comparison with a new Visibility below, which does not look at stamps.
  EXPECT_FALSE(v.mStamp.isValid());
  // The sample camera is orthographic, so this shows that clear resets the projection too.
  EXPECT_TRUE(v.mCamera.isPerspective());
  EXPECT_TRUE(v == Visibility());

  const qz::Stamp stamp = stamps.generateStamp();
  ofLoader::RequestContentProcessedVisibilityInfo processed(stamp);
  // A new processed info starts at 0 x 0, unlike the 18 x 18 of a cleared visibility.
  EXPECT_EQ(processed.mPixelHeight, 0u);
  EXPECT_EQ(processed.mPixelWidth, 0u);
  processed.mCulledInstances = {2, 5};
  processed.mRequestCount = 9;
  processed.mCamera.SetLocation({4.f, 0.f, 0.f});
  const ofLoader::RequestContentProcessedVisibilityInfo copy(processed);
  EXPECT_TRUE(copy.mStamp == stamp);
  EXPECT_EQ(copy.mCulledInstances, processed.mCulledInstances);
  EXPECT_EQ(copy.mRequestCount, 9u);
  EXPECT_TRUE(copy.mCamera.isCameraFrameStrictlyEqual(processed.mCamera));
}

} // namespace
