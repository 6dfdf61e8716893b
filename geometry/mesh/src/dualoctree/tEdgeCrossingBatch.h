#pragma once

// Up to 64 sign-changing segments whose surface crossings are refined
// together: six Ridders steps, each evaluating the field twice in one
// batched call (all midpoints, then all Ridders points). Positions are in
// the octree's normalised frame, end values normalised. Owned by the
// mesher functor; one thread.

#include "dualoctree/qzAlignedFloats.h"
#include "dualoctree/tMeshingContext.h"

#include <qzCommonAddOns/qzBBox.h>
#include <qzSystem/qzTimer.h>

struct tEdgeCrossingBatch {
  static constexpr std::uint32_t kCapacity = 64;
  using tBatch = tField::tSOAMultipleVector3f;

  tEdgeCrossingBatch();

  /// Narrows every segment's bracket and leaves per segment the last
  /// Ridders point (normalised) in crossings, the gradient there and the
  /// potential there in world units.
  void refineCrossings(const tField& field, const Wm4::Vector3<float>& offset, float halfExtent);

  tBatch negativeEnds, positiveEnds, working, crossings, gradients;
  qz::meshlib::tAlignedFloats negativeValues, positiveValues, potentials;
  std::uint32_t count = 0;
  /// Around every end, normalised.
  qzBBox box;
  qz::qzTimer timer;
  double fieldMs = 0.0, betweenMs = 0.0;
};

/// Keeps the keys whose ends differ in sign and whose segment has no
/// crossing record yet (moved to the front of keys, in order), refines them
/// in one batch and attaches a record to each.
void computeEdgeHermiteData(tEdgeKey* keys, tEdgeCrossingBatch& batch, unsigned count,
                            tMeshingContext& context);
