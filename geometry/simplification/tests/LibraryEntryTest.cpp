// The library's initialise/terminate pair and its version record.

#include <qzSimplificationLib/qzSimplificationLibInit.h>
#include <qzSimplificationLib/qzSimplificationLibVersion.h>

#include <qzSceneGraph/qzRttiInterface.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A null factory counts as the library being down; this one class speaks for the whole library in
// the test below.
bool registered() { return qz::qzRttiInterface::GetFactory("qzCore.qzInstanceCounterMetadata") != nullptr; }

TEST(SimplificationLibrary, OnlyTheLastTerminationRemovesTheFactory) {
  // A start left open earlier in the process would keep the factory registered past the
  // terminations below, so the test stops here instead.
  ASSERT_FALSE(registered());
  qz::initializeQzSimplificationLibrary();
  EXPECT_TRUE(registered());
  qz::initializeQzSimplificationLibrary();
  qz::terminateQzSimplificationLibrary();
  EXPECT_TRUE(registered());
  qz::terminateQzSimplificationLibrary();
  EXPECT_FALSE(registered());

  // An unmatched termination changes nothing, not even the next start.
  qz::terminateQzSimplificationLibrary();
  // Had the extra termination driven a count from 0 to -1, this start would only bring it back to
  // 0 and leave the factory missing.
  qz::initializeQzSimplificationLibrary();
  EXPECT_TRUE(registered());
  qz::terminateQzSimplificationLibrary();
  EXPECT_FALSE(registered());
}

TEST(SimplificationLibrary, Version) {
  using Version = qzSimplificationLib::Version;
  const struct {
    std::string text, expected;
  } texts[] = {
      {Version::GetDescStringMajorMinor(true), "1.0"},
      {Version::GetDescStringMajorMinor(false), "1.0"},
      {Version::GetDescStringMajorMinorRelease(true), "1.0.0"},
      {Version::GetDescStringMajorMinorReleaseRevision(false), "1.0.0.30"},
      {Version::GetDescStringMajorMinorReleaseRevisionDate(), "1.0.0.30 2026-6"},
  };
  for (const auto& t : texts) EXPECT_EQ(t.text, t.expected);
  // The same 1, 0, 0 and 30 as in the strings, read as numbers; the text shows month 6 without a
  // leading zero.
  EXPECT_EQ(Version::GetMajor(), 1u);
  EXPECT_EQ(Version::GetMinor(), 0u);
  EXPECT_EQ(Version::GetRelease(), 0u);
  EXPECT_EQ(Version::GetRevision(), 30u);
  EXPECT_EQ(Version::GetYear(), 2026);
  EXPECT_EQ(Version::GetMonth(), 6);
}

} // namespace
