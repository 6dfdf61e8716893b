#pragma once

// The memory installed in the machine, as the kernel lists it in
// /sys/devices/system/memory: one "memoryN" folder per memory block present
// and the block size, in hexadecimal, in "block_size_bytes". What the kernel
// manages (MemTotal, the physical pages of sysconf) is smaller by what the
// firmware and the kernel keep for themselves, and would show a machine with
// 16 GiB as 15.5 GiB. Header-only so that the tests can point it at a folder
// of their own.

#include <dirent.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

namespace qz::impl {

inline constexpr const char* kMemoryBlockFolder = "/sys/devices/system/memory";

/// Bytes in the listed memory blocks; -1 when the folder, its block size or
/// its blocks cannot be read.
inline std::int64_t ReadMemoryBlockFolder(const std::string& folder) {
  std::ifstream sizeFile(folder + "/block_size_bytes");
  std::string sizeText;
  std::getline(sizeFile, sizeText);
  std::uint64_t blockSize = 0;
  const char* const end = sizeText.data() + sizeText.size();
  const auto parsed = std::from_chars(sizeText.data(), end, blockSize, 16);
  if (parsed.ec != std::errc() || parsed.ptr != end || blockSize == 0) return -1;

  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return -1;
  std::uint64_t blocks = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    // "memory" and a block number; other entries are settings files.
    if (name.size() > 6 && name.compare(0, 6, "memory") == 0 &&
        name.find_first_not_of("0123456789", 6) == std::string::npos)
      ++blocks;
  }
  ::closedir(listing);
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (blocks == 0 || blockSize > kLargest / blocks) return -1;
  return static_cast<std::int64_t>(blocks * blockSize);
}

} // namespace qz::impl
