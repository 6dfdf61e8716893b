// The surface-area builder's face: its cost function and the hand-over to
// the build (qzSAHBuild.cpp).
#include <qzCommonAddOns/qzGenericBVHBuilder.h>

#include <qzSystem/qzConcurrentPool.h>

#include "qzGenericBVHAccess.h"
#include "qzSAHBuild.h"

qzGenericBVHBuilder::qzGenericBVHBuilder() : defaultSAH(std::make_unique<qzDefaultSAH>()), sah(defaultSAH.get()) {}

qzGenericBVHBuilder::~qzGenericBVHBuilder() = default;

void qzGenericBVHBuilder::build(qzGenericBVH& bvh) {
  qz::ConcurrentPool* pool = poolChosen ? concurrentPool : qz::concurrent::FindConcurrentPool();
  // The builder's own cost function is evaluated inline.
  const qzSAHFunctionoid* cost = sah == defaultSAH.get() ? nullptr : sah;
  const std::uint32_t noNodes =
      qzBVHDetail::buildSurfaceAreaHierarchy(itemBBoxes, items, noItems, sceneBBox, cost, pool, bvh.editNodes());
  qzGenericBVHAccess::setCounts(bvh, std::int32_t(noNodes), std::int32_t(noItems));
  bvh.editPrimitives().assign(items.begin(), items.begin() + noItems);
}
