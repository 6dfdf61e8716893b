#include <qzSceneGraph/qzGenericTransformation.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

// The decomposition tolerance of FromHomogeneousMatrix and Equals.
constexpr double kTolerance = 1e-6;

template <typename T> bool isUniform(const Wm4::Vector3<T>& scale) {
  return scale[0] == scale[1] && scale[0] == scale[2];
}

// Every entry of m within kTolerance of the identity, compared in double.
template <typename T> bool isNearIdentity(const Wm4::Matrix3<T>& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(double(m(r, c)) - (r == c ? 1.0 : 0.0)) < kTolerance)) return false;
  return true;
}

// Reads every element completely before writing its result, so that input
// and output may be the same array.
template <typename V, typename F>
void transformArray(int count, const V* input, V* output, F transform) {
  for (int i = 0; i < count; ++i) {
    const V x = input[i];
    output[i] = transform(x);
  }
}

template <typename V> void copyArray(int count, const V* input, V* output) {
  if (input != output) std::copy_n(input, count, output);
}

} // namespace

template <typename T> qzGenericTransformation<T>::qzGenericTransformation() { MakeIdentity(); }

template <typename T> void qzGenericTransformation<T>::MakeIdentity() {
  mMatrix = tMatrix3::IDENTITY;
  mTranslate = tVector::ZERO;
  mScale = tVector::ONE;
  mIsIdentity = true;
  mIsRSMatrix = true;
  mIsUniformScale = true;
}

template <typename T> void qzGenericTransformation<T>::MakeUnitScale() {
  mScale = tVector::ONE;
  mIsUniformScale = true;
}

template <typename T> void qzGenericTransformation<T>::SetRotate(const tMatrix3& rotation) {
  mMatrix = rotation;
  mIsIdentity = false;
  mIsRSMatrix = true;
}

template <typename T> void qzGenericTransformation<T>::SetMatrix(const tMatrix3& matrix) {
  mMatrix = matrix;
  mIsIdentity = false;
  mIsRSMatrix = false;
  mIsUniformScale = false;
}

template <typename T> void qzGenericTransformation<T>::SetTranslate(const tVector& translate) {
  mTranslate = translate;
  mIsIdentity = false;
}

template <typename T> void qzGenericTransformation<T>::SetScale(const tVector& scale) {
  mScale = scale;
  mIsIdentity = false;
  mIsUniformScale = isUniform(scale);
}

template <typename T> void qzGenericTransformation<T>::SetUniformScale(T scale) {
  mScale = tVector(scale, scale, scale);
  mIsIdentity = false;
  mIsUniformScale = true;
}

template <typename T>
typename qzGenericTransformation<T>::tMatrix3 qzGenericTransformation<T>::linearPart() const {
  return mIsRSMatrix ? mMatrix.TimesDiagonal(mScale) : mMatrix;
}

template <typename T>
typename qzGenericTransformation<T>::tVector qzGenericTransformation<T>::reciprocalScale() const {
  // One division for the three reciprocals; double precision keeps the
  // products accurate for float scales too.
  const double s0 = mScale[0], s1 = mScale[1], s2 = mScale[2];
  const double k = 1.0 / (s0 * s1 * s2);
  return tVector(T(s1 * s2 * k), T(s0 * s2 * k), T(s0 * s1 * k));
}

template <typename T>
typename qzGenericTransformation<T>::tMatrix3
qzGenericTransformation<T>::generalInverse(const tMatrix3& m) {
  // By cofactors, in double for both instantiations. Singularity is judged
  // against the matrix's size: by Hadamard's inequality |det M| is at most
  // the product of the row lengths, reached for orthogonal rows, so their
  // ratio measures how close the rows come to lying in a plane whatever the
  // scale. An absolute bound on the determinant would take a well-shaped
  // matrix of scale 1e-3 (determinant 1e-9) for a singular one.
  //
  // The matrix is first brought to a largest entry near 1 by a power of two
  // (exact), and the inverse scaled back by the same power: the determinant,
  // the cube of the scale, would otherwise leave the range of a double for
  // double matrices far from unit scale.
  double largest = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::fabs(double(m(r, c))));
  // Written so that NaN and infinities, like a zero matrix, count as singular.
  if (!(largest > 0 && largest <= DBL_MAX)) return tMatrix3::ZERO;
  int exponent = 0;
  std::frexp(largest, &exponent);
  Wm4::Matrix3<double> d;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) d(r, c) = std::ldexp(double(m(r, c)), -exponent);
  const double size = d.GetRow(0).Length() * d.GetRow(1).Length() * d.GetRow(2).Length();
  const double determinant = d.Determinant();
  // Written so that NaN, like a zero row, counts as singular.
  if (!(std::fabs(determinant) > double(Wm4::Math<T>::ZERO_TOLERANCE) * size))
    return tMatrix3::ZERO;
  const Wm4::Matrix3<double> adjoint = d.Adjoint();
  const double k = 1.0 / determinant;
  tMatrix3 inverse;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) inverse(r, c) = T(std::ldexp(adjoint(r, c) * k, -exponent));
  return inverse;
}

template <typename T>
void qzGenericTransformation<T>::Product(const qzGenericTransformation& a,
                                         const qzGenericTransformation& b) {
  if (a.mIsIdentity) {
    *this = b;
    return;
  }
  if (b.mIsIdentity) {
    *this = a;
    return;
  }
  // Built apart, so that this may be a or b.
  qzGenericTransformation result;
  result.mIsIdentity = false;
  if (a.mIsRSMatrix && b.mIsRSMatrix && a.mIsUniformScale) {
    const T s = a.mScale[0];
    result.mMatrix = a.mMatrix * b.mMatrix;
    result.mTranslate = (a.mMatrix * b.mTranslate) * s + a.mTranslate;
    if (b.mIsUniformScale) {
      const T product = s * b.mScale[0];
      result.mScale = tVector(product, product, product);
      result.mIsUniformScale = true;
    } else {
      result.mScale = b.mScale * s;
      result.mIsUniformScale = isUniform(result.mScale);
    }
  } else if (a.mIsRSMatrix && b.mIsRSMatrix && a.mMatrix == tMatrix3::IDENTITY &&
             b.mMatrix == tMatrix3::IDENTITY) {
    // Two pure scales: they stay a diagonal scale.
    result.mTranslate = Multiply(a.mScale, b.mTranslate) + a.mTranslate;
    result.mScale = Multiply(a.mScale, b.mScale);
    result.mIsUniformScale = isUniform(result.mScale);
  } else {
    const tMatrix3 la = a.linearPart();
    result.mMatrix = la * b.linearPart();
    result.mTranslate = la * b.mTranslate + a.mTranslate;
    result.mScale = mScale;
    result.mIsRSMatrix = false;
    result.mIsUniformScale = false;
  }
  *this = result;
}

template <typename T> void qzGenericTransformation<T>::Inverse(qzGenericTransformation& out) const {
  if (mIsIdentity) {
    out = *this;
    return;
  }
  qzGenericTransformation result;
  result.mIsIdentity = false;
  const T m = std::fabs(mScale[0]);
  if (mIsRSMatrix && mIsUniformScale) {
    const T inverse = T(1) / mScale[0];
    result.mMatrix = mMatrix.Transpose();
    result.mScale = tVector(inverse, inverse, inverse);
    result.mTranslate = -((result.mMatrix * mTranslate) * inverse);
  } else if (mIsRSMatrix && m == std::fabs(mScale[1]) && m == std::fabs(mScale[2])) {
    // A rotation with a mirror: S = m diag(sigma), sigma_i = +-1, inverts to
    // diag(sigma) R^T / m. Written as R' diag(e, 1, 1) / m with e the parity of
    // the sign flips, R' keeps the determinant of R and the result stays RS.
    const int negatives = int(mScale[0] < 0) + int(mScale[1] < 0) + int(mScale[2] < 0);
    const T e = negatives % 2 == 0 ? T(1) : T(-1);
    tMatrix3 rotation = mMatrix.Transpose();
    if (e < 0)
      for (int r = 0; r < 3; ++r) rotation(r, 0) = -rotation(r, 0);
    for (int r = 0; r < 3; ++r)
      if (!(mScale[r] > 0))
        for (int c = 0; c < 3; ++c) rotation(r, c) = -rotation(r, c);
    result.mMatrix = rotation;
    result.mScale = tVector(e / m, T(1) / m, T(1) / m);
    result.mTranslate = -(rotation * Multiply(result.mScale, mTranslate));
    result.mIsUniformScale = e > 0;
  } else {
    if (mIsRSMatrix) {
      const tVector reciprocal(T(1) / mScale[0], T(1) / mScale[1], T(1) / mScale[2]);
      result.mMatrix = mMatrix.Transpose().DiagonalTimes(reciprocal);
    } else {
      result.mMatrix = generalInverse(mMatrix);
    }
    result.mTranslate = -(result.mMatrix * mTranslate);
    result.mIsRSMatrix = false;
    result.mIsUniformScale = false;
  }
  out = result;
}

template <typename T> void qzGenericTransformation<T>::GetHomogeneous(tMatrix4& homogeneous) const {
  const tMatrix3 l = linearPart();
  const tVector& t = mTranslate;
  homogeneous = tMatrix4(l(0, 0), l(1, 0), l(2, 0), T(0), l(0, 1), l(1, 1), l(2, 1), T(0), l(0, 2),
                         l(1, 2), l(2, 2), T(0), t[0], t[1], t[2], T(1));
}

template <typename T>
void qzGenericTransformation<T>::FromHomogeneousMatrix(const tMatrix4& h, bool lastRowTranslation) {
  // The orthonormality, diagonality and scale tests run in T; the translation
  // and identity tests in double.
  const T tolerance = T(kTolerance);
  tVector translate;
  tMatrix3 l;
  if (lastRowTranslation) {
    translate = tVector(h(3, 0), h(3, 1), h(3, 2));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) l(r, c) = h(c, r);
  } else {
    translate = tVector(h(0, 3), h(1, 3), h(2, 3));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) l(r, c) = h(r, c);
  }

  // L = R D with R a rotation and D diagonal? Normalising the columns of L
  // gives R when it is; Q^-1 = Q^T tells whether the result is orthonormal.
  tMatrix3 rotation = l;
  for (int c = 0; c < 3; ++c) {
    tVector column = l.GetColumn(c);
    column.Normalize();
    rotation.SetColumn(c, column);
  }
  bool decomposable = true;
  const tMatrix3 inverse = rotation.Inverse();
  for (int r = 0; r < 3 && decomposable; ++r)
    decomposable = (rotation.GetRow(r) - inverse.GetColumn(r)).SquaredLength() < tolerance;
  tMatrix3 diagonal;
  bool uniform = false;
  if (decomposable) {
    // A mirror goes into the scale: R keeps a positive determinant.
    if (rotation.Determinant() < T(0))
      for (int r = 0; r < 3; ++r) rotation(r, 0) = -rotation(r, 0);
    diagonal = rotation.TransposeTimes(l);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (r != c && !(std::fabs(diagonal(r, c)) < tolerance)) decomposable = false;
    uniform = std::fabs(diagonal(1, 1) - diagonal(0, 0)) < tolerance &&
              std::fabs(diagonal(2, 2) - diagonal(1, 1)) < tolerance;
  }

  MakeIdentity();
  const double tx = translate[0], ty = translate[1], tz = translate[2];
  if (!(tx * tx + ty * ty + tz * tz < kTolerance)) {
    mTranslate = translate;
    mIsIdentity = false;
  }

  if (!decomposable) {
    mMatrix = l;
    mIsIdentity = false;
    mIsRSMatrix = false;
    mIsUniformScale = false;
    return;
  }
  if (isNearIdentity(l)) return;
  if (!isNearIdentity(rotation)) {
    mMatrix = rotation;
    mIsRSMatrix = true;
    mIsIdentity = false;
  }
  if (uniform) {
    if (std::fabs(diagonal(0, 0) - T(1)) > tolerance) {
      SetUniformScale(diagonal(0, 0));
    }
  } else {
    SetScale(tVector(diagonal(0, 0), diagonal(1, 1), diagonal(2, 2)));
  }
}

template <typename T>
void qzGenericTransformation<T>::ApplyForward(int count, const tVector* input, tVector* output,
                                              bool withTranslation) const {
  if (count <= 0) return;
  if (mIsIdentity) {
    copyArray(count, input, output);
    return;
  }
  // Local copies: the output may alias nothing of them, so they stay in
  // registers. The arithmetic is that of the one-vector form, bit for bit.
  const tMatrix3 m = mMatrix;
  const tVector s = mScale, t = mTranslate;
  if (mIsRSMatrix && withTranslation)
    transformArray(count, input, output,
                   [m, s, t](const tVector& x) { return m * Multiply(s, x) + t; });
  else if (mIsRSMatrix)
    transformArray(count, input, output, [m, s](const tVector& x) { return m * Multiply(s, x); });
  else if (withTranslation)
    transformArray(count, input, output, [m, t](const tVector& x) { return m * x + t; });
  else
    transformArray(count, input, output, [m](const tVector& x) { return m * x; });
}

template <typename T>
typename qzGenericTransformation<T>::tPlane
qzGenericTransformation<T>::ApplyForward(const tPlane& plane) const {
  if (mIsIdentity) return plane;
  if (mIsRSMatrix && mIsUniformScale) {
    const tVector normal = mMatrix * plane.Normal;
    return tPlane(normal, normal.Dot(mTranslate) + mScale[0] * plane.Constant);
  }
  // The inverse transpose of the linear part carries normals.
  const tVector normal = mIsRSMatrix ? mMatrix * Multiply(plane.Normal, reciprocalScale())
                                     : plane.Normal * generalInverse(mMatrix);
  const T k = T(1) / normal.Length();
  return tPlane(normal * k, k * (normal.Dot(mTranslate) + plane.Constant));
}

template <typename T>
typename qzGenericTransformation<T>::tVector
qzGenericTransformation<T>::ApplyInverse(const tVector& output, bool withTranslation) const {
  if (mIsIdentity) return output;
  const tVector d = withTranslation ? output - mTranslate : output;
  if (!mIsRSMatrix) return generalInverse(mMatrix) * d;
  // R^T d, as the row vector d times R.
  const tVector v = d * mMatrix;
  // The vector division gives MAX_REAL components for a zero scale.
  if (mIsUniformScale) return v / mScale[0];
  return Multiply(v, reciprocalScale());
}

template <typename T>
void qzGenericTransformation<T>::ApplyInverse(int count, const tVector* output,
                                              tVector* input) const {
  if (count <= 0) return;
  if (mIsIdentity) {
    copyArray(count, output, input);
    return;
  }
  // Local copies, as in ApplyForward; R^T (y - t) is the row vector (y - t) R.
  const tVector t = mTranslate;
  if (!mIsRSMatrix) {
    const tMatrix3 inverse = generalInverse(mMatrix);
    transformArray(count, output, input,
                   [inverse, t](const tVector& y) { return inverse * (y - t); });
    return;
  }
  const tMatrix3 r = mMatrix;
  if (mIsUniformScale) {
    const T reciprocal = T(1) / mScale[0];
    transformArray(count, output, input,
                   [r, t, reciprocal](const tVector& y) { return ((y - t) * r) * reciprocal; });
  } else {
    const tVector reciprocal = reciprocalScale();
    transformArray(count, output, input, [r, t, reciprocal](const tVector& y) {
      return Multiply((y - t) * r, reciprocal);
    });
  }
}

template <typename T>
typename qzGenericTransformation<T>::tVector
qzGenericTransformation<T>::InvertVector(const tVector& vector) const {
  return ApplyInverse(vector, false);
}

template <typename T>
typename qzGenericTransformation<T>::tVector
qzGenericTransformation<T>::ApplyNormal(const tVector& normal) const {
  tVector result = normal;
  if (!mIsIdentity) {
    qzGenericTransformation inverse;
    Inverse(inverse);
    // L^T N, as the row vector N times L.
    result = normal * inverse.linearPart();
  }
  result.Normalize();
  return result;
}

template <typename T> T qzGenericTransformation<T>::GetNorm() const {
  if (mIsRSMatrix) {
    const T a0 = std::fabs(mScale[0]), a1 = std::fabs(mScale[1]), a2 = std::fabs(mScale[2]);
    const T largest = std::max({a0, a1, a2});
    const T smallest = std::min({a0, a1, a2});
    if (!(largest == T(1) && smallest == T(1))) return largest;
  }
  T norm = T(0);
  for (int r = 0; r < 3; ++r)
    norm = std::max(norm,
                    std::fabs(mMatrix(r, 0)) + std::fabs(mMatrix(r, 1)) + std::fabs(mMatrix(r, 2)));
  return norm;
}

template <typename T> bool qzGenericTransformation<T>::IsFinite() const {
  auto finite = [](T value) { return std::fabs(double(value)) <= DBL_MAX; };
  for (int i = 0; i < 9; ++i)
    if (!finite(mMatrix[i / 3][i % 3])) return false;
  for (int i = 0; i < 3; ++i)
    if (!finite(mTranslate[i]) || !finite(mScale[i])) return false;
  return true;
}

template <typename T>
bool qzGenericTransformation<T>::operator==(const qzGenericTransformation& other) const {
  return std::memcmp(static_cast<const T*>(mMatrix), static_cast<const T*>(other.mMatrix),
                     9 * sizeof(T)) == 0 &&
         mTranslate == other.mTranslate && mScale == other.mScale &&
         mIsIdentity == other.mIsIdentity && mIsRSMatrix == other.mIsRSMatrix &&
         mIsUniformScale == other.mIsUniformScale;
}

template <typename T>
bool qzGenericTransformation<T>::Equals(const qzGenericTransformation& other) const {
  for (int i = 0; i < 9; ++i) {
    const T difference = mMatrix[i / 3][i % 3] - other.mMatrix[i / 3][i % 3];
    if (!(double(std::fabs(difference)) < kTolerance)) return false;
  }
  auto squaredDistance = [](const tVector& a, const tVector& b) {
    const tVector d = a - b;
    return double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2];
  };
  return squaredDistance(mTranslate, other.mTranslate) < kTolerance &&
         squaredDistance(mScale, other.mScale) < kTolerance;
}

template class qzGenericTransformation<float>;
template class qzGenericTransformation<double>;

} // namespace qz
