#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>

/// A symmetric 3x3 matrix of doubles held as its six distinct entries (xx,
/// xy, xz, yy, yz, zz; yx, zx and zy name the mirrored entries), with the
/// weighted tensor-product sums of least-squares systems over directions.
/// A plain value: no constructor of its own (clear gives the zero matrix),
/// any thread may use its own copy.
class QZINVERSEKINEMATICSLIB_EXPORT qzSymMatrix3 {
public:
  double& xx() { return mEntries[0]; }
  double& xy() { return mEntries[1]; }
  double& xz() { return mEntries[2]; }
  double& yy() { return mEntries[3]; }
  double& yz() { return mEntries[4]; }
  double& zz() { return mEntries[5]; }
  double& yx() { return mEntries[1]; }
  double& zx() { return mEntries[2]; }
  double& zy() { return mEntries[4]; }
  const double& xx() const { return mEntries[0]; }
  const double& xy() const { return mEntries[1]; }
  const double& xz() const { return mEntries[2]; }
  const double& yy() const { return mEntries[3]; }
  const double& yz() const { return mEntries[4]; }
  const double& zz() const { return mEntries[5]; }
  const double& yx() const { return mEntries[1]; }
  const double& zx() const { return mEntries[2]; }
  const double& zy() const { return mEntries[4]; }

  /// The zero matrix.
  void clear();
  /// Every entry += weight x the other's entry.
  void addMatrix(const qzSymMatrix3& other, double weight);
  /// += weight v v^T.
  void pushSelfTensorProduct(const Wm4::Vector3<double>& v, double weight);
  /// The upper triangle of weight a b^T as it stands: entry (r, c), r <= c,
  /// += weight a_r b_c. Not symmetrised, so the order of a and b matters.
  void pushTensorProduct(const Wm4::Vector3<double>& a, const Wm4::Vector3<double>& b, double weight);
  /// += weight (a b^T + b a^T).
  void pushTwinTensorProduct(const Wm4::Vector3<double>& a, const Wm4::Vector3<double>& b, double weight);
  /// Scales the entries in storage order, reading s anew for each: s may be
  /// one of the matrix's own entries.
  qzSymMatrix3& selfScalarProduct(const double& s);
  Wm4::Matrix3<double> toMatrix3() const;
  /// This matrix times v.
  Wm4::Vector3<double> vectorProduct(const Wm4::Vector3<double>& v) const;

private:
  double mEntries[6];
};
