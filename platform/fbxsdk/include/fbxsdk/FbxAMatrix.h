#pragma once

#include <fbxsdk/FbxVectors.h>
#include <fbxsdk/fbxsdkExport.h>

/// An affine transformation in the SDK's layout: four rows of four doubles,
/// points are row vectors (p' = p · M), so row 3 holds the translation and
/// the upper 3 × 3 block is the transpose of the linear part as a
/// column-vector matrix would hold it.
///
/// Rotations are Euler angles in degrees applied about X, then Y, then Z
/// (the column-vector matrix Rz · Ry · Rx). A product A * B applies B first,
/// then A, so `parentGlobal * local` gives a child's global transformation.
/// A plain value.
class FBXSDK_EXPORT FbxAMatrix {
public:
  /// The identity.
  FbxAMatrix();
  FbxAMatrix(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling);

  double Get(int row, int column) const { return mData[row][column]; }
  void Set(int row, int column, double value) { mData[row][column] = value; }
  FbxVector4& operator[](int row) { return mData[row]; }
  const FbxVector4& operator[](int row) const { return mData[row]; }
  FbxVector4 GetRow(int row) const { return mData[row]; }
  void SetRow(int row, const FbxVector4& values) { mData[row] = values; }

  void SetIdentity();
  /// translation · rotation · scaling.
  void SetTRS(const FbxVector4& translation, const FbxVector4& rotation, const FbxVector4& scaling);
  /// Replaces the translation; the linear part is kept.
  void SetT(const FbxVector4& translation);
  /// Replaces the linear part with the rotation; the translation is kept.
  void SetR(const FbxVector4& rotation);
  /// Replaces the linear part with the scaling; the translation is kept.
  void SetS(const FbxVector4& scaling);

  FbxVector4 GetT() const;
  /// The Euler angles of the linear part once its scaling is divided out.
  FbxVector4 GetR() const;
  /// The lengths of the linear part's axes, all three negated when the part
  /// mirrors (negative determinant), so that GetR stays a rotation.
  FbxVector4 GetS() const;

  FbxAMatrix operator*(const FbxAMatrix& other) const;
  FbxAMatrix Inverse() const;
  FbxAMatrix Transpose() const;
  /// The point (w ignored) transformed.
  FbxVector4 MultT(const FbxVector4& point) const;
  bool IsIdentity(double tolerance = 0.0) const;
  bool operator==(const FbxAMatrix& other) const;

private:
  FbxVector4 mData[4];
};
