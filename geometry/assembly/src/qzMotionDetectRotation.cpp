// Rotation axes and the circle test of qzMotionDetect.

#include <qzInverseKinematicsLib/qzMotionDetect.h>

#include "qzMotionGeometry.h"

#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using V3d = Wm4::Vector3<double>;
using V3f = Wm4::Vector3<float>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
/// 0.001 as a single-precision value: the regularisation of the plane
/// system of the rotation score.
constexpr double kRegularisation = 0.0010000000474974513;

/// The upper triangle (xx, xy, xz, yy, yz, zz) of a b^T + b a^T, or of a a^T
/// when a and b are the same vector and twin is false.
void addOuter(double* m, const V3d& a, const V3d& b, double w, bool twin) {
  // Adds row by row to what m already holds: a = b = (1, 2, 3) with w = 1 and no twin adds 1, 2,
  // 3, 4, 6, 9.
  int at = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c) m[at++] += twin ? w * (a[r] * b[c] + a[c] * b[r]) : w * a[r] * b[c];
}

/// u^T M v for a symmetric matrix held as its upper triangle.
double bilinear(const double* m, const V3d& u, const V3d& v) {
  const double full[3][3] = {{m[0], m[1], m[2]}, {m[1], m[3], m[4]}, {m[2], m[4], m[5]}};
  double sum = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) sum += u[r] * full[r][c] * v[c];
  return sum;
}

/// Scores an axis with both systems; the better keeps its point.
struct tBest {
  double score = kInfinity;
  V3d axis = V3d(0.0, 0.0, 0.0);
  V3d point = V3d(0.0, 0.0, 0.0);
};

} // namespace

// Adds one surface sample to sums from which any axis can be scored later without revisiting the
// samples. For an axis a through c the error is w * (n . (a x (r - c)))^2, the share of the
// turning motion along the normal. Its terms of degree zero, one and two in c go to mQuadratic,
// mCubic and mQuartic. r must be relative to mCenter and in units of mRadius, as
// getSingleRotationScore solves in that frame.
void qzMotionDetect::pushPointToSingleRotationSystem(const V3d& r, const V3d& n, double w,
                                                     tSingleRotAxisSystem& system) const {
  const V3d m = n.Cross(r);
  addOuter(system.mQuadratic, m, m, w, false);
  // K(n) v = n x v.
  const double k[3][3] = {{0.0, -n[2], n[1]}, {n[2], 0.0, -n[0]}, {-n[1], n[0], 0.0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int c = 0; c < 3; ++c) system.mCubic[9 * i + 3 * j + c] += w * k[i][j] * m[c];
  // The factor of c in the error is n x a, which is linear in a, so its outer product splits into
  // six blocks, one per product of two axis components. Their order xx, yy, zz, xy, xz, yz must
  // match monomials in getSingleRotationScore.
  const V3d ex = n.Cross(V3d(1, 0, 0)), ey = n.Cross(V3d(0, 1, 0)), ez = n.Cross(V3d(0, 0, 1));
  addOuter(system.mQuartic + 0, ex, ex, w, false);
  addOuter(system.mQuartic + 6, ey, ey, w, false);
  addOuter(system.mQuartic + 12, ez, ez, w, false);
  addOuter(system.mQuartic + 18, ex, ey, w, true);
  addOuter(system.mQuartic + 24, ex, ez, w, true);
  addOuter(system.mQuartic + 30, ey, ez, w, true);
}

// Reduces the sums for this a to c^T H c - 2 b . c + s and minimises it over c. A shift of c along
// a changes nothing, so two unknowns in the plane across a, cu and cv, are enough.
double qzMotionDetect::getSingleRotationScore(const V3d& a, V3d& point, const tSingleRotAxisSystem& system) const {
  V3d u, v;
  qzPerpendicularBasis(a, u, v);
  const double monomials[6] = {a[0] * a[0], a[1] * a[1], a[2] * a[2], a[0] * a[1], a[0] * a[2], a[1] * a[2]};
  double quartic[6] = {0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 6; ++k)
    for (int e = 0; e < 6; ++e) quartic[e] += monomials[k] * system.mQuartic[6 * k + e];
  V3d b(0.0, 0.0, 0.0);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const double* row = system.mCubic + 9 * i + 3 * j;
      b[j] += a[i] * (row[0] * a[0] + row[1] * a[1] + row[2] * a[2]);
    }
  const double s = bilinear(system.mQuadratic, a, a);

  const double h = bilinear(quartic, u, u), l = bilinear(quartic, v, v), x = bilinear(quartic, u, v);
  const double bu = u.Dot(b), bv = v.Dot(b);
  const double det = l * h - x * x;
  double hr = h, lr = l, detr = 1.0;
  // The regularisation steadies the system when one direction in the plane is barely determined.
  // If all normals are parallel to a, then h, l, x and the right side are zero, and the divisor 1
  // gives the centre instead of 0 / 0.
  if (det != 0.0) {
    hr = h + kRegularisation;
    lr = l + kRegularisation;
    detr = hr * lr - x * x;
  }
  const double cu = (lr * bu - x * bv) / detr, cv = (hr * bv - x * bu) / detr;
  point = mCenter + mRadius * (cu * u + cv * v);
  // Uses h and l without the regularisation, so the score is the plain weighted squared error at
  // the point found.
  return cu * cu * h + 2.0 * cu * cv * x + cv * cv * l - 2.0 * (cu * bu + cv * bv) + s;
}

// Searches on the first call and keeps the result in mSmoothRotation; while mComputed stays set,
// later samples do not change the answer. All three outputs are written, but only the leading
// ones, as many as the returned count, have passed validateRotation.
unsigned int qzMotionDetect::getBestRotationParameters(V3d* axes, V3d* points) {
  tSingleRotAxisSystem& cache = mSmoothRotation;
  if (!cache.mComputed) {
    cache.mComputed = true;
    V3d translations[3];
    getBestTranslationParameters(translations);

    const auto consider = [this](const V3d& a, tBest& best) {
      for (const tSingleRotAxisSystem* system : {&mSmoothRotation, &mFaceRotation}) {
        V3d point;
        if (const double score = getSingleRotationScore(a, point, *system); score < best.score) best = {score, a, point};
      }
    };
    tBest first;
    for (const V3d& a : mDirections) consider(a, first);
    const unsigned int m = qzGreatCircleCount(mDirections.size());
    V3d u, v;
    qzPerpendicularBasis(first.axis, u, v);
    tBest second;
    for (unsigned int i = 0; i < m; ++i) {
      const double angle = kMotionTwoPi * double(i) / double(m);
      consider(std::cos(angle) * u + std::sin(angle) * v, second);
    }
    // The first two axes are unit vectors at right angles, so the product needs no normalising. It
    // is fixed by them and scored just to find its point.
    const V3d third = first.axis.Cross(second.axis);
    V3d smoothPoint, facePoint;
    const double smoothScore = getSingleRotationScore(third, smoothPoint, mSmoothRotation);
    const double faceScore = getSingleRotationScore(third, facePoint, mFaceRotation);

    const V3d candidates[3] = {first.axis, second.axis, third};
    const V3d candidatePoints[3] = {first.point, second.point, faceScore < smoothScore ? facePoint : smoothPoint};
    for (int k = 0; k < 3; ++k) {
      cache.mAxes[k] = candidates[k];
      cache.mPoints[k] = candidatePoints[k];
    }
    // Valid axes move to the front, read from the local copies so that overwriting loses nothing.
    // If the first and third pass, the slots hold first, third, third and the count is 2.
    unsigned int valid = 0;
    for (int k = 0; k < 3; ++k) {
      const double angle = computeMaxAngleDeviation(candidates[k], candidatePoints[k]);
      if (validateRotation(candidates[k], candidatePoints[k], angle)) {
        cache.mAxes[valid] = candidates[k];
        cache.mPoints[valid] = candidatePoints[k];
        ++valid;
      }
    }
    cache.mValidAxes = valid;
  }
  for (int k = 0; k < 3; ++k) {
    axes[k] = cache.mAxes[k];
    points[k] = cache.mPoints[k];
  }
  return cache.mValidAxes;
}

// Sizes the angle by the outline seen along the axis: the vertices are projected on the plane
// across it and boxed along e1 and e2, and the position of point relative to that box sets the
// result. Long or distant outlines get a smaller angle. The weights must have a positive sum.
double qzMotionDetect::computeMaxAngleDeviation(const V3d& axis, const V3d& point) const {
  V3d u, v;
  qzPerpendicularBasis(axis, u, v);
  double w = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (const qz::qzVertexBuffer* buffer : mBuffers)
    for (int j = 0; j < buffer->GetVertexQuantity(); ++j) {
      const V3d p = qzToDouble(buffer->Position3(j));
      const double weight = double(buffer->PSize1(j)), x = u.Dot(p), y = v.Dot(p);
      w += weight;
      sx += weight * x;
      sy += weight * y;
      sxx += weight * x * x;
      syy += weight * y * y;
      sxy += weight * x * y;
    }
  const double mx = sx / w, my = sy / w;
  const double vxx = sxx / w - mx * mx, vyy = syy / w - my * my, vxy = sxy / w - mx * my;
  const double root = std::sqrt((vxx - vyy) * (vxx - vyy) + 4.0 * vxy * vxy);
  const double plus = (vxx + vyy + root) / 2.0, minus = (vxx + vyy - root) / 2.0;
  // lambda is the eigenvalue of larger size. With vxx = 4, vyy = 1 and vxy = 0 it is 4, f1 is 0
  // and f2 is 9, so e1 = (3, 0) / 3. Taking the longer row avoids dividing by a length near zero.
  const double lambda = std::fabs(plus) <= std::fabs(minus) ? minus : plus;
  const double f1 = (vxx - lambda) * (vxx - lambda) + vxy * vxy, f2 = (vyy - lambda) * (vyy - lambda) + vxy * vxy;
  Wm4::Vector2<double> e1(1.0, 0.0);
  if (f1 > f2)
    e1 = Wm4::Vector2<double>(-vxy, vxx - lambda) / std::sqrt(f1);
  else if (f1 < f2)
    e1 = Wm4::Vector2<double>(-(vyy - lambda), vxy) / std::sqrt(f2);
  const Wm4::Vector2<double> e2(e1[1], -e1[0]);

  double lo1 = kInfinity, hi1 = -kInfinity, lo2 = kInfinity, hi2 = -kInfinity;
  for (const qz::qzVertexBuffer* buffer : mBuffers)
    for (int j = 0; j < buffer->GetVertexQuantity(); ++j) {
      const V3d p = qzToDouble(buffer->Position3(j));
      const Wm4::Vector2<double> q(u.Dot(p) - mx, v.Dot(p) - my);
      lo1 = std::min(lo1, e1.Dot(q)), hi1 = std::max(hi1, e1.Dot(q));
      lo2 = std::min(lo2, e2.Dot(q)), hi2 = std::max(hi2, e2.Dot(q));
    }
  const double extent1 = hi1 - lo1, extent2 = hi2 - lo2;
  const Wm4::Vector2<double> q(u.Dot(point) - mx, v.Dot(point) - my);
  const double j = e1.Dot(q), i = e2.Dot(q);
  double k;
  // Inside the box the ratio of its sides counts: a square gives 1, sides of 1 and 4 give 0.25.
  // Outside, k is half a side over a distance: a side of 4 at distance 20 gives 0.1.
  if (lo1 < j && j < hi1 && lo2 < i && i < hi2)
    k = std::min(extent1, extent2) / std::max(extent1, extent2);
  else if (std::fabs(i) * extent2 > std::fabs(j) * extent1)
    k = 0.5 * extent1 / std::fabs(i);
  else
    k = 0.5 * extent2 / std::fabs(j);
  // The comparison also turns a NaN, as from an outline without extent, into 0. The cap at 1
  // limits the angle to 45 degrees times 2/9, that is 10 degrees.
  k = k > 0.0 ? std::min(k, 1.0) : 0.0;
  return std::atan(k) * 0.2222222222222222;
}

// Takes the vertices in consecutive pairs. The cross product is the direction in which a point
// moves, and c the sine between that motion and the surface, which needs unit normals. The smaller
// c of a pair counts: with s = 0.17, values of 0.3 and 0.1 raise no objection. A pair with both
// points on the axis does not move and is not counted.
bool qzMotionDetect::validateRotation(const V3d& axis, const V3d& point, double angle) const {
  const double s = std::sin(angle);
  unsigned int counted = 0, objecting = 0;
  for (const qz::qzVertexBuffer* buffer : mBuffers)
    for (int k = 0; k + 1 < buffer->GetVertexQuantity(); k += 2) {
      const V3d v0 = (qzToDouble(buffer->Position3(k)) - point).Cross(axis);
      const V3d v1 = (qzToDouble(buffer->Position3(k + 1)) - point).Cross(axis);
      const double l0 = v0.Length(), l1 = v1.Length();
      double c = l0 > 0.0 ? std::fabs(qzToDouble(buffer->Normal3(k)).Dot(v0)) / l0 : 0.0;
      if (l1 > 0.0) c = std::min(c, std::fabs(qzToDouble(buffer->Normal3(k + 1)).Dot(v1)) / l1);
      if (l0 > 0.0 || l1 > 0.0) {
        ++counted;
        if (c > s) ++objecting;
      }
    }
  return objecting < getValidSampleBound(counted);
}

// Projects the vertices along the unit vector a, wraps them in a convex hull, fits a centre to the
// hull and rates how round it is. The centre is returned in the input's coordinates, midway along
// a. Null buffers are skipped.
V3f qzMotionDetect::ComputeCircleBasedCentroid(const V3f& a, std::vector<qz::qzVertexBuffer*> buffers, float& score) {
  V3f u, v;
  qzPerpendicularBasis(a, u, v);
  std::vector<Wm4::Vector2<float>> points;
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const qz::qzVertexBuffer* buffer : buffers) {
    if (buffer == nullptr) continue;
    for (int j = 0; j < buffer->GetVertexQuantity(); ++j) {
      const V3f p = buffer->Position3(j);
      const float c[3] = {p.Dot(u), p.Dot(v), p.Dot(a)};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
      points.push_back(Wm4::Vector2<float>(c[0], c[1]));
    }
  }
  const float side = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  if (!(side > 0.0f)) {
    // No point, or all of them on one line of sight: no outline, and a
    // score that passes no threshold (the fitted one would be infinite).
    score = std::numeric_limits<float>::quiet_NaN();
    return V3f(score, score, score);
  }
  // One scale for both axes keeps circles round, and the unit square makes the constants 0.0001
  // and 0.5 below independent of the model's size.
  for (auto& p : points) p = Wm4::Vector2<float>((p[0] - lo[0]) / side, (p[1] - lo[1]) / side);
  std::sort(points.begin(), points.end(),
            [](const auto& p, const auto& q) { return p[0] < q[0] || (p[0] == q[0] && p[1] < q[1]); });

  // Monotone chain: the lower chain, then the upper one back to the first
  // point, which ends the hull again.
  std::vector<Wm4::Vector2<float>> hull;
  // The test needs two points in the hull. Collinear and repeated points count as right turns, so
  // they are dropped from the chain.
  const auto turnsRight = [&hull](const Wm4::Vector2<float>& q) {
    const auto& a0 = hull[hull.size() - 2];
    const auto& b0 = hull[hull.size() - 1];
    return (b0[0] - a0[0]) * (q[1] - a0[1]) - (b0[1] - a0[1]) * (q[0] - a0[0]) <= 0.0f;
  };
  for (const auto& q : points) {
    while (hull.size() >= 2 && turnsRight(q)) hull.pop_back();
    hull.push_back(q);
  }
  // The upper chain must not pop past this mark, where the lower one ends. The corners of a unit
  // square give (0, 0), (1, 0), (1, 1), (0, 1), (0, 0).
  const std::size_t lower = hull.size();
  for (std::size_t i = points.size() >= 2 ? points.size() - 1 : 0; i-- > 0;) {
    while (hull.size() > lower && turnsRight(points[i])) hull.pop_back();
    hull.push_back(points[i]);
  }

  // The point nearest (weighted by edge length) to the perpendicular
  // bisectors of the hull edges.
  double m[2][2] = {{0.0, 0.0}, {0.0, 0.0}}, b[2] = {0.0, 0.0}, total = 0.0;
  for (std::size_t k = 0; k + 1 < hull.size(); ++k) {
    const double gx = double((hull[k][0] + hull[k + 1][0]) * 0.5f), gy = double((hull[k][1] + hull[k + 1][1]) * 0.5f);
    const double ex0 = double(hull[k][1] - hull[k + 1][1]), ey0 = double(hull[k + 1][0] - hull[k][0]);
    const double length = std::sqrt(ex0 * ex0 + ey0 * ey0);
    if (length == 0.0) continue;
    const double ex = ex0 / length, ey = ey0 / length;
    // p projects onto the edge, so p * (q - g) is the offset of q from the edge's bisector. The
    // bisectors of a circle's chords all meet at its centre.
    const double p[2][2] = {{1.0 - ex * ex, -ex * ey}, {-ex * ey, 1.0 - ey * ey}};
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) m[r][c] += length * p[r][c];
      b[r] += length * (p[r][0] * gx + p[r][1] * gy);
    }
    total += length;
  }
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) m[r][c] /= total;
    b[r] /= total;
  }
  // Keeps the system invertible when the points lie on one line and all bisectors are parallel, at
  // the cost of a slight pull towards the origin of the unit square.
  m[0][0] += 0.0001;
  m[1][1] += 0.0001;
  const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  const float qx = float((b[0] * m[1][1] - m[0][1] * b[1]) / det);
  const float qy = float((m[0][0] * b[1] - b[0] * m[1][0]) / det);

  float rmin = INFINITY, rmax = 0.0f, rsum = 0.0f;
  for (std::size_t k = 1; k < hull.size(); ++k) {
    const float r = std::sqrt((hull[k][0] - qx) * (hull[k][0] - qx) + (hull[k][1] - qy) * (hull[k][1] - qy));
    rmin = std::min(rmin, r);
    rmax = std::max(rmax, r);
    rsum += r;
  }
  const float mean = rsum / float(hull.size() - 1);
  // A full circle has radius 0.5 here and scores about 1; a square has equal radii of 0.707 and
  // scores about 0.707. A shallow arc fits a large circle: a mean of 2 allows 0.25 at most.
  score = std::min(rmin / rmax, 0.5f / mean);
  return (qx * side + lo[0]) * u + (qy * side + lo[1]) * v + ((lo[2] + hi[2]) / 2.0f) * a;
}
