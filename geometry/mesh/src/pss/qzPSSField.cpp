/*
 * Presents a point-set surface as a potential field by forwarding samples to it. Whether a box may
 * hold the surface is estimated from the points' support balls, without evaluating the potential.
 */
#include <qzMeshLib/qzPSSField.h>

#include "qzSupportWalk.h"

#include <qzMeshLib/qzPointSetSurface.h>

qzPSSField::qzPSSField(const qzPointSetSurface* surface, float targetPotentialValue)
    : qzPotentialFieldInterface(targetPotentialValue), mSurface(surface) {}

float qzPSSField::samplePotentialAndGradient(const Wm4::Vector3<float>& p,
                                             Wm4::Vector3<float>& gradient) const {
  return mSurface->computePotentialAndGradient(p, gradient);
}

// Evaluates the points one after another, so the cost grows linearly with count. The box is not
// used, and just the first count entries of the outputs are written.
void qzPSSField::multisamplePotentialAndGradient(const tSOAMultipleVector3f& points,
                                                 std::uint32_t count, const qzBBox&,
                                                 float* potentials,
                                                 tSOAMultipleVector3f& gradients) const {
  Wm4::Vector3<float> gradient;
  for (std::uint32_t i = 0; i < count; ++i) {
    potentials[i] = mSurface->computePotentialAndGradient(points.get(i), gradient);
    gradients.set(i, gradient);
  }
}

// Walks only the hierarchy nodes that overlap the box and counts support balls reaching it.
// Without a hierarchy the answer is false.
bool qzPSSField::isosurfaceInsideBBox(const qzBBox& box) const {
  const qz::meshlib::tSurfacePoints points(*mSurface->getPointSet());
  if (!points.bvh()) return false;
  unsigned touching = 0;
  qz::meshlib::walkMiniBVH(
      *points.bvh(), [&](const qzBBox& node) { return node.overlaps(box); },
      [&](unsigned first, unsigned n) {
        for (unsigned i = first; i < first + n; ++i) {
          const float r = points.radius(i);
          if (box.overlapsSphere(points.position(i), r * r)) ++touching;
        }
      });
  // Five balls are needed: four touching the box still give false.
  return touching > 4;
}

void qzPSSField::multiSamplePotentialAndGradientAlongLine(const Wm4::Vector3<float>&,
                                                          const Wm4::Vector3<float>&,
                                                          std::uint32_t, float*, float*,
                                                          tSOAMultipleVector3f&) const {}
