#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <qzSceneGraph/qzGenericTransformation.h>

#include <cstddef>

namespace kv::kvimpl {

/// The byte form in which the database stores a link's transformation
/// (little-endian 32-bit floats, no gaps), chosen by its length:
/// - 0: identity;
/// - 40: translation, quaternion (w, x, y, z), non-uniform scale;
/// - 48: translation and a general 3x3 matrix, row by row;
/// - otherwise a flag byte: 8 announces a translation and a matrix and
///   nothing else; else 1 a translation, 2 a quaternion, 4 a scale, in that
///   order. Bytes left over or missing give the identity.
/// The quaternion is taken as it is (not normalised). Stateless; any thread.
class KEVRANEDBADAPTER_EXPORT PackedTransformation {
public:
  /// `bytes` may be null when `length` is 0; never reads past `length`.
  static qz::qzGenericTransformation<float> Decode(const char* bytes, std::size_t length);
};

} // namespace kv::kvimpl
