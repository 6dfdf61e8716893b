#pragma once

// Planned assemblies of boxes for the exploded-view tests.

#include "DistantContactsTestAssembly.h"

#include <gtest/gtest.h>

namespace assemblytest {

using V3d = Wm4::Vector3<double>;

/// Plans the assembly's hierarchy on one thread (the builder's report is
/// swallowed) and returns the builder.
inline qzDisassemblyHierarchyBuilder& plan(MeshAssembly& assembly) {
  qzDisassemblyHierarchyBuilder& builder = assembly.build();
  builder.initSolver();
  testing::internal::CaptureStdout();
  builder.computeGroupsHierarchy(0, nullptr);
  testing::internal::GetCapturedStdout();
  return builder;
}

inline void expectNear(const V3& actual, const V3& expected, float tolerance, const char* what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

} // namespace assemblytest
