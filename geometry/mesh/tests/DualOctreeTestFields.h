#pragma once

// Analytic potential fields for the dual-octree tests and benchmark: the
// signed distance to a sphere and a linear field, each with single and
// batched evaluation (the batch computes the same float expressions).

#include <qzMeshLib/qzDualOctree.h>

#include <cmath>
#include <cstdint>

namespace octreetest {

using tField = qzDualOctree::qzPotentialFieldInterface;
using tBatch = tField::tSOAMultipleVector3f;
using tVector = Wm4::Vector3<float>;

/// Counts the field's calls by kind.
struct tCallCounts {
  std::uint64_t single = 0, batches = 0, batchedPoints = 0, boxTests = 0;
};

/// Distance to the sphere minus its radius; the surface may cross a box
/// unless the box lies wholly inside or wholly outside the sphere.
class SphereField final : public tField {
public:
  SphereField(tVector centre, float radius, float target = 0.0f)
      : tField(target), mCentre(centre), mRadius(radius) {}

  float samplePotentialAndGradient(const tVector& p, tVector& gradient) const override {
    ++calls.single;
    return evaluate(p, gradient);
  }
  void multisamplePotentialAndGradient(const tBatch& points, std::uint32_t count, const qzBBox&,
                                       float* potentials, tBatch& gradients) const override {
    ++calls.batches;
    calls.batchedPoints += count;
    tVector gradient;
    for (std::uint32_t i = 0; i < count; ++i) {
      potentials[i] = evaluate(points.get(i), gradient);
      gradients.set(i, gradient);
    }
  }
  bool isosurfaceInsideBBox(const qzBBox& box) const override {
    ++calls.boxTests;
    const tVector nearest = box.projectOntoBBox(mCentre);
    float farthest = 0.0f;
    for (int a = 0; a < 3; ++a) {
      const float d = std::fmax(std::fabs(box.getMinPoint()[a] - mCentre[a]),
                                std::fabs(box.getMaxPoint()[a] - mCentre[a]));
      farthest += d * d;
    }
    return (nearest - mCentre).Length() <= mRadius && mRadius <= std::sqrt(farthest);
  }
  void multiSamplePotentialAndGradientAlongLine(const tVector&, const tVector&, std::uint32_t,
                                                float*, float*, tBatch&) const override {}

  mutable tCallCounts calls;

private:
  float evaluate(const tVector& p, tVector& gradient) const {
    const tVector d = p - mCentre;
    const float length = d.Length();
    gradient = length > 0.0f ? d / length : tVector(0.0f, 0.0f, 1.0f);
    return length - mRadius;
  }

  tVector mCentre;
  float mRadius;
};

/// normal . p + offset everywhere; inside is true unless told otherwise.
class LinearField final : public tField {
public:
  LinearField(tVector normal, float offset, bool crossesEverywhere = true, float target = 0.0f)
      : tField(target), mNormal(normal), mOffset(offset), mCrosses(crossesEverywhere) {}

  float samplePotentialAndGradient(const tVector& p, tVector& gradient) const override {
    gradient = mNormal;
    return mNormal.Dot(p) + mOffset;
  }
  void multisamplePotentialAndGradient(const tBatch& points, std::uint32_t count, const qzBBox&,
                                       float* potentials, tBatch& gradients) const override {
    for (std::uint32_t i = 0; i < count; ++i) {
      potentials[i] = mNormal.Dot(points.get(i)) + mOffset;
      gradients.set(i, mNormal);
    }
  }
  bool isosurfaceInsideBBox(const qzBBox&) const override { return mCrosses; }
  void multiSamplePotentialAndGradientAlongLine(const tVector&, const tVector&, std::uint32_t,
                                                float*, float*, tBatch&) const override {}

private:
  tVector mNormal;
  float mOffset;
  bool mCrosses;
};

} // namespace octreetest
