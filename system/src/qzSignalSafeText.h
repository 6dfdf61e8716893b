#pragma once

#include "qzTextSink.h"

#include <cstddef>
#include <cstring>

namespace qz::impl {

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
