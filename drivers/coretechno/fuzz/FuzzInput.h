#pragma once

// The byte reader of the CAD fuzz harnesses: a fuzzer's input read byte by
// byte, answering 0 once it is used up, so that every input scripts a whole
// model however short it is.

#include <cstddef>
#include <cstdint>

namespace qzcttest {

class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  std::uint8_t byte() { return mPos < mSize ? mData[mPos++] : 0; }
  /// A value below n (0 for n = 0).
  std::uint32_t below(std::uint32_t n) { return n ? byte() % n : 0; }
  bool more() const { return mPos < mSize; }

private:
  const std::uint8_t* mData;
  std::size_t mSize;
  std::size_t mPos = 0;
};

} // namespace qzcttest
