// The surface-area builder's face: its cost function and the hand-over to
// the build (qzSAHBuild.cpp).
#include <qzCommonAddOns/qzGenericBVHBuilder.h>

#include <qzSystem/qzConcurrentPool.h>

#include "qzSAHBuild.h"

qzGenericBVHBuilder::qzGenericBVHBuilder() : defaultSAH(std::make_unique<qzDefaultSAH>()), sah(defaultSAH.get()) {}

qzGenericBVHBuilder::~qzGenericBVHBuilder() = default;

void qzGenericBVHBuilder::build(qzGenericBVH& bvh) {
  qz::ConcurrentPool* pool = poolChosen ? concurrentPool : qz::concurrent::FindConcurrentPool();
  // The builder's own cost function is evaluated inline.
  const qzSAHFunctionoid* cost = sah == defaultSAH.get() ? nullptr : sah;
  bvh.noPrimitives = std::int32_t(noItems);
  bvh.noNodes = std::int32_t(
      qzBVHDetail::buildSurfaceAreaHierarchy(itemBBoxes, items, noItems, sceneBBox, cost, pool, bvh.nodes));
  bvh.primitives.assign(items.begin(), items.begin() + noItems);
}
