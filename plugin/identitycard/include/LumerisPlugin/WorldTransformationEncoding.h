#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSystem/qzVariantListImpl.h>

#include <string>

namespace kv::client {

/// What `encodeWorldTransformation` found.
enum WorldTransformationCheck : int {
  /// Encoded.
  WTC_Encoded = 0,
  /// The linear part is a general matrix, not a rotation with a scale.
  WTC_NotRotationScale = 1,
  /// The scale's determinant is not +-1 within 0.001 (or not a number).
  WTC_ScaleDeterminant = 2,
  /// The encoded matrix's determinant is outside [0.99, 1.01] (or not a
  /// number).
  WTC_MatrixDeterminant = 3,
};

/// Checks that a world transformation is a rigid motion, possibly with a
/// mirror, and encodes it: each code is the standard Base64 text (no line
/// breaks) of the raw little-endian 32-bit floats, the translation's three
/// and the matrix's nine taken column by column; the number lists, when
/// given, hold the same floats as doubles in the same order. A mirror
/// (scale determinant -1) is folded into the matrix's first column and
/// reported as `reflection`.
///
/// Without `force` the identity, a zero translation and an identity matrix
/// give no code. With `allowIrregular` a transformation that fails a check
/// still has its matrix encoded as it stands and the check is returned;
/// without it the first failed check is returned at once, the outputs as
/// far as they were filled. Every output is set on every call; the lists
/// are emptied first. Pure; any thread.
LUMERISPLUGIN_EXPORT int
encodeWorldTransformation(const qz::qzGenericTransformation<float>& transformation, bool force,
                          std::string& translationCode, std::string& matrixCode, bool& reflection,
                          float& scaleDeterminant, float& matrixDeterminant,
                          qz::qzVariant::qzVariantListImpl* translationNumbers,
                          qz::qzVariant::qzVariantListImpl* matrixNumbers, bool allowIrregular);

} // namespace kv::client
