#pragma once

// Planned assemblies of boxes for the exploded-view tests.

#include "DistantContactsTestAssembly.h"

#include <gtest/gtest.h>

#include <memory>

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

/// Group 0 is one large block; group 1 is two small cubes (meshes 1 and 2)
/// on its +x face, stacked along y, and comes off along +x.
inline std::unique_ptr<MeshAssembly> blockAndTwoMeshGroup() {
  const std::vector<std::uint32_t> groupIds = {0, 1, 1};
  auto assembly = std::make_unique<MeshAssembly>(
      std::vector<MeshData>{box(V3(-2, -1, -1), V3(3, 3, 3)), cube(V3(1, 0, 0), 0.5f),
                            cube(V3(1, 0.5f, 0), 0.5f)},
      &groupIds);
  assembly->contact(0, 1, {V3d(-1, 0, 0)});
  return assembly;
}

inline void expectNear(const V3& actual, const V3& expected, float tolerance, const char* what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

} // namespace assemblytest
