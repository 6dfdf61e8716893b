#include <qzSystem/qzIoDevice.h>

#include <cstring>

namespace qz {

qzIoDevice::~qzIoDevice() = default;

std::uint64_t qzIoDevice::lendBytes(const char*& data, std::uint64_t) {
  data = nullptr;
  return 0;
}

std::uint64_t qzIoDevice::skipBytes(std::uint64_t n) {
  constexpr std::uint64_t kChunk = 4096;
  char scratch[kChunk];
  std::uint64_t skipped = 0;
  while (skipped < n) {
    const std::uint64_t wanted = n - skipped < kChunk ? n - skipped : kChunk;
    const std::uint64_t got = readBytes(scratch, wanted);
    skipped += got;
    if (got < wanted) break;
  }
  return skipped;
}

qzIoDevice& qzIoDevice::operator<<(const std::string& text) {
  writeBytes(text.data(), text.size());
  return *this;
}

qzIoDevice& qzIoDevice::operator<<(const char* text) {
  if (text) writeBytes(text, std::strlen(text));
  return *this;
}

} // namespace qz
