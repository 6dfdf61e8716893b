#include "qzstreambuf.h"

#include <qzSystem/qzIoDevice.h>

#include <algorithm>
#include <cstring>

namespace qz {

qzstreambuf::qzstreambuf(qzIoDevice* device) : mDevice(device) {
  char* const start = mBuffer.data();
  setp(start, start + kBufferSize - 1);
  setg(start + kPutBackSize, start + kPutBackSize, start + kPutBackSize);
}

qzstreambuf::~qzstreambuf() { flushBuffer(); }

int qzstreambuf::flushBuffer() {
  const int pending = static_cast<int>(pptr() - pbase());
  if (pending == 0) return 0;
  if (!mDevice || mDevice->writeBytes(pbase(), std::uint64_t(pending)) < std::uint64_t(pending)) return -1;
  pbump(-pending);
  return pending;
}

qzstreambuf::int_type qzstreambuf::overflow(int_type c) {
  if (!mDevice) return traits_type::eof();
  const bool flushOnly = traits_type::eq_int_type(c, traits_type::eof());
  if (!flushOnly) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  if (flushBuffer() < 0) {
    // The character was not taken: the put position goes back to the end of
    // the put area, never past it, so that later writes stay in the buffer.
    if (!flushOnly) pbump(-1);
    return traits_type::eof();
  }
  return flushOnly ? traits_type::eof() : c;
}

int qzstreambuf::sync() { return flushBuffer() < 0 ? -1 : 0; }

qzstreambuf::int_type qzstreambuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!mDevice) return traits_type::eof();
  char* const start = mBuffer.data() + kPutBackSize;
  const int kept = static_cast<int>(std::min<std::ptrdiff_t>(gptr() - eback(), kPutBackSize));
  std::memmove(start - kept, gptr() - kept, std::size_t(kept));
  constexpr std::uint64_t kRoom = kBufferSize - kPutBackSize;
  // A device that claims more than it was asked for is not believed.
  const std::uint64_t got = std::min(mDevice->readBytes(start, kRoom), kRoom);
  if (got == 0) return traits_type::eof();
  setg(start - kept, start, start + got);
  return traits_type::to_int_type(*gptr());
}

qzstreambase::qzstreambase(qzIoDevice* device) : mBuffer(device) { init(&mBuffer); }

qzstreambase::~qzstreambase() = default;

oqzstream::oqzstream(qzIoDevice* device) : qzstreambase(device), std::ostream(&mBuffer) {}

oqzstream::~oqzstream() = default;

} // namespace qz
