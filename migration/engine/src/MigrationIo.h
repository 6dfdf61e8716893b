#pragma once

#include <qzSystem/qzIoDevice.h>

#include <cstdint>

namespace kv::migration::impl {

/// Reads until `count` bytes or a short read; devices may hand out less
/// than asked before their end.
inline std::uint64_t ReadFully(qz::qzIoDevice& device, char* destination, std::uint64_t count) {
  std::uint64_t done = 0;
  while (done < count) {
    const std::uint64_t got = device.readBytes(destination + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

} // namespace kv::migration::impl
