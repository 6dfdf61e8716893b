/*
 * Builds, combines and takes apart 4x4 transforms kept as four rows: rows 0 to 2 hold the rotated,
 * scaled axes and row 3 the translation. Angles are in degrees and turn about x first, then y,
 * then z. SetTRS and SetR go through a column-vector 3x3 and transpose it on storing; GetR
 * reverses that and relies on GetS for the sign and length of each row. Inverse assumes a last
 * column of 0, 0, 0, 1.
 */
#include <fbxsdk/FbxAMatrix.h>

#include <algorithm>
#include <cmath>
#include <numbers>

// Rows of the storage are the images of the basis vectors (row-vector
// convention), so element [r][c] is element [c][r] of the column-vector
// matrix; the helpers below work in the column-vector form.

namespace {

using Mat3 = double[3][3];

constexpr double kDegrees = 180.0 / std::numbers::pi;
constexpr double kRadians = std::numbers::pi / 180.0;

// Rz(z) · Ry(y) · Rx(x), angles in degrees.
void eulerToMatrix(const FbxVector4& angles, Mat3& r) {
  const double x = angles[0] * kRadians, y = angles[1] * kRadians, z = angles[2] * kRadians;
  const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
               sz = std::sin(z);
  r[0][0] = cy * cz;
  r[0][1] = sx * sy * cz - cx * sz;
  r[0][2] = cx * sy * cz + sx * sz;
  r[1][0] = cy * sz;
  r[1][1] = sx * sy * sz + cx * cz;
  r[1][2] = cx * sy * sz - sx * cz;
  r[2][0] = -sy;
  r[2][1] = sx * cy;
  r[2][2] = cx * cy;
}

FbxVector4 matrixToEuler(const Mat3& r) {
  // Rounding can take the element just past 1, where asin would give NaN.
  const double sy = std::clamp(-r[2][0], -1.0, 1.0);
  double x, y = std::asin(sy), z;
  // Within about 0.026° of ±90° cos(y) nears zero, and both arguments of each atan2 below vanish
  // with it.
  if (std::abs(r[2][0]) < 0.9999999) {
    x = std::atan2(r[2][1], r[2][2]);
    z = std::atan2(r[1][0], r[0][0]);
  } else {
    // Gimbal lock: only x - z (y = +90°) or x + z (y = -90°) is defined.
    z = 0.0;
    x = sy > 0 ? std::atan2(r[0][1], r[1][1]) : std::atan2(-r[0][1], r[1][1]);
  }
  return FbxVector4(x * kDegrees, y * kDegrees, z * kDegrees, 0.0);
}

// Reads the upper left 3x3 alone. Negative means mirrored axes, zero flattened ones that have no
// inverse.
double determinant3(const FbxVector4 rows[4]) {
  return rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
         rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
         rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
}

} // namespace

FbxAMatrix::FbxAMatrix() { SetIdentity(); }

FbxAMatrix::FbxAMatrix(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling) {
  SetTRS(translation, rotation, scaling);
}

void FbxAMatrix::SetIdentity() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) mData[r][c] = r == c ? 1.0 : 0.0;
}

void FbxAMatrix::SetTRS(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling) {
  Mat3 r;
  eulerToMatrix(rotation, r);
  for (int row = 0; row < 3; ++row) {
    // r[c][row] transposes into row storage, and scaling a whole row makes the scale act before
    // the rotation: scale (2, 1, 1) with 90° about z gives row 0 = (0, 2, 0).
    for (int c = 0; c < 3; ++c) mData[row][c] = r[c][row] * scaling[static_cast<std::size_t>(row)];
    mData[row][3] = 0.0;
  }
  mData[3].Set(translation[0], translation[1], translation[2], 1.0);
}

void FbxAMatrix::SetT(const FbxVector4& translation) { mData[3].Set(translation[0], translation[1], translation[2], 1.0); }

// Overwrites the 3x3 block with a pure rotation, so a scale held there is lost; use SetTRS to set
// both.
void FbxAMatrix::SetR(const FbxVector4& rotation) {
  Mat3 r;
  eulerToMatrix(rotation, r);
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) mData[row][c] = r[c][row];
}

void FbxAMatrix::SetS(const FbxVector4& scaling) {
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) mData[row][c] = row == c ? scaling[static_cast<std::size_t>(row)] : 0.0;
}

FbxVector4 FbxAMatrix::GetT() const { return FbxVector4(mData[3][0], mData[3][1], mData[3][2], 1.0); }

FbxVector4 FbxAMatrix::GetS() const {
  double s[3];
  for (int row = 0; row < 3; ++row)
    s[row] = std::sqrt(mData[row][0] * mData[row][0] + mData[row][1] * mData[row][1] + mData[row][2] * mData[row][2]);
  // Row lengths cannot tell which axis was mirrored, so all three factors turn negative: scale
  // (-1, 1, 1) comes back as (-1, -1, -1), and GetR supplies the half turn about x that makes up
  // for it.
  const double sign = determinant3(mData) < 0.0 ? -1.0 : 1.0;
  return FbxVector4(sign * s[0], sign * s[1], sign * s[2], 1.0);
}

FbxVector4 FbxAMatrix::GetR() const {
  const FbxVector4 s = GetS();
  Mat3 r;
  for (int row = 0; row < 3; ++row) {
    // Dividing by the signed scale leaves a proper rotation for matrixToEuler; a zero scale
    // divides by 1, so its row stays zero instead of becoming NaN.
    const double divisor = s[static_cast<std::size_t>(row)] != 0.0 ? s[static_cast<std::size_t>(row)] : 1.0;
    for (int c = 0; c < 3; ++c) r[c][row] = mData[row][c] / divisor;
  }
  return matrixToEuler(r);
}

FbxAMatrix FbxAMatrix::operator*(const FbxAMatrix& other) const {
  // "this after other": in row-vector storage, other's rows times this.
  FbxAMatrix product;
  // With this a translation by (1, 0, 0) and other a scale of 2, the point (1, 0, 0) goes to (3,
  // 0, 0).
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += other.mData[r][k] * mData[k][c];
      product.mData[r][c] = sum;
    }
  return product;
}

FbxAMatrix FbxAMatrix::Inverse() const {
  const double det = determinant3(mData);
  FbxAMatrix inverse;
  // A flattened or non-finite matrix answers the identity, with no sign of failure.
  if (det == 0.0 || !std::isfinite(det)) return inverse;
  const auto& m = mData;
  // Adjugate over determinant: scale 2 on all axes gives det 8 and l[0][0] = 4 / 8 = 0.5.
  double l[3][3];
  l[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  l[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  l[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  l[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  l[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  l[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  l[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  l[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  l[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) inverse.mData[r][c] = l[r][c];
  // The old translation, negated and taken through l: 4 on x with scale 2 becomes -2.
  for (int c = 0; c < 3; ++c)
    inverse.mData[3][c] = -(m[3][0] * l[0][c] + m[3][1] * l[1][c] + m[3][2] * l[2][c]);
  return inverse;
}

FbxAMatrix FbxAMatrix::Transpose() const {
  // Swaps all 16 elements, so a translation ends up in the last column, which Inverse does not
  // read.
  FbxAMatrix transposed;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) transposed.mData[r][c] = mData[c][r];
  return transposed;
}

FbxVector4 FbxAMatrix::MultT(const FbxVector4& point) const {
  // point[3] is ignored and taken as 1, so the translation applies whatever it holds.
  FbxVector4 result(0, 0, 0, 0);
  for (int c = 0; c < 4; ++c)
    result[static_cast<std::size_t>(c)] =
        point[0] * mData[0][c] + point[1] * mData[1][c] + point[2] * mData[2][c] + mData[3][c];
  return result;
}

bool FbxAMatrix::IsIdentity(double tolerance) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::abs(mData[r][c] - (r == c ? 1.0 : 0.0)) > tolerance) return false;
  return true;
}

bool FbxAMatrix::operator==(const FbxAMatrix& other) const {
  for (int r = 0; r < 4; ++r)
    if (!(mData[r] == other.mData[r])) return false;
  return true;
}
