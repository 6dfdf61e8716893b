/*
 * Checks how a vertex layout turns channel counts into byte offsets and a stride. The tests call
 * setters on a layout and read the getters straight after, with no closing step in between.
 * Offsets follow a fixed group order, not the order of the calls, and an absent group reports
 * offset -1. A rule table drives many layouts through one loop; the other tests cover clearing,
 * out-of-range sets, swapping and the two comparisons, which disagree on user groups.
 */
#include <qzSceneGraph/qzAttributes.h>

#include <gtest/gtest.h>

namespace {

using qz::qzAttributes;

TEST(Attributes, NewLayoutIsEmpty) {
  const qzAttributes layout;
  EXPECT_EQ(layout.GetChannelQuantityByte(), 0);
  EXPECT_EQ(layout.GetPositionOffsetByte(), -1);
  EXPECT_EQ(layout.GetBitangentOffsetByte(), -1);
  EXPECT_FALSE(layout.HasPosition());
  // No colour set exists yet, so even set 0 is out of range and HasColor answers false for it.
  EXPECT_EQ(layout.GetMaxColors(), 0);
  EXPECT_FALSE(layout.HasColor(0));
}

TEST(Attributes, AClearedLayoutIsANewOne) {
  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetBitangentChannels(3);
  layout.SetColorChannels(1, 4);
  layout.SetUserUIntChannels(2, 1);
  // The layout has holes here (colour set 1 without 0, user set 2 without 0 and 1), so clear() has
  // to drop the sets themselves, not just zero their channel counts.
  layout.clear();
  const qzAttributes fresh;
  EXPECT_TRUE(layout == fresh);
  EXPECT_TRUE(layout.Matches(fresh, true, true, true, true, true, true, true, true, true, true, true, true, true,
                             true, true, true));
  EXPECT_EQ(layout.GetChannelQuantityByte(), 0);
  EXPECT_EQ(layout.GetBitangentOffsetByte(), -1);
  EXPECT_EQ(layout.GetColorOffsetByte(1), -1);
  // Laid out again from nothing: no offset of the old sets survives.
  layout.SetTCoordChannels(0, 2);
  EXPECT_EQ(layout.GetTCoordOffsetByte(0), 0);
  EXPECT_EQ(layout.GetChannelQuantityByte(), 8);
}

TEST(Attributes, LayoutRuleTable) {
  // The build and check members are plain function pointers, so the lambdas in the table must
  // capture nothing. The stride is in bytes.
  struct Case {
    const char* what;
    void (*build)(qzAttributes&);
    int stride;
    void (*check)(const qzAttributes&);
  };
  const Case cases[] = {
      {"position, normal, colour, texture coordinates",
       [](qzAttributes& a) {
         a.SetPositionChannels(3);
         a.SetNormalChannels(3);
         a.SetColorChannels(0, 4);
         a.SetTCoordChannels(0, 2);
       },
       48,
       [](const qzAttributes& a) {
         // Three floats take 12 bytes, so normals start at 12 and colour at 24; four more floats
         // put texture coordinates at 40, and their two floats end the stride at 48.
         EXPECT_EQ(a.GetPositionOffsetByte(), 0);
         EXPECT_EQ(a.GetNormalOffsetByte(), 12);
         EXPECT_EQ(a.GetColorOffsetByte(0), 24);
         EXPECT_EQ(a.GetTCoordOffsetByte(0), 40);
       }},
      {"plus one user byte",
       [](qzAttributes& a) {
         a.SetPositionChannels(3);
         a.SetNormalChannels(3);
         a.SetColorChannels(0, 4);
         a.SetTCoordChannels(0, 2);
         a.SetUserUByteChannels(0, 1);
       },
       49, [](const qzAttributes& a) { EXPECT_EQ(a.GetUserUByteOffsetByte(0), 48); }},
      {"texture set 2 alone",
       [](qzAttributes& a) { a.SetTCoordChannels(2, 2); },
       8,
       [](const qzAttributes& a) {
         // The maximum is the highest set index plus one: setting set 2 also creates sets 0 and 1,
         // which stay empty and take no room.
         EXPECT_EQ(a.GetMaxTCoords(), 3);
         EXPECT_FALSE(a.HasTCoord(0));
         EXPECT_EQ(a.GetTCoordOffsetByte(0), -1);
         EXPECT_EQ(a.GetTCoordChannels(2), 2);
         EXPECT_EQ(a.GetTCoordOffsetByte(2), 0);
       }},
      {"normals set last still come before colours",
       [](qzAttributes& a) {
         a.SetColorChannels(0, 4);
         a.SetTCoordChannels(0, 2);
         a.SetNormalChannels(3);
       },
       36,
       [](const qzAttributes& a) {
         EXPECT_EQ(a.GetNormalOffsetByte(), 0);
         EXPECT_EQ(a.GetColorOffsetByte(0), 12);
         EXPECT_EQ(a.GetTCoordOffsetByte(0), 28);
       }},
      {"no padding after user bytes",
       [](qzAttributes& a) {
         a.SetUserByteChannels(0, 3);
         a.SetUserShortChannels(0, 1);
         a.SetUserUIntChannels(1, 1);
       },
       9,
       [](const qzAttributes& a) {
         // Three bytes end at 3, the short ends at 5 and the 4-byte integer at 9, so both wider
         // values start unaligned.
         EXPECT_EQ(a.GetUserShortOffsetByte(0), 3);
         EXPECT_EQ(a.GetUserUIntOffsetByte(0), -1);
         EXPECT_EQ(a.GetUserUIntOffsetByte(1), 5);
       }},
      {"every standard group in order",
       [](qzAttributes& a) {
         // Position is set last but still comes first. The sizes in layout order are 12, 16, 4, 4,
         // 16, 12 and 12 bytes, 76 in total.
         a.SetBitangentChannels(3);
         a.SetTangentChannels(3);
         a.SetBlendIndicesChannels(4);
         a.SetPSizeChannels(1);
         a.SetFogChannels(1);
         a.SetBlendWeightChannels(4);
         a.SetPositionChannels(3);
       },
       76,
       [](const qzAttributes& a) {
         EXPECT_EQ(a.GetBlendWeightOffsetByte(), 12);
         EXPECT_EQ(a.GetFogOffsetByte(), 28);
         EXPECT_EQ(a.GetPSizeOffsetByte(), 32);
         EXPECT_EQ(a.GetBlendIndicesOffsetByte(), 36);
         EXPECT_EQ(a.GetTangentOffsetByte(), 52);
         EXPECT_EQ(a.GetBitangentOffsetByte(), 64);
       }},
      {"a count set back to 0 frees its room",
       [](qzAttributes& a) {
         a.SetPositionChannels(3);
         a.SetNormalChannels(3);
         // The stride drops from 24 to 12, so a changed count has to lay the groups out anew.
         a.SetPositionChannels(0);
       },
       12, [](const qzAttributes& a) { EXPECT_EQ(a.GetPositionOffsetByte(), -1); }},
  };
  for (const Case& c : cases) {
    // Names the table row in failure messages, since the same loop body serves all rows.
    SCOPED_TRACE(c.what);
    qzAttributes layout;
    c.build(layout);
    EXPECT_EQ(layout.GetChannelQuantityByte(), c.stride);
    c.check(layout);
    const qzAttributes copy(layout);
    EXPECT_TRUE(copy == layout);
  }
}

TEST(Attributes, OutOfRangeGettersAreEmpty) {
  qzAttributes layout;
  layout.SetColorChannels(0, 4);
  EXPECT_EQ(layout.GetColorChannels(-1), 0);
  EXPECT_EQ(layout.GetColorOffsetByte(5), -1);
  EXPECT_FALSE(layout.HasColor(1));
}

TEST(Attributes, EqualityIgnoresUserGroupsButSignedBytesWhileMatchesComparesThem) {
  qzAttributes a, b;
  a.SetPositionChannels(3);
  b.SetPositionChannels(3);
  // Two shorts and four unsigned bytes both take 4 bytes, so both strides are 16 and == sees no
  // difference.
  a.SetUserShortChannels(0, 2);
  b.SetUserUByteChannels(0, 4);
  EXPECT_TRUE(a == b) << "same stride, same signed-byte channels";
  EXPECT_FALSE(a.Matches(b, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
                         true, true));
  // With just the first flag set, the differing user groups stay out of the comparison.
  EXPECT_TRUE(a.Matches(b, true, false, false, false, false, false, false, false, false, false, false, false,
                        false, false, false, false));
  qzAttributes c = a;
  c.SetUserByteChannels(0, 0);  // a hole in the signed bytes: one more set
  EXPECT_TRUE(a != c);

  qzAttributes one, two;
  one.SetColorChannels(0, 4);
  // This call makes two sets, and the next one fills set 0, giving {4, 0}. Both strides are 16,
  // yet the number of sets counts as well.
  two.SetColorChannels(1, 0);
  two.SetColorChannels(0, 4);
  EXPECT_FALSE(one.Matches(two, false, false, false, true, false, false, false, false, false, false, false, false,
                           false, false, false, false))
      << "{4} against {4, 0}";
}

TEST(Attributes, SwapExchangesEveryField) {
  qzAttributes a, b;
  a.SetPositionChannels(3);
  a.SetTCoordChannels(1, 2);
  b.SetUserIntChannels(0, 1);
  const qzAttributes oldA = a, oldB = b;
  a.swapAttributes(b);
  EXPECT_TRUE(a.Matches(oldB, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
                        true, true));
  EXPECT_EQ(b.GetTCoordOffsetByte(1), 12);
  EXPECT_EQ(a.GetUserIntOffsetByte(0), 0);
  // Swapping a layout with itself must leave it as it was.
  a.swapAttributes(a);
  EXPECT_EQ(a.GetChannelQuantityByte(), oldB.GetChannelQuantityByte());
  EXPECT_TRUE(b == oldA);
}

} // namespace
