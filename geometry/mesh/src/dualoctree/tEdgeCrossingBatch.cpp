/*
 * Finds where the field's surface crosses sign-changing segments and stores position, gradient and
 * value in each segment's crossing record. Queueing looks the segments up in the context's edge
 * table, which must already hold them, copies their ends into batch slots and grows one box around
 * them. Flushing narrows the brackets, writes the results through the saved record pointers and
 * resets the batch for the next round of queueing.
 */
#include "dualoctree/tEdgeCrossingBatch.h"

#include <cassert>
#include <cmath>

tEdgeCrossingBatch::tEdgeCrossingBatch()
    : negativeEnds(kCapacity), positiveEnds(kCapacity), working(kCapacity), crossings(kCapacity),
      gradients(kCapacity), negativeValues(qz::meshlib::allocateAlignedFloats(kCapacity)),
      positiveValues(qz::meshlib::allocateAlignedFloats(kCapacity)),
      potentials(qz::meshlib::allocateAlignedFloats(kCapacity)), timer(true) {}

void tEdgeCrossingBatch::refineCrossings(const tField& field, const Wm4::Vector3<float>& offset,
                                         float u) {
  // One box serves every round: a Ridders step is at most 1 in size, so new points stay between
  // the ends that the box was grown around.
  const qzBBox world = qzBBox::Make(offset + box.getMinPoint() * u, offset + box.getMaxPoint() * u);
  timer.snapTime();
  float* fN = negativeValues.get();
  float* fP = positiveValues.get();
  float* f = potentials.get();
  // Normalised points in one batch, their world positions in the other.
  const auto store = [&](std::uint32_t i, const Wm4::Vector3<float>& x) {
    crossings.set(i, x);
    working.set(i, offset + x * u);
  };
  const auto evaluate = [&]() {
    betweenMs += double(timer.getElapsedMs(true));
    field.multisamplePotentialAndGradient(working, count, world, f, gradients);
    fieldMs += double(timer.getElapsedMs(true));
  };
  for (int iteration = 0; iteration < 6; ++iteration) {
    for (std::uint32_t i = 0; i < count; ++i)
      store(i, (negativeEnds.get(i) + positiveEnds.get(i)) * 0.5f);
    evaluate();
    for (std::uint32_t i = 0; i < count; ++i) {
      // The field answers in world units while the end values are normalised, so both must be on
      // one scale before the step is computed. The array f itself stays in world units.
      const float fM = f[i] / u;
      float step;
      riddersStep(fM, fN[i], fP[i], step);
      // Without a step the midpoint stays: plain bisection.
      if (step != 0.0f) {
        const Wm4::Vector3<float> m = crossings.get(i);
        store(i, m + (negativeEnds.get(i) - m) * step);
      }
    }
    // Overwrites the midpoint potentials and gradients, so after the last round both belong to the
    // points left in crossings.
    evaluate();
    for (std::uint32_t i = 0; i < count; ++i) {
      const float fX = f[i] / u;
      // Zero goes to the positive side, as in isNegative, so the two ends keep opposite signs.
      if (fX < 0.0f) {
        negativeEnds.set(i, crossings.get(i));
        fN[i] = fX;
      } else {
        positiveEnds.set(i, crossings.get(i));
        fP[i] = fX;
      }
    }
    betweenMs += double(timer.getElapsedMs(true));
  }
}

void computeEdgeHermiteData(const tEdgeKey* keys, tEdgeCrossingBatch& batch, unsigned count,
                          tMeshingContext& context) {
  for (unsigned i = 0; i < count; ++i) {
    const tSample& a = *keys[i].first;
    const tSample& b = *keys[i].second;
    if (isNegative(a) == isNegative(b)) continue;
    const auto found = context.edgeTable.find(keys[i]);
    // Every sign-changing segment of the edge's tetrahedra was entered.
    assert(found != context.edgeTable.end());
    if (found == context.edgeTable.end() || found->value.second) continue;
    // A full batch is flushed before the slot is taken, because the flush resets count and box.
    if (batch.count == tEdgeCrossingBatch::kCapacity) flushEdgeHermiteData(batch, context);
    const tSample& n = isNegative(a) ? a : b;
    const tSample& p = isNegative(a) ? b : a;
    const std::uint32_t slot = batch.count++;
    const Wm4::Vector3<float> np(n.x, n.y, n.z), pp(p.x, p.y, p.z);
    batch.negativeEnds.set(slot, np);
    batch.positiveEnds.set(slot, pp);
    batch.negativeValues.get()[slot] = n.value;
    batch.positiveValues.get()[slot] = p.value;
    batch.box.selfExpand(np);
    batch.box.selfExpand(pp);
    batch.records[slot] = found->value.second = new tEdgeMetaData;
  }
}

void flushEdgeHermiteData(tEdgeCrossingBatch& batch, tMeshingContext& context) {
  if (batch.count == 0) return;
  const float h = context.octree->getHalfExtent();
  batch.refineCrossings(*context.field, context.octree->getOffset(), h);
  for (std::uint32_t i = 0; i < batch.count; ++i)
    *batch.records[i] = tEdgeMetaData{batch.crossings.get(i), batch.gradients.get(i),
                                      batch.potentials.get()[i] / h, nullptr};
  batch.count = 0;
  batch.box = qzBBox();
}
