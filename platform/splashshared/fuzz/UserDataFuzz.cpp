// The hand-over data comes from another process: decoding any bytes must
// fail cleanly or give one value.
#include <SplashShared/SplashSharedMemory.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(SplashSharedMemory::kUserDataCapacity)) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  (void)SplashSharedMemory::DecodeUserData(bytes);
  return 0;
}
