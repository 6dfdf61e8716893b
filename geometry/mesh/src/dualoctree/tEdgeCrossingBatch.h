#pragma once

// Up to 64 sign-changing segments whose surface crossings are refined
// together: six Ridders steps, each evaluating the field twice in one
// batched call (all midpoints, then all Ridders points). Positions are in
// the octree's normalised frame, end values normalised. The mesher queues
// the segments of several minimal edges before refining them: a batched
// call costs mostly what it spends per triangle, whatever the number of
// segments. Owned by the mesher functor; one thread.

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
  /// Per queued segment: its crossing record, filled by the flush.
  tEdgeMetaData* records[kCapacity] = {};
  /// Around every end, normalised.
  qzBBox box;
  qz::qzTimer timer;
  double fieldMs = 0.0, betweenMs = 0.0;
};

/// Queues the keys whose ends differ in sign and whose segment has no
/// crossing record yet, in order, and attaches an empty record to each at
/// once (so that a segment is queued once); a full batch is refined on the
/// way. A record is filled only by the flush that refines it: its readers
/// flush first.
void computeEdgeHermiteData(const tEdgeKey* keys, tEdgeCrossingBatch& batch, unsigned count,
                          tMeshingContext& context);
/// Refines the queued segments, fills their records and empties the batch.
void flushEdgeHermiteData(tEdgeCrossingBatch& batch, tMeshingContext& context);
