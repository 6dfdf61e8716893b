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

/// Five unit cubes: 0, 1, 2 stacked along y, 3 beside 0 along x, 4 on 3
/// along z. The root comes apart along y into {2, 1} | {4, 3, 0}, then
/// 2 | 1 along y, {4, 3} | 0 along x and 4 | 3 along z; the movers are 2 and
/// 1 (first child of the root), 2, 0 and 3.
inline std::unique_ptr<MeshAssembly> fiveCubes() {
  auto assembly = std::make_unique<MeshAssembly>(
      std::vector<MeshData>{cube(V3(0, 0, 0)), cube(V3(0, 1, 0)), cube(V3(0, 2, 0)),
                            cube(V3(1, 0, 0)), cube(V3(1, 0, 1))});
  assembly->contact(0, 1, {V3d(0, -1, 0)});
  assembly->contact(1, 2, {V3d(0, -1, 0)});
  assembly->contact(0, 3, {V3d(-1, 0, 0)});
  assembly->contact(3, 4, {V3d(0, 0, 1)});
  return assembly;
}

inline void expectNear(const V3& actual, const V3& expected, float tolerance, const char* what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

} // namespace assemblytest
