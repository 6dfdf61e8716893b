// Feeds arbitrary stored link transformations to the packed decoder: it
// must read only inside the value and give a transformation for any bytes.

#include <KevraneDBAdapter/PackedTransformation.h>

#include <cstdint>
#include <cstring>
#include <memory>

#ifndef QZ_PACKED_FUZZ_ENTRY
#define QZ_PACKED_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int QZ_PACKED_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that a read past the value is an overrun.
  std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);
  (void)kv::kvimpl::PackedTransformation::Decode(bytes.get(), size);
  return 0;
}
