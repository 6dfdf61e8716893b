#include <KevraneDBAdapter/PackedTransformation.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace kv::kvimpl {

namespace {

using tTransformation = qz::qzGenericTransformation<float>;

constexpr std::size_t kFloat = 4;
constexpr std::size_t kVector = 3 * kFloat;
constexpr std::size_t kQuaternion = 4 * kFloat;
constexpr std::size_t kMatrix = 9 * kFloat;
constexpr std::size_t kTrsLength = kVector + kQuaternion + kVector;
constexpr std::size_t kMatrixLength = kVector + kMatrix;

enum Flag : std::uint8_t { kHasTranslate = 1, kHasRotate = 2, kHasScale = 4, kHasMatrix = 8 };

/// Reads little-endian floats from a span whose length the caller checked.
class FloatReader {
public:
  explicit FloatReader(const char* bytes) : mBytes(bytes) {}
  float next() {
    std::uint32_t bits;
    std::memcpy(&bits, mBytes, kFloat);
    mBytes += kFloat;
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
  }
  tTransformation::tVector vector() {
    const float x = next(), y = next(), z = next();
    return tTransformation::tVector(x, y, z);
  }
  tTransformation::tMatrix3 matrix() {
    float m[9];
    for (float& value : m) value = next();
    return tTransformation::tMatrix3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
  }
  tTransformation::tMatrix3 quaternion() {
    const float w = next(), x = next(), y = next(), z = next();
    return tTransformation::tMatrix3(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
                                     2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                                     2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y));
  }

private:
  const char* mBytes;
};

tTransformation decodeTrs(const char* bytes) {
  FloatReader reader(bytes);
  tTransformation result;
  result.SetTranslate(reader.vector());
  result.SetRotate(reader.quaternion());
  result.SetScale(reader.vector());
  return result;
}

tTransformation decodeMatrix(const char* bytes) {
  FloatReader reader(bytes);
  tTransformation result;
  result.SetTranslate(reader.vector());
  result.SetMatrix(reader.matrix());
  return result;
}

tTransformation decodeFlagged(const char* bytes, std::size_t length) {
  const std::uint8_t flag = std::uint8_t(bytes[0]);
  if (flag & kHasMatrix)
    return length == 1 + kMatrixLength ? decodeMatrix(bytes + 1) : tTransformation();
  const std::size_t expected = 1 + ((flag & kHasTranslate) ? kVector : 0) + ((flag & kHasRotate) ? kQuaternion : 0) +
                               ((flag & kHasScale) ? kVector : 0);
  if (length != expected) return tTransformation();
  FloatReader reader(bytes + 1);
  tTransformation result;
  if (flag & kHasTranslate) result.SetTranslate(reader.vector());
  if (flag & kHasRotate) result.SetRotate(reader.quaternion());
  if (flag & kHasScale) result.SetScale(reader.vector());
  return result;
}

} // namespace

qz::qzGenericTransformation<float> PackedTransformation::Decode(const char* bytes, std::size_t length) {
  if (length == 0 || bytes == nullptr) return tTransformation();
  if (length == kTrsLength) return decodeTrs(bytes);
  if (length == kMatrixLength) return decodeMatrix(bytes);
  return decodeFlagged(bytes, length);
}

} // namespace kv::kvimpl
