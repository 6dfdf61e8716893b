#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace qz::impl {

// A pause that is safe in a signal handler.
inline void SignalSafeSleepMs(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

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

// A text in caller-owned storage that never allocates, for use in signal
// handlers; what does not fit is dropped. Always NUL-terminated.
class qzSignalSafeText final : public qzTextSink {
public:
  qzSignalSafeText(char* buffer, std::size_t capacity) : mBuffer(buffer), mCapacity(capacity) {
    mBuffer[0] = '\0';
  }
  using qzTextSink::append;
  void append(const char* text, std::size_t length) override {
    const std::size_t room = mCapacity - 1 - mLength;
    if (length > room) length = room;
    std::memcpy(mBuffer + mLength, text, length);
    mLength += length;
    mBuffer[mLength] = '\0';
  }
  const char* data() const { return mBuffer; }
  std::size_t size() const { return mLength; }

private:
  char* mBuffer;
  std::size_t mCapacity;
  std::size_t mLength = 0;
};

} // namespace qz::impl

#include <string>

namespace qz::impl {

// Appends to a std::string (ordinary paths only: it allocates).
class qzStringTextSink final : public qzTextSink {
public:
  explicit qzStringTextSink(std::string& text) : mText(text) {}
  using qzTextSink::append;
  void append(const char* text, std::size_t length) override { mText.append(text, length); }

private:
  std::string& mText;
};

} // namespace qz::impl
