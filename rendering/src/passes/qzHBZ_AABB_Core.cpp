#include <qzRendering/qzHBZ_AABB_Core.h>

#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzSpatial.h>

#include <cstdint>

namespace qz {

namespace {
// The dirtiness of an owner whose world box may have changed.
constexpr std::uint32_t kMovedBits = 0x443u;
} // namespace

qzHBZ_AABB_Core::~qzHBZ_AABB_Core() = default;

bool qzHBZ_AABB_Core::hasMoved() {
  const bool refilled = mRefilled;
  mRefilled = false;
  if (!mOwner || !(mOwner->getDirtinessFlags() & kMovedBits)) return refilled;
  qzMeshUtils::computeAABB(mCentre, mExtent, mOwner->getWorldBound());
  return true;
}

void qzHBZ_AABB_Core::setOwner(qzSpatial* owner) {
  mOwner = owner;
  mRefilled = true;
  if (owner) qzMeshUtils::computeAABB(mCentre, mExtent, owner->getWorldBound());
}

} // namespace qz
