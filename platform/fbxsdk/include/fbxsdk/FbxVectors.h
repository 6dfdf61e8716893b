#pragma once

#include <cstddef>

/// Fixed-size vectors of doubles: property values (FbxDouble2/3/4, the 4x4
/// matrix value) and the coordinates of control points, normals and texture
/// coordinates (FbxVector4, FbxVector2). Plain value types, zero when
/// default-constructed; index access is not range-checked (0 .. N-1).
template <std::size_t N> struct FbxDoubleN {
  double mData[N] = {};

  double& operator[](std::size_t i) { return mData[i]; }
  const double& operator[](std::size_t i) const { return mData[i]; }
  double* Buffer() { return mData; }
  const double* Buffer() const { return mData; }
  friend bool operator==(const FbxDoubleN& a, const FbxDoubleN& b) {
    for (std::size_t i = 0; i < N; ++i)
      if (a.mData[i] != b.mData[i]) return false;
    return true;
  }
};

struct FbxDouble2 : FbxDoubleN<2> {
  FbxDouble2() = default;
  FbxDouble2(double x, double y) { Set(x, y); }
  void Set(double x, double y) {
    mData[0] = x;
    mData[1] = y;
  }
};

struct FbxDouble3 : FbxDoubleN<3> {
  FbxDouble3() = default;
  FbxDouble3(double x, double y, double z) { Set(x, y, z); }
  void Set(double x, double y, double z) {
    mData[0] = x;
    mData[1] = y;
    mData[2] = z;
  }
};

struct FbxDouble4 : FbxDoubleN<4> {
  FbxDouble4() = default;
  FbxDouble4(double x, double y, double z, double w = 1.0) { Set(x, y, z, w); }
  void Set(double x, double y, double z, double w = 1.0) {
    mData[0] = x;
    mData[1] = y;
    mData[2] = z;
    mData[3] = w;
  }
};

/// Four rows of four doubles.
struct FbxDouble4x4 {
  FbxDouble4 mData[4];

  FbxDouble4& operator[](std::size_t row) { return mData[row]; }
  const FbxDouble4& operator[](std::size_t row) const { return mData[row]; }
  friend bool operator==(const FbxDouble4x4& a, const FbxDouble4x4& b) {
    for (std::size_t i = 0; i < 4; ++i)
      if (!(a.mData[i] == b.mData[i])) return false;
    return true;
  }
};

using FbxVector2 = FbxDouble2;
using FbxVector4 = FbxDouble4;
