#include <qzSceneGraph/qzCutPlaneManager.h>

#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include <algorithm>
#include <bit>
#include <iterator>

namespace qz {

namespace {

constexpr int kIdCount = 16;
constexpr std::uint32_t kAllGroupsFree = 0xFF;

/// The lowest bit clear in `used`, or -1 when all sixteen are set.
int lowestFreeBit(std::uint16_t used) { return used == 0xFFFF ? -1 : std::countr_one(used); }

void collectPlanes(qzSpatial* root, std::vector<qzCutPlane*>& planes) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    if (spatial->isIgnored()) walk.skipChildren();
    else if (spatial->IsDerived(qzCutPlane::TYPE)) planes.push_back(static_cast<qzCutPlane*>(spatial));
  }
}

/// Every geometry of the tree, ignored ones included, forgets the planes.
void clearExcludedPlanes(qzSpatial* root, std::uint16_t idMask) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    if (!spatial->IsDerived(qzGeometry::TYPE)) continue;
    auto* geometry = static_cast<qzGeometry*>(spatial);
    geometry->setExcludedCutPlaneFlags(std::uint16_t(geometry->getExcludedCutPlaneFlags() & ~idMask));
  }
}

} // namespace

qzCutPlaneManager::qzCutPlaneManager() = default;
qzCutPlaneManager::~qzCutPlaneManager() = default;

int qzCutPlaneManager::groupSlot(std::uint16_t id) {
  return (id >> 8 ? 8 : 0) | (id & 0xF0F0 ? 4 : 0) | (id & 0xCCCC ? 2 : 0) | (id & 0xAAAA ? 1 : 0);
}

bool qzCutPlaneManager::canInstanciate(std::uint32_t count) const {
  return count != 0 && count <= std::uint32_t(kIdCount - std::popcount(mUsedIds));
}

std::uint16_t qzCutPlaneManager::getFreeCutPlaneId() {
  const int bit = lowestFreeBit(mUsedIds);
  if (bit < 0) return qzCutPlane::kNoId;
  mUsedIds = std::uint16_t(mUsedIds | (1u << bit));
  return std::uint16_t(1u << bit);
}

qzCutPlane* qzCutPlaneManager::createCutplane() {
  const std::uint16_t id = getFreeCutPlaneId();
  if (id == qzCutPlane::kNoId) return nullptr;
  auto* plane = new qzCutPlane(id);
  mCreated.push_back(plane);
  return plane;
}

void qzCutPlaneManager::removeCutPlane(std::uint16_t idMask, qzScene* scene) {
  mUsedIds = std::uint16_t(mUsedIds & ~idMask);
  clearExcludedPlanes(scene, idMask);
}

std::uint32_t qzCutPlaneManager::groupCutPlanes(const std::vector<qzPointer<qzCutPlane>>& planes) {
  std::uint32_t free = kAllGroupsFree;
  for (const std::int32_t group : mGroups)
    if (group >= 1 && group <= 8) free &= ~(1u << (group - 1));
  // Nine groups cannot be told apart by the renderers: refuse a ninth.
  if (free == 0) return 0;
  const std::uint32_t group = std::uint32_t(std::countr_zero(free)) + 1;
  for (const auto& plane : planes) {
    if (!plane) continue;
    // A plane without an id has no slot of its own (the no-id value would
    // land on the slot of id 0x8000); the next renumbering records it.
    if (plane->getCutPlaneId() != qzCutPlane::kNoId)
      mGroups[groupSlot(plane->getCutPlaneId())] = std::int32_t(group);
    plane->setCutPlaneGroupId(std::uint16_t(group));
  }
  return group;
}

void qzCutPlaneManager::ungroupCutPlanes(const std::vector<qzPointer<qzCutPlane>>& planes) {
  for (const auto& plane : planes) {
    if (!plane) continue;
    if (plane->getCutPlaneId() != qzCutPlane::kNoId) mGroups[groupSlot(plane->getCutPlaneId())] = 0;
    plane->setCutPlaneGroupId(0);
  }
}

bool qzCutPlaneManager::isCutPlaneGrouped() const {
  for (const std::int32_t group : mGroups)
    if (group != 0) return true;
  return false;
}

void qzCutPlaneManager::updateController(qzGenericRenderingContext* context) {
  if (!context || !context->getEngine()) return;
  qzScene* scene = context->getEngine()->getScene();
  if (!scene || (scene->getDirtinessFlags() & kPlanesChangedFlag) == 0) return;
  std::vector<qzCutPlane*> planes;
  collectPlanes(scene, planes);
  mUsedIds = 0;
  // The group table is indexed by id: it follows the planes to their new
  // ids, or ungrouping them later would clear other slots and leave their
  // group number taken for good.
  std::fill(std::begin(mGroups), std::end(mGroups), 0);
  for (qzCutPlane* plane : planes) {
    plane->setCutPlaneId(getFreeCutPlaneId());
    if (plane->getCutPlaneId() != qzCutPlane::kNoId && plane->getCutPlaneGroupId() != 0)
      mGroups[groupSlot(plane->getCutPlaneId())] = plane->getCutPlaneGroupId();
  }
}

void qzCutPlaneManager::clearController() { mUsedIds = 0; }

} // namespace qz
