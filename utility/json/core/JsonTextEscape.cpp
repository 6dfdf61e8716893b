/*
 * Collects the output of EscapeJsonTextTo in a 1024-byte buffer on the stack and passes it to the
 * device in larger writes; the sink's destructor sends the remainder when EscapeJsonText returns.
 */
#include "JsonTextEscape.h"

#include <cstring>

namespace qz::json {

namespace {

/// Hands the escaped text to the device in chunks instead of per code point.
class ChunkedDeviceSink {
public:
  explicit ChunkedDeviceSink(qzIoDevice* device) : mDevice(device) {}
  ~ChunkedDeviceSink() { flush(); }
  ChunkedDeviceSink(const ChunkedDeviceSink&) = delete;
  ChunkedDeviceSink& operator=(const ChunkedDeviceSink&) = delete;

  void append(const char* data, std::size_t count) {
    // With 1000 bytes held, 30 more do not fit, so the held ones go out first, which keeps the
    // order.
    if (count > sizeof mBytes - mSize) {
      flush();
      if (count >= sizeof mBytes) {
        mDevice->writeBytes(data, count);
        return;
      }
    }
    std::memcpy(mBytes + mSize, data, count);
    mSize += count;
  }
  void flush() {
    if (mSize) mDevice->writeBytes(mBytes, mSize);
    mSize = 0;
  }

private:
  qzIoDevice* mDevice;
  std::size_t mSize = 0;
  char mBytes[1024];
};

} // namespace

bool EscapeJsonText(const char* begin, const char* end, qzIoDevice* device,
                    std::string* errorText) {
  ChunkedDeviceSink sink(device);
  return EscapeJsonTextTo(begin, end, sink, errorText);
}

} // namespace qz::json
