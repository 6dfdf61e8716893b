#include <qzOpenSSL/qzIoDeviceAesDeCipherer.h>

#include "qzAesDeviceSupport.h"
#include "qzCryptoLog.h"

#include <qzSystem/qzFixedCapacityMemoryBuffer.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

std::uint64_t clampBuffer(std::uint64_t size) {
  return std::clamp<std::uint64_t>(size, 1024, 64 * 1024 * 1024);
}

} // namespace

struct qzIoDeviceAesDeCipherer::Private {
  explicit Private(std::uint64_t bufferSize)
      : mInput(clampBuffer(bufferSize)), mOutput(clampBuffer(bufferSize) + 32) {}
  crypto::AesCredentials mCredentials;
  crypto::AesContexts mContexts;
  qzFixedCapacityMemoryBuffer mInput;
  qzFixedCapacityMemoryBuffer mOutput;
  std::uint64_t mReadPosition = 0;
  qzIoDevice* mDelegate = nullptr;
  bool mHasDigest = false;
  bool mError = false;
  bool mActive = false;
  bool mFinalDone = false;
  bool mReportBadKey = true;
};

qzIoDeviceAesDeCipherer::qzIoDeviceAesDeCipherer(std::uint64_t bufferSize)
    : qzIoDeviceDelegable(DELEGABLE_READ, kType), d(std::make_unique<Private>(bufferSize)) {}

qzIoDeviceAesDeCipherer::~qzIoDeviceAesDeCipherer() { clearDelegation(); }

bool qzIoDeviceAesDeCipherer::setCredentials(const std::vector<std::uint8_t>& key,
                                             const std::vector<std::uint8_t>& iv) {
  if (d->mActive) return false;
  d->mCredentials.set(key, iv);
  return true;
}

bool qzIoDeviceAesDeCipherer::clearCredentials() {
  if (d->mActive) return false;
  d->mCredentials.wipe();
  return true;
}

void qzIoDeviceAesDeCipherer::setOutputErrorWhenBadKey(bool report) { d->mReportBadKey = report; }

bool qzIoDeviceAesDeCipherer::hasError() const {
  return d->mError || (d->mDelegate && d->mDelegate->hasError());
}

bool qzIoDeviceAesDeCipherer::atEnd() const {
  return hasError() || (d->mFinalDone && d->mReadPosition >= d->mOutput.getSize());
}

bool qzIoDeviceAesDeCipherer::beginDelegation(qzIoDevice* delegate) {
  if (!delegate || d->mActive) {
    d->mError = true;
    return false;
  }
  clearDelegation();
  d->mError = false;
  const EVP_CIPHER* cipher = d->mCredentials.check();
  if (!cipher || !d->mInput.editData() || !d->mOutput.editData()) {
    d->mError = true;
    return false;
  }
  d->mDelegate = delegate;
  unsigned char word[4];
  if (delegate->readBytes(reinterpret_cast<char*>(word), 4) != 4) {
    d->mError = true;
    return false;
  }
  const std::uint32_t header =
      word[0] | (word[1] << 8) | (word[2] << 16) | (static_cast<std::uint32_t>(word[3]) << 24);
  if ((header & ~qzAesStreamFormat::sHasMd5BitMask) != qzAesStreamFormat::sVersionNumber) {
    d->mError = true;
    return false;
  }
  d->mHasDigest = (header & qzAesStreamFormat::sHasMd5BitMask) != 0;
  if (d->mHasDigest && !d->mContexts.startDigest()) {
    clearDelegation();
    d->mError = true;
    return false;
  }
  d->mActive = true;
  if (!d->mContexts.startCipher(cipher, d->mCredentials, false)) {
    crypto::Critical() << "Fail to init decipher ctx";
    clearDelegation();
    d->mError = true;
    return false;
  }
  constexpr std::uint64_t kSize = qzAesStreamFormat::sMagicStringSize;
  char plain[kSize];
  char deciphered[kSize];
  if (delegate->readBytes(plain, kSize) != kSize || readBytes(deciphered, kSize) != kSize) {
    clearDelegation();
    d->mError = true;
    return false;
  }
  if (CRYPTO_memcmp(plain, deciphered, kSize) != 0) {
    clearDelegation();
    d->mError = true;
    if (d->mReportBadKey) crypto::Critical() << "Bad key";
    return false;
  }
  return !hasError();
}

bool qzIoDeviceAesDeCipherer::finalBlock() {
  d->mFinalDone = true;
  int produced = 0;
  auto* output = reinterpret_cast<unsigned char*>(d->mOutput.editData());
  if (EVP_DecryptFinal_ex(d->mContexts.mCipher, output + d->mOutput.getSize(), &produced) != 1) {
    crypto::Critical() << "Decypher finalize error";
    d->mError = true;
    return false;
  }
  d->mOutput.setSize(d->mOutput.getSize() + static_cast<std::uint64_t>(produced));
  return true;
}

std::uint64_t qzIoDeviceAesDeCipherer::decipher(char* destination, std::uint64_t count) {
  if (!d->mActive) {
    d->mError = true;
    return 0;
  }
  std::uint64_t filled = 0;
  for (;;) {
    const std::uint64_t take = std::min(count - filled, d->mOutput.getSize() - d->mReadPosition);
    std::memcpy(destination + filled, d->mOutput.getData() + d->mReadPosition, take);
    filled += take;
    d->mReadPosition += take;
    if (filled == count || hasError() || d->mFinalDone) break;
    d->mOutput.setSize(0);
    d->mInput.setSize(0);
    d->mReadPosition = 0;
    // A large read takes only the ciphertext it can hold, so that it is
    // deciphered straight into the caller's memory; small reads go through
    // the output buffer.
    constexpr std::uint64_t kDirectRead = 64 * 1024;
    std::uint64_t wanted = d->mInput.getCapacity();
    if (count - filled >= kDirectRead)
      wanted = std::min<std::uint64_t>(wanted, (count - filled - 16) & ~std::uint64_t(15));
    std::uint64_t got = 0;
    if (!d->mDelegate->atEnd()) got = d->mDelegate->readBytes(d->mInput.editData(), wanted);
    if (d->mDelegate->hasError()) break;
    if (got == 0) {
      // The ciphertext has ended: the last block is checked and unpadded.
      if (!finalBlock()) break;
      continue;
    }
    d->mInput.setSize(got);
    // The cipher yields at most one block more than it is given.
    const bool direct = count - filled >= got + 16;
    auto* target =
        reinterpret_cast<unsigned char*>(direct ? destination + filled : d->mOutput.editData());
    int produced = 0;
    if (EVP_DecryptUpdate(d->mContexts.mCipher, target, &produced,
                          reinterpret_cast<const unsigned char*>(d->mInput.getData()),
                          static_cast<int>(got)) != 1) {
      crypto::Critical() << "Aes Decypher error";
      d->mError = true;
      break;
    }
    if (direct)
      filled += static_cast<std::uint64_t>(produced);
    else
      d->mOutput.setSize(static_cast<std::uint64_t>(produced));
  }
  return filled;
}

std::uint64_t qzIoDeviceAesDeCipherer::readBytes(char* destination, std::uint64_t count) {
  if (hasError()) return 0;
  const std::uint64_t filled = decipher(destination, count);
  if (d->mHasDigest && filled > 0 && !hasError() &&
      EVP_DigestUpdate(d->mContexts.mMd5, destination, filled) != 1)
    d->mError = true;
  return hasError() ? 0 : filled;
}

bool qzIoDeviceAesDeCipherer::endDelegation() {
  if (!d->mActive) {
    d->mError = true;
    return false;
  }
  if (d->mHasDigest && !hasError()) {
    unsigned char stored[16];
    unsigned char computed[16];
    const std::uint64_t got = decipher(reinterpret_cast<char*>(stored), sizeof stored);
    if (!d->mContexts.finishDigest(computed)) {
      d->mError = true;
    } else if (!hasError() &&
               (got != sizeof stored || CRYPTO_memcmp(stored, computed, sizeof stored) != 0)) {
      crypto::Critical() << "Md5 missmatch";
      d->mError = true;
    }
  }
  if (!hasError() && !d->mFinalDone) finalBlock();
  if (d->mReadPosition < d->mOutput.getSize()) d->mError = true;
  const bool ok = !hasError();
  clearDelegation();
  return ok;
}

void qzIoDeviceAesDeCipherer::clearDelegation() {
  d->mContexts.reset();
  d->mInput.setSize(0);
  d->mOutput.setSize(0);
  d->mReadPosition = 0;
  d->mHasDigest = false;
  d->mFinalDone = false;
  d->mActive = false;
  d->mDelegate = nullptr;
}

std::uint64_t qzIoDeviceAesDeCipherer::writeBytes(const char*, std::uint64_t) {
  crypto::Refuse("qzIoDeviceAesDeCipherer", "writeBytes", d->mError);
  return 0;
}

bool qzIoDeviceAesDeCipherer::seekg(std::int64_t offset, SeekStart start) {
  return crypto::SeekForward(*this, offset, start, "qzIoDeviceAesDeCipherer", d->mError);
}

bool qzIoDeviceAesDeCipherer::seekp(std::int64_t, SeekStart) {
  return crypto::Refuse("qzIoDeviceAesDeCipherer", "seekp", d->mError);
}

std::uint64_t qzIoDeviceAesDeCipherer::tellg() {
  crypto::Refuse("qzIoDeviceAesDeCipherer", "tellg", d->mError);
  return 0;
}

std::uint64_t qzIoDeviceAesDeCipherer::tellp() { return tellg(); }

} // namespace qz
