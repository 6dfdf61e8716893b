#include <KevraneDBAdapter/PackedTransformation.h>

#include <LiveGenCore/ofInstanceTransform.h>

#include <cstdint>

namespace kv::kvimpl {

qz::qzGenericTransformation<float> PackedTransformation::Decode(const char* bytes, std::size_t length) {
  // The link's form is the one the geometric cache stores for instances;
  // a malformed blob leaves the identity, which is what callers want.
  qz::qzGenericTransformation<float> result;
  of::decodeInstanceTransform(reinterpret_cast<const std::uint8_t*>(bytes), length, result);
  return result;
}

} // namespace kv::kvimpl
