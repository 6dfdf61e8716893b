#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qz::impl {

// Where text is appended: a growing string on ordinary paths, a fixed buffer
// inside a signal handler.
class qzTextSink {
public:
  virtual void append(const char* text, std::size_t length) = 0;

  void append(const char* text) { append(text, std::strlen(text)); }
  void appendDecimal(std::uint64_t value) { appendNumber(value, 10); }
  // Lower-case, no leading zeros, no prefix.
  void appendHex(std::uint64_t value) { appendNumber(value, 16); }

protected:
  ~qzTextSink() = default;

private:
  void appendNumber(std::uint64_t value, unsigned base) {
    char digits[20];
    std::size_t count = 0;
    do {
      digits[sizeof digits - 1 - count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0);
    append(digits + sizeof digits - count, count);
  }
};

} // namespace qz::impl
