/*
 * Checks the nesting counter that tells a library when to do its real set-up and tear-down, and
 * the texts a version record builds from its template numbers. The counter tests walk one object
 * through a sequence of calls, so the value expected at a step depends on the steps before it.
 */
#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzSystemVersion.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LibInitCounter, OnlyFirstInitialiseAndBalancingTerminateReportWork) {
  qz::impl::LibInitCounter counter("scenegraph", true);
  EXPECT_FALSE(counter.isInitialized());
  EXPECT_TRUE(counter.incrementInitCounter());
  EXPECT_EQ(counter.getInitCounter(), 1);
  EXPECT_FALSE(counter.incrementInitCounter());
  EXPECT_EQ(counter.getInitCounter(), 2);
  // Going from 2 to 1 reports false because an outer user still needs the library; going from 1 to
  // 0 below reports true, the sign to tear down.
  EXPECT_FALSE(counter.decrementInitCounter());
  EXPECT_TRUE(counter.isInitialized());
  EXPECT_TRUE(counter.decrementInitCounter());
  EXPECT_FALSE(counter.isInitialized());
  // A later initialisation does the work again.
  EXPECT_TRUE(counter.incrementInitCounter());
}

TEST(LibInitCounter, ClearForgetsNestingAndCopiesAreIndependent) {
  qz::impl::LibInitCounter counter("systemfull", false);
  counter.incrementInitCounter();
  counter.incrementInitCounter();
  qz::impl::LibInitCounter copy(counter);
  counter.clearInitCounter();
  EXPECT_EQ(counter.getInitCounter(), 0);
  EXPECT_EQ(copy.getInitCounter(), 2);
  EXPECT_EQ(copy.getName(), "systemfull");
}

TEST(LibInitCounter, UnbalancedTerminateGoesBelowZero) {
  qz::impl::LibInitCounter counter(nullptr, true);
  EXPECT_EQ(counter.getName(), "n/a");
  // From 0 the count drops to -1 and reports no work, since this is not the step from 1 to 0. A
  // nonzero count reads as initialised, and going from -1 back to 0 reports false too.
  EXPECT_FALSE(counter.decrementInitCounter());
  EXPECT_EQ(counter.getInitCounter(), -1);
  EXPECT_TRUE(counter.isInitialized());
  EXPECT_FALSE(counter.incrementInitCounter());
}

TEST(SystemVersion, NumbersAndTexts) {
  using V = qzSystem::Version;
  EXPECT_EQ(V::GetMajor(), 3u);
  EXPECT_EQ(V::GetMinor(), 0u);
  EXPECT_EQ(V::GetRelease(), 0u);
  EXPECT_EQ(V::GetRevision(), 30u);
  EXPECT_EQ(V::GetYear(), 2026);
  EXPECT_EQ(V::GetMonth(), 6);
  for (bool flag : {false, true}) {
    EXPECT_STREQ(V::GetDescStringMajorMinor(flag), "3.0");
    EXPECT_STREQ(V::GetDescStringMajorMinorRelease(flag), "3.0.0");
    EXPECT_STREQ(V::GetDescStringMajorMinorReleaseRevision(flag), "3.0.0.30");
  }
  EXPECT_STREQ(V::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
  // The texts are static: the same storage on every call.
  EXPECT_EQ(V::GetDescStringMajorMinor(true), V::GetDescStringMajorMinor(false));
}

TEST(VersionRecord, MultiDigitFieldsAndMonthWithoutLeadingZero) {
  using V = qz::impl::VersionRecord<12, 345, 0, 4294967295u, 1999, 11>;
  // 4294967295 is the largest 32-bit unsigned value, so a signed conversion would show up here as
  // a negative number.
  EXPECT_STREQ(V::GetDescStringMajorMinorReleaseRevisionDate(), "12.345.0.4294967295 1999-11");
  using W = qz::impl::VersionRecord<1, 2, 3, 4, 2024, 1>;
  EXPECT_STREQ(W::GetDescStringMajorMinorReleaseRevisionDate(), "1.2.3.4 2024-1");
}

} // namespace
