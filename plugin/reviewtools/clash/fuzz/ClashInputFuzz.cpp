// What reaches the clash tools from outside: a placement record of the
// build's cache and a 3D-selection drop, which any program may make. The
// first byte chooses which; neither may read past its bytes, a placement
// that is refused is the identity, and a drop sets only ids below the
// build's count.
#include <LumerisPlugin/ClashInstanceGroup.h>

#include <LiveGenCore/ofInstanceTransform.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const std::size_t length = size - 1;
  if (data[0] & 1) {
    // A copy of exactly the record's length, so that a read past it is seen.
    std::unique_ptr<std::uint8_t[]> record(new std::uint8_t[length ? length : 1]);
    std::memcpy(record.get(), data + 1, length);
    qz::qzGenericTransformation<float> transform;
    if (!of::decodeInstanceTransform(record.get(), length, transform) && !transform.IsIdentity()) std::abort();
    return 0;
  }
  constexpr std::uint32_t kIdCount = 100;
  kv::client::ClashInstanceGroup group;
  group.setFromSelection3d(QByteArray(reinterpret_cast<const char*>(data + 1), int(length)), kIdCount);
  if (group.variables != kIdCount || group.kind != kv::client::InstanceSet) std::abort();
  return 0;
}
