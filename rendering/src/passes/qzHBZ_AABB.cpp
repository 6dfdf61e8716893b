#include <qzRendering/qzHBZ_AABB.h>

namespace qz {

namespace {
// The float whose bits are 0x7effffff: far outside every frustum.
constexpr float kFarAway = 1.7014117e38f;
} // namespace

qzHBZ_AABB::qzHBZ_AABB() : mCentre(kFarAway, kFarAway, kFarAway), mExtent(0.0f, 0.0f, 0.0f) {}
qzHBZ_AABB::~qzHBZ_AABB() = default;
bool qzHBZ_AABB::hasMoved() { return false; }

} // namespace qz
