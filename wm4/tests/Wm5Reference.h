#pragma once

// Test helpers that set the layer's results beside Wild Magic 5's.

#include "Wm5Conversions.h"

#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Quaternion.h>

#include <Wm5Matrix3.h>
#include <Wm5Matrix4.h>
#include <Wm5Quaternion.h>

#include <gtest/gtest.h>

#include <random>

namespace wm4test {

using Wm4::wm5::toWm5;

template <typename Real> Wm5::Matrix3<Real> toWm5(const Wm4::Matrix3<Real>& m) {
  return Wm5::Matrix3<Real>(static_cast<const Real*>(m), true);
}

template <typename Real> Wm5::Matrix4<Real> toWm5(const Wm4::Matrix4<Real>& m) {
  return Wm5::Matrix4<Real>(static_cast<const Real*>(m), true);
}

template <typename Real> Wm5::Quaternion<Real> toWm5(const Wm4::Quaternion<Real>& q) {
  return Wm5::Quaternion<Real>(q[0], q[1], q[2], q[3]);
}

/// Expects every component of two N-element sequences to agree within tolerance.
template <typename A, typename B>
void expectNear(const A& ours, const B& theirs, int n, double tolerance) {
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(double(ours[i]), double(theirs[i]), tolerance) << "at " << i;
}

/// Deterministic source of test values.
class Random {
public:
  explicit Random(unsigned seed = 12345u) : mEngine(seed) {}
  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(mEngine);
  }
  template <typename Real> Wm4::Vector3<Real> vector(double low = -10.0, double high = 10.0) {
    return Wm4::Vector3<Real>(Real(uniform(low, high)), Real(uniform(low, high)),
                              Real(uniform(low, high)));
  }
  template <typename Real> Wm4::Vector3<Real> unitVector() {
    Wm4::Vector3<Real> v;
    while (v.Normalize() < Real(0.1)) v = vector<Real>(-1.0, 1.0);
    return v;
  }

private:
  std::mt19937 mEngine;
};

using RealTypes = ::testing::Types<float, double>;

/// Tolerance for results that went through a handful of operations in Real.
template <typename Real> constexpr double kTolerance = std::is_same_v<Real, float> ? 1e-4 : 1e-11;

} // namespace wm4test
