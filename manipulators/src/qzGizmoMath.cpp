/*
 * Does the matrix work behind the gizmo. The scale and rotation builders start from identity,
 * choose a matrix A and add the translation c - A c, which keeps the centre c in place.
 * ExtractRotation rebuilds a right-handed basis of unit columns, with fallbacks for zero or
 * parallel ones, and ComputeGizmoScale converts a pixel size to world units.
 */
#include "qzGizmoMath.h"

#include <cmath>

namespace qz::gizmo {
namespace {

constexpr float kMatrixTolerance = 1e-6f;
// Compared with the cosine, so directions within about 2.6 degrees count as parallel.
constexpr float kParallelTolerance = 0.001f;

bool nearIdentity(const Wm4::Matrix3<float>& m) {
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      if (std::fabs(m(row, column) - (row == column ? 1.0f : 0.0f)) >= kMatrixTolerance) return false;
  return true;
}

Wm4::Vector3<float> normalized(Wm4::Vector3<float> v) {
  v.Normalize();
  return v;
}

bool isZero(const Wm4::Vector3<float>& v) { return v.SquaredLength() == 0.0f; }

// Parallel either way: an opposite column has a zero cross product too.
bool parallel(const Wm4::Vector3<float>& unitA, const Wm4::Vector3<float>& unitB) {
  return std::fabs(std::fabs(unitA.Dot(unitB)) - 1.0f) < kParallelTolerance;
}

// Gives a direction that is not parallel to unit, so that their cross product has a usable length.
Wm4::Vector3<float> auxiliaryAxis(const Wm4::Vector3<float>& unit) {
  return std::fabs(std::fabs(unit.X()) - 1.0f) <= kParallelTolerance ? Wm4::Vector3<float>::UNIT_Y
                                                                       : Wm4::Vector3<float>::UNIT_X;
}

} // namespace

void ComputeHomotheticTransform(const Wm4::Vector3<float>& k, const Wm4::Matrix3<float>& m,
                                const Wm4::Vector3<float>& c, tTransform& out) {
  out.MakeIdentity();
  // An equal scale is the same in any frame, so m is not needed. With k = 2 and c = (3, 0, 0) the
  // translation is -3 in X, and c maps to 6 - 3 = 3.
  if (k.X() == k.Y() && k.Y() == k.Z()) {
    if (k.X() == 1.0f) return;
    out.SetUniformScale(k.X());
    out.SetTranslate(c - k.X() * c);
    return;
  }
  if (nearIdentity(m)) {
    out.SetScale(k);
    out.SetTranslate(c - Wm4::Vector3<float>(k.X() * c.X(), k.Y() * c.Y(), k.Z() * c.Z()));
    return;
  }
  // Read from the right: turns into the frame, scales along its axes and turns back.
  const Wm4::Matrix3<float> a = m * Wm4::Matrix3<float>(k.X(), k.Y(), k.Z()) * m.Transpose();
  const Wm4::Vector3<float> t = c - a * c;
  if (t.SquaredLength() >= kMatrixTolerance) out.SetTranslate(t);
  if (!nearIdentity(a)) out.SetMatrix(a);
}

void ComputeRotation(const Wm4::Vector3<float>& n, float angle, const Wm4::Vector3<float>& c,
                     tTransform& out) {
  out.MakeIdentity();
  const float cs = cosf(angle), sn = sinf(angle), oneMinus = 1.0f - cs;
  const float x = n.X(), y = n.Y(), z = n.Z();
  // Rodrigues' formula, which gives a rotation only for a unit n. A quarter turn about Z sends X
  // to Y.
  const Wm4::Matrix3<float> r(cs + x * x * oneMinus, x * y * oneMinus - z * sn, x * z * oneMinus + y * sn,
                              x * y * oneMinus + z * sn, cs + y * y * oneMinus, y * z * oneMinus - x * sn,
                              x * z * oneMinus - y * sn, y * z * oneMinus + x * sn, cs + z * z * oneMinus);
  if (!nearIdentity(r)) out.SetRotate(r);
  const Wm4::Vector3<float> t = c - r * c;
  if (t.SquaredLength() >= kMatrixTolerance) out.SetTranslate(t);
}

void ExtractRotation(const tTransform& transform, Wm4::Matrix3<float>& out) {
  if (transform.IsIdentity()) {
    out.MakeIdentity();
    return;
  }
  if (transform.IsRSMatrix()) {
    out = transform.GetRotate();
    return;
  }
  const Wm4::Matrix3<float>& m = transform.GetMatrix();
  Wm4::Vector3<float> c[3] = {m.GetColumn(0), m.GetColumn(1), m.GetColumn(2)};
  if (!isZero(c[0]) && !isZero(c[1]) && !isZero(c[2])) {
    for (auto& column : c) column.Normalize();
    // The third column is rebuilt from a cross product, so a mirrored matrix also comes out
    // right-handed: columns X, Y, -Z give X, Y, Z.
    if (!parallel(c[0], c[1])) {
      c[2] = normalized(c[0].Cross(c[1]));
      c[1] = normalized(c[2].Cross(c[0]));
    } else if (!parallel(c[0], c[2])) {
      c[1] = normalized(c[2].Cross(c[0]));
      c[2] = normalized(c[0].Cross(c[1]));
    } else {
      c[2] = normalized(c[0].Cross(auxiliaryAxis(c[0])));
      c[1] = normalized(c[2].Cross(c[0]));
    }
    out = Wm4::Matrix3<float>(c[0], c[1], c[2], true);
    return;
  }
  int kept = 0;
  while (kept < 3 && isZero(c[kept])) ++kept;
  if (kept == 3) {
    out.MakeIdentity();
    return;
  }
  // Columns (kept, kept+1, kept+2) taken cyclically stay right-handed.
  const Wm4::Vector3<float> a = normalized(c[kept]);
  Wm4::Vector3<float> other = auxiliaryAxis(a);
  // With a zero first column followed by Y and Z, kept is 1 and other becomes Z, so the result is
  // X, Y, Z. If neither remaining column helps, the auxiliary axis stays.
  for (int step = 1; step < 3; ++step) {
    const Wm4::Vector3<float>& candidate = c[(kept + step) % 3];
    if (!isZero(candidate) && !parallel(a, normalized(candidate))) {
      other = candidate;
      break;
    }
  }
  Wm4::Vector3<float> result[3];
  result[kept] = a;
  result[(kept + 2) % 3] = normalized(a.Cross(other));
  result[(kept + 1) % 3] = normalized(result[(kept + 2) % 3].Cross(a));
  out = Wm4::Matrix3<float>(result[0], result[1], result[2], true);
}

float ComputeGizmoScale(const qzCamera& camera, const Wm4::Vector3<float>& position, float pixelSize,
                        int viewportHeight) {
  // The camera's extents hold at the near plane, so in perspective the size grows with depth. An
  // extent of 2 over 1000 pixels and a pixel size of 100 give 0.2, which becomes 2 at ten times
  // the near distance.
  float scale = (camera.GetUMax() - camera.GetUMin()) / float(viewportHeight) * pixelSize;
  if (camera.isPerspective())
    scale *= (position - camera.GetLocation()).Dot(camera.GetDVector()) / camera.GetDMin();
  return scale;
}

} // namespace qz::gizmo
