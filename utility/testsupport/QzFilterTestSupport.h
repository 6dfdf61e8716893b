#pragma once

// Helpers for the tests of the filter libraries: string-backed devices (the
// system's byte container over a string the device owns), a sink that fails
// after a given number of bytes, outside command-line tools and test data.

#include <qzSystem/qzIoDeviceByteContainer.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace qztest {

namespace detail {
struct OwnedString {
  std::string mHeld;
};
} // namespace detail

/// A byte device over a string it owns: a source made from bytes, or a sink
/// whose bytes() are what was written. Not copyable: the device points at its
/// own string.
class StringDevice : private detail::OwnedString,
                     public qz::qzIoDeviceByteContainer<std::string> {
public:
  StringDevice() : StringDevice(std::string()) {}
  explicit StringDevice(std::string bytes)
      : detail::OwnedString{std::move(bytes)}, qzIoDeviceByteContainer(mHeld) {}
  StringDevice(const StringDevice&) = delete;
  StringDevice& operator=(const StringDevice&) = delete;

  const std::string& bytes() const { return mHeld; }
};

/// A sink that takes the first `limit` bytes and then fails: the write that
/// crosses the limit is short and sets the error flag.
class ShortWriteDevice : public StringDevice {
public:
  explicit ShortWriteDevice(std::uint64_t limit) : mLimit(limit) {}

  std::uint64_t writeBytes(const char* source, std::uint64_t count) override {
    if (mFailed) return 0;
    const std::uint64_t size = bytes().size();
    std::uint64_t take = count;
    if (size + count > mLimit) {
      take = mLimit > size ? mLimit - size : 0;
      mFailed = true;
    }
    return take == 0 ? 0 : StringDevice::writeBytes(source, take);
  }
  bool hasError() const override { return mFailed || StringDevice::hasError(); }

private:
  std::uint64_t mLimit;
  bool mFailed = false;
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
