#pragma once

// Test devices for the filter libraries: a memory device whose read side is
// at its end exactly when every byte was read, with optional faults, and a
// helper that runs an outside command-line tool over files.

#include <qzSystem/qzIoDevice.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qztest {

class MemoryDevice : public qz::qzIoDevice {
public:
  MemoryDevice() = default;
  explicit MemoryDevice(std::string bytes) : mBytes(std::move(bytes)) {}

  /// Writes beyond this many bytes fail (short write, error flag).
  void failWritesAfter(std::uint64_t bytes) { mWriteLimit = bytes; }
  /// Reads hand out at most this many bytes per call.
  void setReadChunk(std::uint64_t bytes) { mReadChunk = bytes; }

  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    const std::uint64_t left = mBytes.size() - mReadPosition;
    const std::uint64_t take = std::min({count, left, mReadChunk});
    std::memcpy(destination, mBytes.data() + mReadPosition, take);
    mReadPosition += take;
    mReadCount += take;
    return take;
  }
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override {
    if (mError) return 0;
    std::uint64_t take = count;
    if (mBytes.size() + count > mWriteLimit) {
      take = mWriteLimit > mBytes.size() ? mWriteLimit - mBytes.size() : 0;
      mError = true;
    }
    mBytes.append(source, take);
    return take;
  }
  bool hasError() const override { return mError; }
  bool atEnd() const override { return mReadPosition >= mBytes.size(); }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return mReadPosition; }
  std::uint64_t tellp() override { return mBytes.size(); }

  const std::string& bytes() const { return mBytes; }
  std::uint64_t readCount() const { return mReadCount; }

private:
  std::string mBytes;
  std::uint64_t mReadPosition = 0;
  std::uint64_t mReadCount = 0;
  std::uint64_t mWriteLimit = ~std::uint64_t(0);
  std::uint64_t mReadChunk = ~std::uint64_t(0);
  bool mError = false;
};

/// Runs a shell command line (the tools' paths and the test's own temporary
/// files only); true when it exits with status 0.
inline bool RunTool(const std::string& commandLine) {
  const int status = std::system(commandLine.c_str());
  return status == 0;
}

/// Deterministic bytes: random-looking (incompressible) or text-like.
inline std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

inline std::string TextBytes(std::size_t size) {
  static const char* const kWords[] = {"vertex ",   "index ", "buffer ", "normal\n", "part ",
                                       "assembly ", "0.125 ", "-3.5 ",   "bolt M8 ", "review\n"};
  std::string text;
  text.reserve(size + 16);
  std::uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += kWords[(state >> 16) % 10];
  }
  text.resize(size);
  return text;
}

} // namespace qztest
