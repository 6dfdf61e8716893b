/*
 * Pins the library's version numbers and the texts made from them, so a version change has to
 * update both sets of expectations here.
 */
#include <qzInverseKinematicsLib/qzInverseKinematicsLibVersion.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using qzInverseKinematicsLib::Version;

TEST(qzInverseKinematicsLibVersionTest, NumbersAndTexts) {
  EXPECT_EQ(Version::GetMajor(), 1u);
  EXPECT_EQ(Version::GetMinor(), 0u);
  EXPECT_EQ(Version::GetRelease(), 0u);
  EXPECT_EQ(Version::GetRevision(), 30u);
  EXPECT_EQ(Version::GetYear(), 2026u);
  EXPECT_EQ(Version::GetMonth(), 6u);
  // Both values of the flag must give the same text for this version.
  for (const bool flag : {true, false}) {
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinor(flag)), "1.0");
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorRelease(flag)), "1.0.0");
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevision(flag)), "1.0.0.30");
  }
  // The month is written without a leading zero: 2026-6, not 2026-06.
  EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevisionDate()), "1.0.0.30 2026-6");
}

} // namespace
