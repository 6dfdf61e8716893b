#pragma once

// The conventions every depth-map operation shares: the view-projection of
// a camera (row vectors, so a world point times the matrix is its clip
// point), pixel centres in normalised device coordinates, unprojection of a
// depth sample and projection of a world point back to depth; and the check
// that a depth cube can be read without leaving its arrays.

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericHull.h>

#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz::geometry {

using tPoint3 = Wm4::Vector3<double>;

std::size_t integerSquareRoot(std::size_t n);

struct DepthProjection {
  Wm4::Matrix4<double> viewProjection;
  Wm4::Matrix4<double> inverse;

  /// V * P of the camera; false when it cannot be inverted (the inverse is
  /// then the zero matrix and unprojection would divide by 0).
  bool build(const qzCamera& camera);

  /// The world point of normalised device (x, y, z).
  tPoint3 unproject(double x, double y, double z) const {
    const Wm4::Matrix4<double>& m = inverse;
    const double w = x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + m(3, 3);
    return tPoint3((x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0)) / w,
                   (x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1)) / w,
                   (x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2)) / w);
  }
  /// The world point of pixel (column, row) of a d x d map at that depth.
  tPoint3 samplePoint(std::size_t column, std::size_t row, std::size_t d, double depth) const {
    return unproject(double(2 * column + 1) / double(d) - 1.0, double(2 * row + 1) / double(d) - 1.0, depth);
  }
  /// Normalised device x, y and depth of a world point.
  tPoint3 project(const tPoint3& p) const {
    const Wm4::Matrix4<double>& m = viewProjection;
    const double w = p[0] * m(0, 3) + p[1] * m(1, 3) + p[2] * m(2, 3) + m(3, 3);
    return tPoint3((p[0] * m(0, 0) + p[1] * m(1, 0) + p[2] * m(2, 0) + m(3, 0)) / w,
                   (p[0] * m(0, 1) + p[1] * m(1, 1) + p[2] * m(2, 1) + m(3, 1)) / w,
                   (p[0] * m(0, 2) + p[1] * m(1, 2) + p[2] * m(2, 2) + m(3, 2)) / w);
  }
  double depthOf(const tPoint3& p) const { return project(p)[2]; }
};

/// The six projections of a depth cube and its side d, or false with a
/// warning naming the operation and what is wrong. blockSize 0 skips the
/// block checks.
bool checkDepthCube(std::span<const tDepthView> views, std::uint64_t blockSize, const char* operation,
                    std::size_t& d, DepthProjection (&projections)[6]);

inline tPoint3 toDouble(const Wm4::Vector3<float>& v) { return tPoint3(v[0], v[1], v[2]); }
inline Wm4::Vector3<float> toFloat(const tPoint3& v) {
  return Wm4::Vector3<float>(float(v[0]), float(v[1]), float(v[2]));
}

} // namespace qz::geometry
