#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Plane3.h>
#include <Wm4/Vector3.h>

namespace qz {

class qzBaseStream;

/// The affine transformation of the scene graph: every spatial holds a local
/// and a world one, and every deliverable builds, composes, inverts and
/// applies it. T is float or double (both instantiated and exported).
///
/// The linear part is kept either as a rotation R with a per-axis scale S
/// (the RS form: X maps to R (S o X) + T) or as a general 3x3 matrix M (X maps
/// to M X + T). Three flags let the common cases skip arithmetic:
/// - identity: exactly R = I, T = 0, S = (1, 1, 1), all flags true; every
///   setter named Set... clears it, even when the new value is neutral;
/// - RS: mMatrix is a rotation and the linear part is R diag(S);
/// - uniform scale: s0 = s1 = s2 by exact comparison (meaningful in RS form).
///
/// A plain value: no heap data, no shared state; any thread may use its own
/// copies. Operations that take an output (Product, Inverse) accept a target
/// that is also an operand.
template <typename T> class QZSCENEGRAPH_EXPORT qzGenericTransformation {
public:
  using tVector = Wm4::Vector3<T>;
  using tMatrix3 = Wm4::Matrix3<T>;
  using tMatrix4 = Wm4::Matrix4<T>;
  using tPlane = Wm4::Plane3<T>;

  /// The identity.
  qzGenericTransformation();

  void MakeIdentity();
  /// S = (1, 1, 1) and uniform; the identity and RS flags stay as they are.
  void MakeUnitScale();

  /// R = rotation; RS form, not identity; the uniform flag stays.
  void SetRotate(const tMatrix3& rotation);
  /// M = matrix; general form (all flags false); the scale vector stays.
  void SetMatrix(const tMatrix3& matrix);
  void SetTranslate(const tVector& translate);
  /// S = scale; uniform when the three components are exactly equal; the RS
  /// flag stays.
  void SetScale(const tVector& scale);
  /// S = (scale, scale, scale), uniform.
  void SetUniformScale(T scale);

  const tMatrix3& GetMatrix() const { return mMatrix; }
  const tMatrix3& GetRotate() const { return mMatrix; }
  /// Writable access to mMatrix; changes through it leave the flags as they are.
  tMatrix3& GetRotate() { return mMatrix; }
  const tVector& GetTranslate() const { return mTranslate; }
  const tVector& GetScale() const { return mScale; }
  T GetUniformScale() const { return mScale[0]; }
  bool IsIdentity() const { return mIsIdentity; }
  bool IsRSMatrix() const { return mIsRSMatrix; }
  /// False whenever the form is not RS.
  bool IsUniformScale() const { return mIsRSMatrix && mIsUniformScale; }

  /// this = a o b: applies b first, then a.
  void Product(const qzGenericTransformation& a, const qzGenericTransformation& b);
  /// Writes the inverse into out. RS forms with equal scale magnitudes (mirrors
  /// included) invert to RS forms; other forms to a general matrix. A general
  /// matrix that is singular for its size (see generalInverse) inverts to the
  /// zero matrix, whatever its scale: tiny well-shaped matrices invert.
  void Inverse(qzGenericTransformation& out) const;

  /// The 4x4 matrix for row vectors: rows 0-2 are the columns of the linear
  /// part followed by 0, row 3 is the translation followed by 1.
  void GetHomogeneous(tMatrix4& homogeneous) const;
  /// Decomposes a 4x4 matrix into RS form when its linear part is a rotation
  /// times a diagonal scale (within 1e-6), else keeps it as a general matrix.
  /// lastRowTranslation: the layout GetHomogeneous writes; otherwise the
  /// translation is in the last column and the linear part as it stands.
  void FromHomogeneousMatrix(const tMatrix4& homogeneous, bool lastRowTranslation);

  tVector ApplyForward(const tVector& input, bool withTranslation) const {
    if (mIsIdentity) return input;
    const tVector linear = mIsRSMatrix ? mMatrix * Multiply(mScale, input) : mMatrix * input;
    return withTranslation ? linear + mTranslate : linear;
  }
  /// Transforms count points from input to output (the same array is fine;
  /// count <= 0 does nothing). The caller provides both arrays.
  void ApplyForward(int count, const tVector* input, tVector* output, bool withTranslation) const;
  /// The image of the plane N.X = C; the normal stays unnormalised only for a
  /// uniform RS transformation, otherwise it is made unit length.
  tPlane ApplyForward(const tPlane& plane) const;

  /// The point that maps to output. A zero uniform scale gives MAX_REAL in
  /// every component; a zero component of a non-uniform scale is not guarded.
  tVector ApplyInverse(const tVector& output, bool withTranslation) const;
  /// The inverse of every point, translation always removed (same array fine;
  /// count <= 0 does nothing). No zero-scale guard in this form.
  void ApplyInverse(int count, const tVector* output, tVector* input) const;
  /// The inverse linear part applied to a vector (no translation), with the
  /// same zero guard as ApplyInverse.
  tVector InvertVector(const tVector& vector) const;
  /// The transformed normal direction (inverse transpose), unit length.
  tVector ApplyNormal(const tVector& normal) const;

  /// The largest scale magnitude in RS form unless all are 1; otherwise, and
  /// in the general form, the largest absolute row sum of mMatrix.
  T GetNorm() const;
  /// All matrix, translation and scale components finite.
  bool IsFinite() const;
  /// Bitwise equal matrices, equal translation and scale components (NaN
  /// never equal) and equal flags.
  bool operator==(const qzGenericTransformation& other) const;
  bool operator!=(const qzGenericTransformation& other) const { return !(*this == other); }
  /// Matrix entries within 1e-6, squared distances of translations and of
  /// scales below 1e-6; the flags are not compared.
  bool Equals(const qzGenericTransformation& other) const;

private:
  // The object stream restores the fields and flags exactly as stored.
  friend class qzBaseStream;

  static tVector Multiply(const tVector& a, const tVector& b) {
    return tVector(a[0] * b[0], a[1] * b[1], a[2] * b[2]);
  }
  /// The linear part as one matrix: R diag(S) or M.
  tMatrix3 linearPart() const;
  /// (1/s0, 1/s1, 1/s2) from k = 1/(s0 s1 s2), computed in double.
  tVector reciprocalScale() const;
  /// M^-1 of the general form, or the zero matrix when M is singular
  /// relative to its own size.
  static tMatrix3 generalInverse(const tMatrix3& m);

  tMatrix3 mMatrix;
  tVector mTranslate;
  tVector mScale;
  bool mIsIdentity;
  bool mIsRSMatrix;
  bool mIsUniformScale;
};

extern template class qzGenericTransformation<float>;
extern template class qzGenericTransformation<double>;

} // namespace qz
