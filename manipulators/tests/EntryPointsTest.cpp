/*
 * Checks the library's entry points: paired initialize and terminate calls, observed through the
 * hook registered with the 2D primitives pass, and the version strings.
 */
#include <qz3DManipulation/qz3DManipulationInit.h>
#include <qz3DManipulation/qz3DManipulationVersion.h>

#include "qzGizmoAnalyse.h"

#include <qzRendering/qz2DPrimitivesPass.h>

#include <gtest/gtest.h>

namespace {

TEST(ManipulationEntryPoints, OnlyTheLastTerminateUnhooksTheGizmos) {
  using qz::qz2DPrimitivesPass;
  qz::initialize3DManipulationLibrary();
  qz::initialize3DManipulationLibrary();
  // Two initialize calls need two terminate calls; after this first one the hook must still be
  // registered.
  qz::terminate3DManipulationLibrary();
  // Registering again is refused while the library's hook is in place.
  EXPECT_FALSE(qz2DPrimitivesPass::RegisterAnalyseFunction(&qz::collectGizmoGeometries));
  qz::terminate3DManipulationLibrary();
  EXPECT_TRUE(qz2DPrimitivesPass::RegisterAnalyseFunction(&qz::collectGizmoGeometries));
  // Takes the test's own registration out again, so that the pass is left without the hook for
  // whatever runs next in the process.
  EXPECT_TRUE(qz2DPrimitivesPass::UnregisterAnalyseFunction(&qz::collectGizmoGeometries));
}

TEST(ManipulationEntryPoints, Version) {
  using Version = qz3DManipulation::Version;
  EXPECT_STREQ(Version::GetDescStringMajorMinor(true), "3.0");
  // The flag makes no difference to the text for this version.
  EXPECT_STREQ(Version::GetDescStringMajorMinor(false), "3.0");
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevision(true), "3.0.0.30");
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
}

} // namespace
