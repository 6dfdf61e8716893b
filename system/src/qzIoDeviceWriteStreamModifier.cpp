#include <qzSystem/qzIoDeviceWriteStreamModifier.h>

#include "qzSystemCritical.h"

#include <algorithm>
#include <cstring>

namespace qz {

qzIoDeviceWriteStreamModifier::qzIoDeviceWriteStreamModifier(qzIoDeviceDelegable* readFilter)
    : qzIoDeviceDelegable(DELEGABLE_WRITE, kType), mReadFilter(readFilter), mOutput(kOutputSize),
      mThreshold(beginThreshold()) {
  mInput.reserve(kInputReserve);
}

qzIoDeviceWriteStreamModifier::~qzIoDeviceWriteStreamModifier() = default;

bool qzIoDeviceWriteStreamModifier::beginDelegation(qzIoDevice* target) {
  if (mTarget) return false;
  clearDelegation();
  mBeginPending = true;
  mError = false;
  mTarget = target;
  mThreshold = beginThreshold();
  return true;
}

bool qzIoDeviceWriteStreamModifier::endDelegation() {
  mThreshold = 0;
  processPendingData();
  if (!mReadFilter->endDelegation()) {
    impl::LogSystemCritical("Fail to end delegation of read modifier");
    mError = true;
  }
  const bool ok = !hasError();
  clearDelegation();
  return ok;
}

void qzIoDeviceWriteStreamModifier::clearDelegation() { mTarget = nullptr; }

std::uint64_t qzIoDeviceWriteStreamModifier::writeBytes(const char* source, std::uint64_t count) {
  if (mInputStart > 0 && mInputStart >= bufferedInput()) {
    mInput.erase(mInput.begin(), mInput.begin() + static_cast<std::ptrdiff_t>(mInputStart));
    mInputStart = 0;
  }
  mInput.insert(mInput.end(), source, source + count);
  processPendingData();
  return hasError() ? 0 : count;
}

void qzIoDeviceWriteStreamModifier::processPendingData() {
  while (!mError && bufferedInput() >= mThreshold) {
    if (mBeginPending) {
      mBeginPending = false;
      if (!mReadFilter->beginDelegation(this)) {
        impl::LogSystemCritical("Fail to begin delegation of read modifier");
        mError = true;
        return;
      }
      continue;
    }
    const std::uint64_t got = mReadFilter->readBytes(mOutput.data(), mOutput.size());
    if (got == 0) return;
    if (!mTarget || mTarget->writeBytes(mOutput.data(), got) < got) {
      mError = true;
      return;
    }
  }
}

std::uint64_t qzIoDeviceWriteStreamModifier::readBytes(char* destination, std::uint64_t count) {
  const std::uint64_t held = bufferedInput();
  if (held == 0) return 0;
  // Below the threshold the read filter is fed one byte at a time, so that it
  // never runs ahead into input that has not been written yet.
  const std::uint64_t handed =
      held < mThreshold ? std::min<std::uint64_t>(1, count) : std::min(count, held);
  std::memcpy(destination, mInput.data() + mInputStart, handed);
  mInputStart += handed;
  if (mInputStart == mInput.size()) {
    mInput.clear();
    mInputStart = 0;
  }
  return handed;
}

bool qzIoDeviceWriteStreamModifier::seekg(std::int64_t, SeekStart) {
  impl::LogSystemCritical("qzIoDeviceWriteStreamModifier::seekg not implemented");
  return false;
}

bool qzIoDeviceWriteStreamModifier::seekp(std::int64_t, SeekStart) {
  impl::LogSystemCritical("qzIoDeviceWriteStreamModifier::seekp not implemented");
  return false;
}

std::uint64_t qzIoDeviceWriteStreamModifier::tellg() {
  impl::LogSystemCritical("qzIoDeviceWriteStreamModifier::tellg not implemented");
  return 0;
}

std::uint64_t qzIoDeviceWriteStreamModifier::tellp() {
  impl::LogSystemCritical("qzIoDeviceWriteStreamModifier::tellp not implemented");
  return 0;
}

bool qzIoDeviceWriteStreamModifier::atEnd() const { return false; }

bool qzIoDeviceWriteStreamModifier::hasError() const {
  return mError || (mTarget && mTarget->hasError());
}

} // namespace qz
