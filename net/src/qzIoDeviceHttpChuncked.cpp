#include <HttpKit/qzIoDeviceHttpChuncked.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>

namespace qz::http {

namespace {
constexpr std::uint32_t kLargestChunkSize = 0x7FFFFFFF;
constexpr char kLineEnd[] = "\r\n";
constexpr char kClosingChunk[] = "0\r\n\r\n";
} // namespace

qzIoDeviceHttpChuncked::qzIoDeviceHttpChuncked(std::uint32_t maxChunkSize)
    : qzIoDeviceDelegable(DELEGABLE_WRITE, kType) {
  mSizeText << std::hex;
  setMaxChunkSize(maxChunkSize);
}

qzIoDeviceHttpChuncked::~qzIoDeviceHttpChuncked() = default;

void qzIoDeviceHttpChuncked::setMaxChunkSize(std::uint32_t size) {
  mMaxChunkSize = std::clamp<std::uint32_t>(size, 1, kLargestChunkSize);
  mPending.reserve(mMaxChunkSize);
}

bool qzIoDeviceHttpChuncked::notImplemented(const char* name) {
  qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
      << "qzIoDeviceHttpChuncked::" << name << " not implemented";
  mError = true;
  return false;
}

std::uint64_t qzIoDeviceHttpChuncked::readBytes(char*, std::uint64_t) {
  return notImplemented("readBytes");
}

bool qzIoDeviceHttpChuncked::seekg(std::int64_t, SeekStart) { return notImplemented("seekg"); }

bool qzIoDeviceHttpChuncked::seekp(std::int64_t, SeekStart) { return notImplemented("seekp"); }

std::uint64_t qzIoDeviceHttpChuncked::tellg() { return notImplemented("tellg"); }

std::uint64_t qzIoDeviceHttpChuncked::tellp() { return notImplemented("tellp"); }

bool qzIoDeviceHttpChuncked::atEnd() const {
  qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "qzIoDeviceHttpChuncked::atEnd not implemented";
  return true;
}

bool qzIoDeviceHttpChuncked::hasError() const {
  return mTarget != nullptr ? mTarget->hasError() : mError;
}

std::uint64_t qzIoDeviceHttpChuncked::writeBytes(const char* source, std::uint64_t count) {
  if (mTarget == nullptr) {
    mError = true;
    return 0;
  }
  std::uint64_t done = 0;
  while (done < count && !hasError()) {
    const std::uint64_t room = mMaxChunkSize - std::min<std::uint64_t>(mPending.size(), mMaxChunkSize);
    const std::uint64_t take = std::min(room, count - done);
    if (take == 0) {
      writeChunk(nullptr, 0);
    } else if (take == count - done) {
      mPending.insert(mPending.end(), source + done, source + count);
    } else {
      writeChunk(source + done, take);
    }
    done += take;
  }
  return hasError() ? 0 : count;
}

void qzIoDeviceHttpChuncked::writeChunk(const char* source, std::uint64_t count) {
  const std::uint64_t size = mPending.size() + count;
  if (size == 0) return;
  mSizeText.str({});
  mSizeText << size;
  const std::string sizeText = mSizeText.str();
  mTarget->writeBytes(sizeText.data(), sizeText.size());
  mTarget->writeBytes(kLineEnd, 2);
  if (!mPending.empty()) mTarget->writeBytes(mPending.data(), mPending.size());
  if (count != 0) mTarget->writeBytes(source, count);
  mTarget->writeBytes(kLineEnd, 2);
  mPending.clear();
}

bool qzIoDeviceHttpChuncked::beginDelegation(qzIoDevice* next) {
  if (mTarget != nullptr) {
    mError = true;
    return false;
  }
  mPending.clear();
  mError = false;
  mTarget = next;
  return true;
}

bool qzIoDeviceHttpChuncked::endDelegation() {
  bool good = false;
  if (mTarget != nullptr && !hasError()) {
    writeChunk(nullptr, 0);
    mTarget->writeBytes(kClosingChunk, 5);
    good = mTarget->good();
  }
  clearDelegation();
  return good;
}

void qzIoDeviceHttpChuncked::clearDelegation() {
  mPending.clear();
  mTarget = nullptr;
}

} // namespace qz::http
