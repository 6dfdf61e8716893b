#pragma once

#include <qzMeshLib/qzPointSetSurface.h>

/// The point-set surface whose local primitive is an algebraic sphere
/// u0 + u123.y + u4 |y|^2, fitted around each query point to the supporting
/// points and their normals. Threads and ownership as qzPointSetSurface.
class QZMESHLIB_EXPORT qzAPSSSurface : public qzPointSetSurface {
public:
  /// Five coefficients; with u4 = 0 the zero set is a plane, with u123 = 0
  /// and u4 = 0 the sphere is invalid (a constant u0). Plain value.
  class QZMESHLIB_EXPORT qzAlgebraicSphere {
  public:
    qzAlgebraicSphere() = default;
    qzAlgebraicSphere(float u0, const Wm4::Vector3<float>& u123, float u4) : mU0(u0), mU123(u123), mU4(u4) {}

    float eval(const Wm4::Vector3<float>& y) const { return mU0 + mU123.Dot(y) + mU4 * y.SquaredLength(); }
    Wm4::Vector3<float> geometricGradientAt(const Wm4::Vector3<float>& y) const { return mU123 + (2.0f * mU4) * y; }
    float getU0() const { return mU0; }
    const Wm4::Vector3<float>& getU123() const { return mU123; }
    float getU4() const { return mU4; }
    Wm4::Vector3<float> getCenter() const { return mU123 * (-0.5f / mU4); }
    float getRadius() const;
    /// The field -0.5 (|y - c|^2 - r^2), positive inside the ball.
    qzAlgebraicSphere& setCenterRadius(const Wm4::Vector3<float>& c, float r);
    /// Divides the coefficients by the sum of their squares.
    void normalize();
    bool isInvalid() const { return mU123 == Wm4::Vector3<float>(0.0f, 0.0f, 0.0f) && mU4 == 0.0f; }
    /// The gradient at y, unit when longer than 0.0001.
    Wm4::Vector3<float> getProjectDirection(const Wm4::Vector3<float>& y) const;
    /// |signed distance| of y to the zero set; +inf for an infinite u0.
    float distanceToSurface(const Wm4::Vector3<float>& y) const;
    /// y moved along the gradient by its signed distance.
    Wm4::Vector3<float> projectOntoSphere(const Wm4::Vector3<float>& y) const;
    /// The root t of the field along o + t d, the smaller one unless it is
    /// negative and the larger exists; false, t untouched, without a root.
    bool intersectRay(const Wm4::Vector3<float>& o, const Wm4::Vector3<float>& d, float& t) const;

  private:
    /// The signed distance of y to the zero set, finite as u4 goes to 0.
    float signedDistance(const Wm4::Vector3<float>& y, const Wm4::Vector3<float>& g) const;

    float mU0 = 0.0f;
    Wm4::Vector3<float> mU123 = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    float mU4 = 0.0f;
  };

  explicit qzAPSSSurface(const qzPointSetQuery* pointSet);

  /// The sphere fitted at x. Where fewer than four points support x (or
  /// their weights or spread vanish) an invalid sphere with u0 = -inf behind
  /// the nearest point's tangent plane, +inf in front.
  qzAlgebraicSphere fitSphere(const Wm4::Vector3<float>& x) const;

  float computePotential(const Wm4::Vector3<float>& x) const override;
  Wm4::Vector3<float> computeGradient(const Wm4::Vector3<float>& x) const override;
  float computePotentialAndGradient(const Wm4::Vector3<float>& x, Wm4::Vector3<float>& gradient) const override;
  /// Each iteration fits at the current point and projects x itself onto
  /// that sphere; an invalid fit gives (0, 0, 0). The hint is not used.
  Wm4::Vector3<float> projectOntoSurface(const Wm4::Vector3<float>& x, const Wm4::Vector3<float>* normalHint,
                                         unsigned iterations) const override;
};
