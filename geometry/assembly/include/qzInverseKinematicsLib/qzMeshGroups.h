#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzTriMesh;
} // namespace qz

/// The meshes of one assembly grouped into parts: a mesh's id is its
/// position in the list, each mesh has a group id, and each group lists its
/// meshes in ascending id order. There are 1 + the largest group id groups
/// (at least one, also without meshes); ids that no mesh uses are empty
/// groups.
///
/// The meshes are borrowed, never changed or deleted, and must outlive
/// every reader of the groups. A built object is only read and may be read
/// from several threads at once. No index is checked.
class QZINVERSEKINEMATICSLIB_EXPORT qzMeshGroups {
public:
  /// Mesh i goes to group (*groupIds)[i], or to group i without a list; a
  /// given list holds at least one entry per mesh (more are ignored).
  explicit qzMeshGroups(const std::vector<qz::qzTriMesh*>& meshes,
                        const std::vector<std::uint32_t>* groupIds = nullptr);
  qzMeshGroups(const qzMeshGroups&) = default;
  qzMeshGroups& operator=(const qzMeshGroups&) = default;
  ~qzMeshGroups();

  /// What getMeshIdFromTriMesh answers for a mesh that is not listed.
  static constexpr std::uint32_t kUnknownMesh = 0x0FFFFFFF;

  std::uint32_t getNoGroups() const { return std::uint32_t(mGroupOffsets.size() - 1); }
  std::uint32_t getGroupSize(std::uint32_t group) const {
    return mGroupOffsets[group + 1] - mGroupOffsets[group];
  }
  std::uint32_t getMeshIdFromGroup(std::uint32_t group, std::uint32_t position) const {
    return mMeshIdsByGroup[mGroupOffsets[group] + position];
  }
  const qz::qzTriMesh* getMeshFromGroup(std::uint32_t group, std::uint32_t position) const {
    return mMeshes[getMeshIdFromGroup(group, position)];
  }
  qz::qzTriMesh* editMeshFromGroup(std::uint32_t group, std::uint32_t position) const {
    return mMeshes[getMeshIdFromGroup(group, position)];
  }
  std::uint32_t getGroupIdFromMeshId(std::uint32_t meshId) const { return mGroupIds[meshId]; }
  /// The last position of mesh in the list, or kUnknownMesh.
  std::uint32_t getMeshIdFromTriMesh(const qz::qzTriMesh* mesh) const;
  /// Every mesh, by id.
  const std::vector<qz::qzTriMesh*>& getMeshes() const { return mMeshes; }

private:
  void computeMeshGroups();

  std::vector<qz::qzTriMesh*> mMeshes;
  /// One more entry than groups: group g is mMeshIdsByGroup[offset g,
  /// offset g + 1).
  std::vector<std::uint32_t> mGroupOffsets;
  std::vector<std::uint32_t> mMeshIdsByGroup;
  std::vector<std::uint32_t> mGroupIds;
};
