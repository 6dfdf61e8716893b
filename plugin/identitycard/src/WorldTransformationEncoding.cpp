/*
 * Turns a transformation into one Base64 text for the translation and one for the 3x3 matrix.
 * encodeWorldTransformation resets its outputs, handles identity apart, then encodes the
 * translation before it checks the matrix by its determinants. With allowIrregular a failed check
 * still encodes the matrix and is told only by the returned code.
 */
#include <LumerisPlugin/WorldTransformationEncoding.h>

#include <qzOpenSSL/qzBase64.h>

#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kv::client {

namespace {

/// Base64 of the floats as little-endian 32-bit values; the numbers, when
/// asked for, as doubles.
void Encode(const float* values, std::size_t count, std::string& code,
            qz::qzVariant::qzVariantListImpl* numbers) {
  // Room for nine floats, so count must not exceed 9; the calls here pass 3 or 9.
  std::uint8_t bytes[9 * sizeof(float)];
  for (std::size_t i = 0; i < count; ++i) qToLittleEndian(values[i], bytes + i * sizeof(float));
  qz::base64Encode(bytes, count * sizeof(float), code, qz::BASE64_STANDARD);
  if (!numbers) return;
  numbers->clear();
  for (std::size_t i = 0; i < count; ++i) numbers->push_back(qz::qzVariant(values[i]));
}

/// The nine entries column by column.
void EncodeMatrix(const Wm4::Matrix3<float>& matrix, std::string& code,
                  qz::qzVariant::qzVariantListImpl* numbers) {
  // Row 1 of column 2 lands at index 3 * 2 + 1 = 7.
  float columns[9];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) columns[3 * c + r] = matrix(r, c);
  Encode(columns, 9, code, numbers);
}

// Compares exactly, without a tolerance: -0.0 passes as 0, a NaN entry does not.
bool EqualsIdentity(const Wm4::Matrix3<float>& matrix) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (matrix(r, c) != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

} // namespace

int encodeWorldTransformation(const qz::qzGenericTransformation<float>& transformation, bool force,
                              std::string& translationCode, std::string& matrixCode,
                              bool& reflection, float& scaleDeterminant, float& matrixDeterminant,
                              qz::qzVariant::qzVariantListImpl* translationNumbers,
                              qz::qzVariant::qzVariantListImpl* matrixNumbers,
                              bool allowIrregular) {
  reflection = false;
  scaleDeterminant = 1.0f;
  matrixDeterminant = 1.0f;
  translationCode.clear();
  matrixCode.clear();
  if (translationNumbers) translationNumbers->clear();
  if (matrixNumbers) matrixNumbers->clear();

  if (transformation.IsIdentity()) {
    // Success with both codes empty stands for identity here.
    if (!force) return WTC_Encoded;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    Encode(zero, 3, translationCode, translationNumbers);
    EncodeMatrix(Wm4::Matrix3<float>::IDENTITY, matrixCode, matrixNumbers);
    return WTC_Encoded;
  }

  // Comes before the matrix checks, so a refusal below can return with translationCode filled and
  // matrixCode empty.
  const Wm4::Vector3<float>& translation = transformation.GetTranslate();
  if (force || translation[0] != 0.0f || translation[1] != 0.0f || translation[2] != 0.0f) {
    const float values[3] = {translation[0], translation[1], translation[2]};
    Encode(values, 3, translationCode, translationNumbers);
  }

  Wm4::Matrix3<float> matrix = transformation.GetRotate();
  int result = WTC_Encoded;
  // A matrix that is not rotation times scale skips the scale step when allowed, and only its own
  // determinant is taken.
  if (!transformation.IsRSMatrix()) {
    if (!allowIrregular) return WTC_NotRotationScale;
    result = WTC_NotRotationScale;
  }
  if (!force && EqualsIdentity(matrix)) return result;

  if (result == WTC_Encoded) {
    // This determinant is the rotation's times the product of the scales: (1, 1, -1) gives -1 and
    // counts as a mirror, (2, 1, 1) gives 2 and fails.
    const Wm4::Matrix3<float> scaled = matrix.TimesDiagonal(transformation.GetScale());
    scaleDeterminant = scaled.Determinant();
    // Written so that a determinant that is not a number fails too.
    if (!(std::fabs(std::fabs(scaleDeterminant) - 1.0f) <= 0.001f)) {
      if (!allowIrregular) return WTC_ScaleDeterminant;
      result = WTC_ScaleDeterminant;
    } else if (scaleDeterminant < 0.0f) {
      // The mirror goes on the first axis: what is encoded stays a rotation.
      matrix = scaled.TimesDiagonal(Wm4::Vector3<float>(-1.0f, 1.0f, 1.0f));
      // Negating the first column turns a determinant of -1 into 1, which the range check below
      // accepts; the flag tells the caller of the flip.
      reflection = true;
    }
  }
  // After a scale failure matrixDeterminant keeps its initial 1.
  if (result != WTC_ScaleDeterminant) {
    matrixDeterminant = matrix.Determinant();
    const double determinant = matrixDeterminant;
    if (!(determinant >= 0.99 && determinant <= 1.01)) {
      if (!allowIrregular) return WTC_MatrixDeterminant;
      // A general matrix is reported as such, whatever its determinant.
      if (result == WTC_Encoded) result = WTC_MatrixDeterminant;
    }
  }
  EncodeMatrix(matrix, matrixCode, matrixNumbers);
  return result;
}

} // namespace kv::client
