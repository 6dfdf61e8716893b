#pragma once

#include <qzMeshLib/qzPointSetSurface.h>

/// The point-set surface whose local primitive is a plane from robust
/// implicit moving least squares: the supporting tangent planes averaged
/// with weights for distance and for how far each normal is from the
/// current gradient estimate, refitted mNoFitIterations times so that points
/// across a sharp edge lose influence. Threads and ownership as
/// qzPointSetSurface.
class QZMESHLIB_EXPORT qzRIMLSSurface : public qzPointSetSurface {
public:
  /// The field u0 + u123.y; u123 is not normalised. Plain value.
  class QZMESHLIB_EXPORT qzAlgebraicPlane {
  public:
    qzAlgebraicPlane() = default;
    qzAlgebraicPlane(float u0, const Wm4::Vector3<float>& u123) : mU0(u0), mU123(u123) {}

    float eval(const Wm4::Vector3<float>& y) const { return mU0 + mU123.Dot(y); }
    const Wm4::Vector3<float>& geometricGradientAt(const Wm4::Vector3<float>&) const { return mU123; }
    float getU0() const { return mU0; }
    const Wm4::Vector3<float>& getU123() const { return mU123; }

  private:
    float mU0 = 0.0f;
    Wm4::Vector3<float> mU123 = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  };

  explicit qzRIMLSSurface(const qzPointSetQuery* pointSet);

  /// The plane fitted at x, starting from the hint (may be null) as the
  /// gradient estimate. Where fewer than four points support x (or their
  /// weights vanish) u0 is -inf behind the nearest point's tangent plane,
  /// +inf in front, and u123 the previous round's estimate.
  qzAlgebraicPlane fitPlane(const Wm4::Vector3<float>& x, const Wm4::Vector3<float>* normalHint) const;

  float computePotential(const Wm4::Vector3<float>& x) const override;
  Wm4::Vector3<float> computeGradient(const Wm4::Vector3<float>& x) const override;
  float computePotentialAndGradient(const Wm4::Vector3<float>& x, Wm4::Vector3<float>& gradient) const override;
  /// Each iteration moves y to the closest point of the plane fitted at y;
  /// a fit without gradient throws y out of reach (every coordinate less
  /// Wm4::Math<float>::MAX_REAL).
  Wm4::Vector3<float> projectOntoSurface(const Wm4::Vector3<float>& x, const Wm4::Vector3<float>* normalHint,
                                         unsigned iterations) const override;

  /// exp(-a / b).
  static float GaussianWeightFunction(float a, float b);

private:
  std::uint32_t mNoFitIterations = 4;
  float mNormalSigma = 0.5f;
};
