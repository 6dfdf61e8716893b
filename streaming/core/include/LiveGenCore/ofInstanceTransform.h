#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <qzSceneGraph/qzGenericTransformation.h>

#include <Wm4/Matrix3.h>

#include <cstddef>
#include <cstdint>

namespace of {

/// Decodes a stored placement record (an instance's in the geometric
/// database cache, a link's in the database; little-endian 32-bit floats,
/// no gaps, read the same on any host) into `transform`:
/// - 0 bytes: no placement; the identity, false;
/// - 40 bytes: translation, quaternion (w, x, y, z), scale; true;
/// - 48 bytes: translation, then a 3 x 3 matrix row by row; true;
/// - any other length: a flags byte, then with 0x08 a translation and a
///   matrix (the other bits unread), else 0x01 a translation, 0x02 a
///   quaternion, 0x04 a scale in that order. True when the fields end
///   exactly at `length`; otherwise the identity, false.
/// Every field is checked against `length` before it is read: the record
/// comes from a file or a server. A null `bytes` reads as an empty
/// record. Stateless; any thread.
LIVEGENCORE_EXPORT bool decodeInstanceTransform(const std::uint8_t* bytes, std::size_t length,
                                                qz::qzGenericTransformation<float>& transform);

/// The rotation matrix of the unit quaternion (w, x, y, z), taken as given
/// (not normalised), for column vectors, row by row.
LIVEGENCORE_EXPORT Wm4::Matrix3<float> quaternionToRotationMatrix(float w, float x, float y, float z);

} // namespace of
