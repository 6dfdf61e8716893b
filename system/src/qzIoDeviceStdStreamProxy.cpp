#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <istream>
#include <limits>
#include <ostream>

namespace qz {

namespace {

bool toSeekDir(qzIoDevice::SeekStart start, std::ios_base::seekdir& dir) {
  switch (start) {
  case qzIoDevice::FROM_BEGIN:
    dir = std::ios_base::beg;
    return true;
  case qzIoDevice::FROM_CURRENT:
    dir = std::ios_base::cur;
    return true;
  case qzIoDevice::FROM_END:
    dir = std::ios_base::end;
    return true;
  }
  return false;
}

// Standard streams count in std::streamsize; a request beyond it is cut to the
// largest one the stream accepts, which reads as a short transfer.
std::streamsize clampCount(std::uint64_t count) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max());
  return static_cast<std::streamsize>(count < kMax ? count : kMax);
}

} // namespace

qzIoDeviceStdStreamProxy::qzIoDeviceStdStreamProxy(std::istream* input, std::ostream* output)
    : mInput(input), mOutput(output) {}

qzIoDeviceStdStreamProxy::~qzIoDeviceStdStreamProxy() = default;

bool qzIoDeviceStdStreamProxy::hasError() const {
  if (mInput && mInput->bad()) return true;
  return mOutput && mOutput->fail();
}

std::uint64_t qzIoDeviceStdStreamProxy::readBytes(char* destination, std::uint64_t count) {
  if (hasError() || !mInput) return 0;
  mInput->read(destination, clampCount(count));
  const std::streamsize got = mInput->gcount();
  if (got <= 0 && count > 0) mInput->setstate(std::ios_base::eofbit);
  return got > 0 ? static_cast<std::uint64_t>(got) : 0;
}

std::uint64_t qzIoDeviceStdStreamProxy::writeBytes(const char* source, std::uint64_t count) {
  if (hasError() || !mOutput) return 0;
  mOutput->write(source, clampCount(count));
  return hasError() ? 0 : count;
}

bool qzIoDeviceStdStreamProxy::atEnd() const { return mInput && mInput->eof(); }

bool qzIoDeviceStdStreamProxy::seekg(std::int64_t offset, SeekStart start) {
  if (!mInput) return false;
  std::ios_base::seekdir dir;
  // Reading past the end leaves eof and fail set; a seek starts afresh from there.
  if (toSeekDir(start, dir)) {
    mInput->clear(mInput->rdstate() & std::ios_base::badbit);
    mInput->seekg(offset, dir);
  }
  return good() && !mInput->fail();
}

bool qzIoDeviceStdStreamProxy::seekp(std::int64_t offset, SeekStart start) {
  if (!mOutput) return false;
  std::ios_base::seekdir dir;
  if (toSeekDir(start, dir)) mOutput->seekp(offset, dir);
  return good();
}

std::uint64_t qzIoDeviceStdStreamProxy::tellg() {
  if (!mInput) return 0;
  const std::streamoff position = mInput->tellg();
  return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

std::uint64_t qzIoDeviceStdStreamProxy::tellp() {
  if (!mOutput) return 0;
  const std::streamoff position = mOutput->tellp();
  return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

} // namespace qz
