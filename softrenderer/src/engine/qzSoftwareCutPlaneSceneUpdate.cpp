/*
 * Collects the enabled cut planes of a scene tree and publishes them to the rendering context as
 * flat arrays sorted by group. The context receives pointers into this object's vectors, so the
 * object must live as long as they are read.
 */
#include <qzSoftwareRenderer/qzSoftwareCutPlaneSceneUpdate.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include <algorithm>

namespace qz {

qzSoftwareCutPlaneSceneUpdate::qzSoftwareCutPlaneSceneUpdate() = default;
qzSoftwareCutPlaneSceneUpdate::~qzSoftwareCutPlaneSceneUpdate() = default;

void qzSoftwareCutPlaneSceneUpdate::updateCutPlanes(qzSoftwareRenderingContext* context, qzSpatial* root) {
  // The flag is cleared at the end, so an unchanged scene costs no walk and keeps the pointers of
  // the last one.
  if (!context->cutPlanesChanged) return;
  refreshCutPlanes(root);
  context->noPlanes = std::uint32_t(clipPlanes.size());
  context->noGroups = std::uint32_t(groupSizes.size());
  if (!clipPlanes.empty()) {
    context->clipPlanes = clipPlanes.data();
    context->planeMasks = planeMasks.data();
  } else {
    // planeMasks is not read without planes; it keeps its former value.
    context->clipPlanes = nullptr;
  }
  context->groupSizes = groupSizes.empty() ? nullptr : groupSizes.data();
  context->cutPlanesChanged = false;
}

void qzSoftwareCutPlaneSceneUpdate::refreshCutPlanes(const qzSpatial* root) {
  entries.clear();
  updateCutPlanesIter(root);
  // Brings the planes of a group next to each other, which the run counting below needs. The order
  // within a group is not fixed.
  std::sort(entries.begin(), entries.end(),
            [](const tCutPlaneEntry& a, const tCutPlaneEntry& b) { return a.groupId < b.groupId; });
  clipPlanes.resize(entries.size());
  planeMasks.resize(entries.size());
  // Both arrays are filled from the same entry, so index i names one plane in each.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    clipPlanes[i] = entries[i].equation;
    planeMasks[i] = entries[i].planeId;
  }
  groupSizes.clear();
  // Group 0 means ungrouped: each such plane forms a group of its own. Sorted ids 0, 0, 3, 3, 5
  // give the sizes 1, 1, 2, 1.
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t end = i + 1;
    if (entries[i].groupId != 0)
      while (end < entries.size() && entries[end].groupId == entries[i].groupId) ++end;
    groupSizes.push_back(std::uint32_t(end - i));
    i = end;
  }
}

void qzSoftwareCutPlaneSceneUpdate::updateCutPlanesIter(const qzSpatial* root) {
  // Below the root, always-culled subtrees are left out.
  const auto keep = [root](const qzSpatial* spatial, auto&) {
    return spatial == root || spatial->getCullingMode() != qzSpatial::CULL_ALWAYS;
  };
  for (const qzSpatial* spatial : listChildrenFirst(root, keep)) {
    if (!spatial->IsDerived(qzCutPlane::TYPE)) continue;
    const auto* plane = static_cast<const qzCutPlane*>(spatial);
    if (plane->isCutPlaneEnabled())
      entries.push_back({plane->getCutPlaneGroupId(), plane->getPlaneEquation(), plane->getCutPlaneId()});
  }
}

} // namespace qz
