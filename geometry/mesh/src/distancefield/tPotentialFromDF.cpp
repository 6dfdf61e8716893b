/*
 * Answers potential queries through nearest-triangle searches in a borrowed distance field. The
 * single and the batch sampler start from a squared-distance bound, let the field tighten it along
 * with a difference vector, then turn the pair into distance minus offset and a normalised
 * gradient. The triangles they find stay in mutable members and seed the next search of the same
 * kind. The box test and the line sampler neither read nor update those candidates.
 */
#include "distancefield/tPotentialFromDF.h"

#include <qzMeshLib/SafeNormalize.h>

#include "core/qzFloatFlagBit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kInfinity = std::numeric_limits<float>::infinity();
}

tPotentialFromDF::tPotentialFromDF(const qzSurfacicDistanceField* field, float targetPotentialValue,
                                   std::uint32_t* nearestTriangles)
    : qzPotentialFieldInterface(targetPotentialValue), mField(field),
      mNearestTriangles(nearestTriangles) {}

float tPotentialFromDF::samplePotentialAndGradient(const Wm4::Vector3<float>& p,
                                                   Wm4::Vector3<float>& gradient) const {
  float best = kInfinity;
  gradient = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  // The field may have been assigned another mesh since: a number past its
  // triangles is no candidate (kNoTriangle never is one).
  if (mLastNearest < mField->getNoTriangles()) {
    const Wm4::Vector3<float> d = p - mField->computeNearestTrianglePoint(mLastNearest, p);
    const float s = d.Dot(d);
    // A NaN distance fails this test, so best stays infinite and the search below starts
    // unbounded.
    if (s < best) {
      best = s;
      gradient = d;
    }
  }
  mField->findNearestTriangle(0, p, best, gradient, &mLastNearest);
  SafeNormalize(gradient);
  // best is a squared distance up to here: 4 with an offset of 0.5 gives 1.5.
  return std::sqrt(best) - mField->getSurfaceOffset();
}

void tPotentialFromDF::multisamplePotentialAndGradient(const tSOAMultipleVector3f& points,
                                                       std::uint32_t count, const qzBBox& box,
                                                       float* potentials,
                                                       tSOAMultipleVector3f& gradients) const {
  const Wm4::Vector3<float> zero(0.0f, 0.0f, 0.0f);
  // The padding lanes too: the batch reads them.
  const std::uint32_t padded = (count + 3u) & ~3u;
  for (std::uint32_t i = 0; i < padded; ++i) {
    potentials[i] = kInfinity;
    gradients.set(i, zero);
  }
  // The vector only grows, so a smaller batch leaves the later slots' candidates in place. A count
  // of 5 needs 8 slots.
  if (mBatchNearest.size() < padded) mBatchNearest.resize(padded, kNoTriangle);
  // Without the caller's array the candidates' own take the results.
  std::uint32_t* nearest = mNearestTriangles ? mNearestTriangles : mBatchNearest.data();
  qzSurfacicDistanceField::tSamplesDataSOA batch{&points, &gradients, potentials, nearest};
  float bound = mField->seedSamples(mBatchNearest.data(), batch, count);
  mField->findNearestTrianglesToSamples(0, box, batch, count, bound);
  // With a caller's array the search wrote its results there, so they are copied back as the next
  // batch's candidates. Otherwise nearest already points at this vector.
  if (mNearestTriangles) std::copy(nearest, nearest + count, mBatchNearest.begin());
  const float r = mField->getSurfaceOffset();
  for (std::uint32_t i = 0; i < count; ++i) {
    potentials[i] = std::sqrt(potentials[i]) - r;
    // The batch leaves vectors from sample to mesh, the opposite of the single search's p minus
    // nearest point, hence the sign change.
    Wm4::Vector3<float> outward = -gradients.get(i);
    SafeNormalize(outward);
    gradients.set(i, outward);
  }
}

bool tPotentialFromDF::isosurfaceInsideBBox(const qzBBox& box) const {
  bool found = false;
  mField->anyTriangleInBox(0, box.grow(mField->getSurfaceOffset()), found);
  return found;
}

void tPotentialFromDF::multiSamplePotentialAndGradientAlongLine(
    const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, std::uint32_t count,
    float* parameters, float* potentials, tSOAMultipleVector3f& gradients) const {
  for (std::uint32_t i = 0; i < count; ++i) {
    // The flag must be taken before the potential is overwritten. The negated comparison also
    // marks a NaN potential.
    parameters[i] = qz::meshlib::withFlagBit(parameters[i], !(potentials[i] > 0.0f));
    potentials[i] = kInfinity;
    gradients.set(i, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
  }
  if (count == 0) return;
  float low = -kInfinity, high = kInfinity;
  mField->sampleLineInPaddedTriangles(0, origin, direction, count, parameters, low, high,
                                      potentials, gradients);
}
