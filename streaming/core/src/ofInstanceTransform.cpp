/*
 * Decodes the stored bytes of an instance's placement into a transformation. The record's length
 * picks the layout: 40 and 48 bytes are fixed forms, and other lengths start with a flag byte that
 * tells which fields follow. The small readers turn little-endian floats into vectors and
 * matrices.
 */
#include <LiveGenCore/ofInstanceTransform.h>

#include <bit>
#include <cstring>

namespace of {

namespace {

float readFloat(const std::uint8_t* at) {
  std::uint32_t bits;
  std::memcpy(&bits, at, sizeof bits);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
  return std::bit_cast<float>(bits);
}

Wm4::Vector3<float> readVector(const std::uint8_t* at) {
  return {readFloat(at), readFloat(at + 4), readFloat(at + 8)};
}

Wm4::Matrix3<float> readRotation(const std::uint8_t* at) {
  return quaternionToRotationMatrix(readFloat(at), readFloat(at + 4), readFloat(at + 8), readFloat(at + 12));
}

Wm4::Matrix3<float> readMatrix(const std::uint8_t* at) {
  float entries[9];
  for (int i = 0; i < 9; ++i) entries[i] = readFloat(at + 4 * i);
  return Wm4::Matrix3<float>(entries, true);
}

} // namespace

// Expects a unit quaternion, since nothing is normalised here. For example w = z = 0.7071 and x =
// y = 0 gives the rows (0, -1, 0), (1, 0, 0), (0, 0, 1), a quarter turn about z.
Wm4::Matrix3<float> quaternionToRotationMatrix(float w, float x, float y, float z) {
  return Wm4::Matrix3<float>(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
                             2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                             2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y));
}

bool decodeInstanceTransform(const std::uint8_t* bytes, std::size_t length,
                             qz::qzGenericTransformation<float>& transform) {
  transform.MakeIdentity();
  if (length == 0 || bytes == nullptr) return false;
  if (length == 40) {
    transform.SetTranslate(readVector(bytes));
    transform.SetRotate(readRotation(bytes + 12));
    transform.SetScale(readVector(bytes + 28));
    return true;
  }
  if (length == 48) {
    transform.SetTranslate(readVector(bytes));
    transform.SetMatrix(readMatrix(bytes + 12));
    return true;
  }
  // Flagged records that decode are 1, 13, 17, 25, 29, 41 or 49 bytes long, so they cannot be
  // mistaken for the fixed 40 and 48 byte forms.
  const std::uint8_t flags = bytes[0];
  std::size_t at = 1;
  // Each field is taken only when the record still holds it: the flags
  // may promise more than the record's length.
  auto take = [&](std::size_t size) {
    if (length - at < size) return false;
    at += size;
    return true;
  };
  bool fits = true;
  if (flags & 8) {
    fits = take(48);
    if (fits) {
      transform.SetTranslate(readVector(bytes + 1));
      transform.SetMatrix(readMatrix(bytes + 13));
    }
  } else {
    // Fields are packed without gaps, so reads count back from the advanced position: flags 5 in
    // 25 bytes puts the translation at byte 1 and the scale at byte 13.
    if (fits && (flags & 1) && (fits = take(12))) transform.SetTranslate(readVector(bytes + at - 12));
    if (fits && (flags & 2) && (fits = take(16))) transform.SetRotate(readRotation(bytes + at - 16));
    if (fits && (flags & 4) && (fits = take(12))) transform.SetScale(readVector(bytes + at - 12));
  }
  // Left-over bytes fail the record too, and the reset drops fields already applied.
  if (fits && at == length) return true;
  transform.MakeIdentity();
  return false;
}

} // namespace of
