#pragma once

// Slab arithmetic of the explosion diagram's bounding prisms.

#include <qzInverseKinematicsLib/qzExplosionDiagram.h>

namespace qz::assembly {

/// p projected onto member k of the set.
inline float project(const Wm4::Vector3<float>& p,
                     const qzExplosionDiagram::tOrthogonalDirectionSet& set, int k) {
  return p.Dot(set.mDirections[k]);
}

/// Neither prism lies wholly on one side of the other across any of the
/// four lateral slabs (touching slabs do not overlap).
inline bool lateralOverlap(const qzExplosionDiagram::tBoundingPlanesMinMax& p,
                           const qzExplosionDiagram::tBoundingPlanesMinMax& q) {
  for (int k = 1; k < 5; ++k)
    if (p.mPlanes[k][0] >= q.mPlanes[k][1] || q.mPlanes[k][0] >= p.mPlanes[k][1]) return false;
  return true;
}

} // namespace qz::assembly
