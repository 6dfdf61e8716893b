/*
 * Sorts a list of meshes into groups by an optional list of group ids and checks the lookups both
 * ways, from group to mesh and from mesh to group. The cases run on the original and on a copy,
 * which must answer alike.
 */
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <qzSceneGraph/qzTriMesh.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The groups only compare and hand back mesh pointers: distinct addresses
// stand for meshes.
std::vector<qz::qzTriMesh*> meshes(std::size_t n) {
  // These pointers must never be dereferenced, as no mesh exists at them. Calls with different
  // counts share the same base, so meshes(5) begins with the same pointers as meshes(3).
  static qz::qzTriMesh* const base = reinterpret_cast<qz::qzTriMesh*>(std::uintptr_t(0x1000));
  std::vector<qz::qzTriMesh*> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(base + i);
  return out;
}

// Lists the mesh ids of the groups by group id; a group without meshes gives an empty list.
std::vector<std::vector<std::uint32_t>> members(const qzMeshGroups& groups) {
  std::vector<std::vector<std::uint32_t>> out(groups.getNoGroups());
  for (std::uint32_t g = 0; g < groups.getNoGroups(); ++g)
    for (std::uint32_t k = 0; k < groups.getGroupSize(g); ++k)
      out[g].push_back(groups.getMeshIdFromGroup(g, k));
  return out;
}

TEST(qzMeshGroups, GroupsMeshesByGroupIdInAscendingOrder) {
  struct Case {
    std::size_t meshes;
    std::optional<std::vector<std::uint32_t>> ids;
    std::vector<std::vector<std::uint32_t>> groups;
  };
  // The highest id in use sets the number of groups: ids {0, 3} make four, with 1 and 2 empty. In
  // the last case the 5 belongs to no mesh, so the count is 2 + 1 = 3. Without ids each mesh forms
  // its own group, and an empty mesh list still gives one empty group.
  const Case cases[] = {
      {4, std::vector<std::uint32_t>{1, 0, 1, 1}, {{1}, {0, 2, 3}}},
      {2, std::vector<std::uint32_t>{0, 3}, {{0}, {}, {}, {1}}},
      {3, std::nullopt, {{0}, {1}, {2}}},
      {0, std::nullopt, {{}}},
      {0, std::vector<std::uint32_t>{}, {{}}},
      {2, std::vector<std::uint32_t>{2, 2, 0, 5}, {{}, {}, {0, 1}}}, // extra ids ignored
  };
  for (const Case& c : cases) {
    const std::vector<qz::qzTriMesh*> list = meshes(c.meshes);
    const qzMeshGroups groups(list, c.ids ? &*c.ids : nullptr);
    const qzMeshGroups copy(groups);
    for (const qzMeshGroups* g : {&groups, &copy}) {
      ASSERT_EQ(members(*g), c.groups) << c.meshes;
      for (std::uint32_t id = 0; id < c.meshes; ++id) {
        const std::uint32_t group = g->getGroupIdFromMeshId(id);
        // Without ids, the group id equals the mesh id.
        EXPECT_EQ(group, c.ids ? (*c.ids)[id] : id);
        EXPECT_EQ(g->getMeshIdFromTriMesh(list[id]), id);
      }
      for (std::uint32_t group = 0; group < g->getNoGroups(); ++group)
        for (std::uint32_t k = 0; k < g->getGroupSize(group); ++k)
          EXPECT_EQ(g->getMeshFromGroup(group, k), list[g->getMeshIdFromGroup(group, k)]);
    }
  }
}

TEST(qzMeshGroups, MeshLookup) {
  std::vector<qz::qzTriMesh*> list = meshes(3);
  list.push_back(list[1]);
  const qzMeshGroups groups(list);
  EXPECT_EQ(groups.getMeshIdFromTriMesh(list[1]), 3u); // listed twice: the last position
  // The fifth pointer is not in the list; the lookup answers with 268435455 instead of a position,
  // and does the same for null.
  EXPECT_EQ(groups.getMeshIdFromTriMesh(meshes(5)[4]), 268435455u);
  EXPECT_EQ(groups.getMeshIdFromTriMesh(nullptr), 268435455u);
  EXPECT_EQ(groups.editMeshFromGroup(2, 0), list[2]);
}

} // namespace
