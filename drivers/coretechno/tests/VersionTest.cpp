#include <qzCoreTechno/qzCoreTechnoVersion.h>
#include <qzCoreTechno/qzCurveInfo.h>
#include <qzCoreTechno/qzFaceInfo.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CoreTechnoVersion, GettersGiveThreeZeroZeroThirtyOfJune2026) {
  using V = qzCoreTechno::Version;
  EXPECT_EQ(V::GetMajor(), 3u);
  EXPECT_EQ(V::GetMinor(), 0u);
  EXPECT_EQ(V::GetRelease(), 0u);
  EXPECT_EQ(V::GetRevision(), 30u);
  EXPECT_EQ(V::GetYear(), 2026);
  EXPECT_EQ(V::GetMonth(), 6);
  EXPECT_EQ(std::string(V::GetDescStringMajorMinor(true)), "3.0");
  EXPECT_EQ(std::string(V::GetDescStringMajorMinorRelease(false)), "3.0.0");
  EXPECT_EQ(std::string(V::GetDescStringMajorMinorReleaseRevision(true)), "3.0.0.30");
  EXPECT_EQ(std::string(V::GetDescStringMajorMinorReleaseRevisionDate()), "3.0.0.30 2026-6");
}

TEST(CoreTechnoRecords, StartZeroedAndCopyMemberByMember) {
  qzCt::qzFaceInfo face;
  EXPECT_EQ(face.mVertices, nullptr);
  EXPECT_EQ(face.mFaceId, 0u);
  EXPECT_EQ(face.mIndexType, 0);
  EXPECT_FALSE(face.mKitFlag);
  face.mFaceId = 7;
  face.mKitValue = 3;
  face.mKitFlag = true;
  qzCt::qzFaceInfo copy;
  copy = face;
  EXPECT_EQ(copy.mFaceId, 7u);
  EXPECT_EQ(copy.mKitValue, 3);
  EXPECT_TRUE(copy.mKitFlag);
  qzCt::qzCurveInfo curve;
  EXPECT_EQ(curve.mPoints, nullptr);
  EXPECT_EQ(curve.mPointCount, 0u);
  curve.mCurveId = 9;
  qzCt::qzCurveInfo moved;
  moved = std::move(curve);
  EXPECT_EQ(moved.mCurveId, 9u);
}

} // namespace
