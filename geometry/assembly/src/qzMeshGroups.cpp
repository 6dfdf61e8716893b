/*
 * Sorts mesh ids by group, so that group g owns the entries of mMeshIdsByGroup from
 * mGroupOffsets[g] up to mGroupOffsets[g + 1].
 */
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <algorithm>

qzMeshGroups::qzMeshGroups(const std::vector<qz::qzTriMesh*>& meshes,
                           const std::vector<std::uint32_t>* groupIds)
    : mMeshes(meshes), mGroupIds(meshes.size()) {
  // Without group ids each mesh forms its own group; otherwise there must be one id per mesh.
  for (std::size_t i = 0; i < meshes.size(); ++i)
    mGroupIds[i] = groupIds ? (*groupIds)[i] : std::uint32_t(i);
  computeMeshGroups();
}

qzMeshGroups::~qzMeshGroups() = default;

std::uint32_t qzMeshGroups::getMeshIdFromTriMesh(const qz::qzTriMesh* mesh) const {
  std::uint32_t id = kUnknownMesh;
  // A mesh listed twice yields its last id.
  for (std::size_t i = 0; i < mMeshes.size(); ++i)
    if (mMeshes[i] == mesh) id = std::uint32_t(i);
  return id;
}

// A stable counting sort of the mesh ids by group id.
void qzMeshGroups::computeMeshGroups() {
  std::uint32_t largest = 0;
  for (std::uint32_t g : mGroupIds) largest = std::max(largest, g);
  const std::size_t groups = std::size_t(largest) + 1;
  mGroupOffsets.assign(groups + 1, 0);
  for (std::uint32_t g : mGroupIds) ++mGroupOffsets[g];
  for (std::size_t k = 0; k < groups; ++k) mGroupOffsets[k + 1] += mGroupOffsets[k];
  mMeshIdsByGroup.resize(mGroupIds.size());
  // Offsets start as group ends and are counted down to group starts; going backwards keeps ids
  // ascending. Groups 1, 0, 1 give ends 1, 3, then starts 0, 1 and ids 1, 0, 2.
  for (std::size_t i = mGroupIds.size(); i-- > 0;)
    mMeshIdsByGroup[--mGroupOffsets[mGroupIds[i]]] = std::uint32_t(i);
}
