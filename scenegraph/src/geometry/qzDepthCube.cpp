/*
 * Turns cameras into double-precision projections and checks that six depth maps form a usable
 * cube. The check runs from cheap size tests to building each view's projection, and block tests
 * come last. On success the caller holds the side length and all six projections; after a refusal
 * neither output may be relied on.
 */
#include "qzDepthCube.h"

#include <qzSystem/qzLogObject.h>

#include <cmath>

namespace qz::geometry {

std::size_t integerSquareRoot(std::size_t n) {
  // The floating-point root can be off by rounding for large n, so the loops correct it until r *
  // r <= n < (r + 1) * (r + 1); 15 gives 3.
  std::size_t r = std::size_t(std::sqrt(double(n)));
  while (r > 0 && r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

bool DepthProjection::build(const qzCamera& camera) {
  const Wm4::Vector3<float>& l = camera.GetLocation();
  const Wm4::Vector3<float>& d = camera.GetDVector();
  const Wm4::Vector3<float>& u = camera.GetUVector();
  const Wm4::Vector3<float>& r = camera.GetRVector();
  const tPoint3 L = toDouble(l), D = toDouble(d), U = toDouble(u), R = toDouble(r);
  const Wm4::Matrix4<double> view(R[0], U[0], D[0], 0.0, R[1], U[1], D[1], 0.0, R[2], U[2], D[2], 0.0, -R.Dot(L),
                                  -U.Dot(L), -D.Dot(L), 1.0);
  float fl, fr, fb, ft, fn, ff;
  camera.GetFrustum(fl, fr, fb, ft, fn, ff);
  const double left = fl, right = fr, bottom = fb, top = ft, n = fn, f = ff;
  Wm4::Matrix4<double> projection; // zero
  projection(0, 0) = 2 * n / (right - left);
  projection(1, 1) = 2 * n / (top - bottom);
  projection(2, 0) = -(left + right) / (right - left);
  projection(2, 1) = -(bottom + top) / (top - bottom);
  // Depth runs from -1 at the near plane to 1 at the far one. With n = 1 and f = 3 the terms are 2
  // and -3: (2 - 3) / 1 = -1 and (6 - 3) / 3 = 1.
  projection(2, 2) = (n + f) / (f - n);
  projection(2, 3) = 1.0;
  projection(3, 2) = -2 * f * n / (f - n);
  viewProjection = view * projection;
  inverse = viewProjection.Inverse();
  bool finite = true, nonZero = false;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      finite = finite && std::isfinite(viewProjection(i, j)) && std::isfinite(inverse(i, j));
      nonZero = nonZero || inverse(i, j) != 0.0;
    }
  return finite && nonZero;
}

bool checkDepthCube(std::span<const tDepthView> views, std::uint64_t blockSize, const char* operation,
                    std::size_t& d, DepthProjection (&projections)[6]) {
  const auto refuse = [&](const char* why) {
    qzLogObject(WARNING, "geometry", qzLog::editPtr()) << operation << " : " << why << ", the depth cube is refused";
    return false;
  };
  if (views.size() < 6) return refuse("fewer than six views");
  const std::size_t samples = views[0].second.size();
  d = integerSquareRoot(samples);
  if (d == 0) return refuse("the views hold no samples");
  // The root is rounded down, so 15 samples give d = 3 and 9 != 15 is refused.
  if (d * d != samples) return refuse("the depth vectors are not square");
  for (int f = 0; f < 6; ++f) {
    if (views[std::size_t(f)].second.size() != samples) return refuse("the depth vectors differ in length");
    if (!views[std::size_t(f)].first) return refuse("a view has no camera");
    if (!projections[f].build(*views[std::size_t(f)].first)) return refuse("a view cannot be unprojected");
  }
  if (blockSize == 0) return true;
  if (blockSize > d) return refuse("the block size is larger than the maps");
  if (d % blockSize != 0) return refuse("the block size does not divide the resolution");
  return true;
}

} // namespace qz::geometry
