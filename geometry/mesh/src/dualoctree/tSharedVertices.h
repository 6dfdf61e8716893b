#pragma once

// The face and cell vertices of the dual-octree mesher: each piece of
// surface met by a group of spokes (segments from a face's or cell's centre
// sample outwards) gets one vertex, placed where the Hermite planes of its
// crossings best meet and moved onto the surface, and every spoke of the
// group with a crossing claims it. Run by the mesher functor on its thread.

#include "dualoctree/qzBlockVertexFit.h"
#include "dualoctree/tMeshingContext.h"
#include "dualoctree/tMetaNodeWithNgbs.h"

#include <vector>

class tOctreeMesherProcessingFunctor;

/// One vertex per run of opposite-sign samples around face `face` (0 to 5)
/// of the leaf cell.
void makeFaceVertices(tOctreeMesherProcessingFunctor& functor, const tMetaNodeWithNgbs& cell,
                      unsigned face);
/// The face kernel over an explicit ring (chain order) with its centre
/// sample and flat face box (normalised).
void placeFaceVertices(tOctreeMesherProcessingFunctor& functor,
                       const std::vector<const tSample*>& ring, const tSample& centre,
                       const qzBBox& faceBox);
/// One vertex per connected component of opposite-sign samples on the
/// faces of the leaf cell.
void makeCellVertices(tOctreeMesherProcessingFunctor& functor, const tMetaNodeWithNgbs& cell);
/// Adds the plane (gradient, -1) . (x - position, w - value), scaled by
/// sqrt(weight), to the quadric's upper triangle, b and c.
void addPlaneToQEF(const Wm4::Vector3<float>& position, const Wm4::Vector3<float>& gradient,
                   float value, tQuadric<float>& quadric, float weight);
