#include <qzOpenSSL/qzIoDeviceAesDeCipherer.h>

#include "qzAesDeviceSupport.h"
#include "qzCryptoLog.h"

#include <qzSystem/qzFixedCapacityMemoryBuffer.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

constexpr std::uint64_t kBlock = 16;

std::uint64_t clampBuffer(std::uint64_t size) {
  return std::clamp<std::uint64_t>(size, 1024, 64 * 1024 * 1024);
}

// Reads of at least this much are deciphered in the caller's memory.
constexpr std::uint64_t kDirectRead = 64 * 1024;
// One cipher call takes at most this much, well inside its int sizes.
constexpr std::uint64_t kMostPerPull = std::uint64_t(1) << 30;

// The PKCS#7 check of the last block, as the cipher's own finalisation
// makes it: the length of the data it holds, or -1.
int unpaddedLength(const unsigned char* block) {
  const unsigned pad = block[kBlock - 1];
  unsigned bad = static_cast<unsigned>(pad == 0) | static_cast<unsigned>(pad > kBlock);
  for (unsigned i = 0; i < kBlock; ++i)
    bad |= static_cast<unsigned>(i >= kBlock - pad) & static_cast<unsigned>(block[i] != pad);
  return bad ? -1 : static_cast<int>(kBlock - pad);
}

} // namespace

// The cipher runs without its own padding, on whole blocks only, so that it
// can decipher in place, in the device's buffer or straight in the caller's
// memory. The device keeps back the last deciphered block until more
// ciphertext shows it is not the padded one, and the bytes of a block not
// yet complete, as the cipher's padding mode would.
struct qzIoDeviceAesDeCipherer::Private {
  explicit Private(std::uint64_t bufferSize)
      : mPiece(clampBuffer(bufferSize)), mOutput(mPiece + 2 * kBlock) {}
  crypto::AesCredentials mCredentials;
  crypto::AesContexts mContexts;
  // Ciphertext read in one piece when the caller reads little at a time.
  std::uint64_t mPiece;
  // Ciphertext deciphered in place, then handed out from mReadPosition.
  qzFixedCapacityMemoryBuffer mOutput;
  std::uint64_t mReadPosition = 0;
  unsigned char mKept[kBlock] = {};
  bool mKeptValid = false;
  unsigned char mTail[kBlock] = {};
  std::uint64_t mTailSize = 0;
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
  if (!cipher || !d->mOutput.editData()) {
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
  if (!d->mContexts.startCipher(cipher, d->mCredentials, false) ||
      EVP_CIPHER_CTX_set_padding(d->mContexts.mCipher, 0) != 1) {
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
  const int length = d->mTailSize == 0 && d->mKeptValid ? unpaddedLength(d->mKept) : -1;
  d->mKeptValid = false;
  if (length < 0) {
    crypto::Critical() << "Decypher finalize error";
    d->mError = true;
    return false;
  }
  const std::uint64_t size = d->mOutput.getSize();
  std::memcpy(d->mOutput.editData() + size, d->mKept, static_cast<std::size_t>(length));
  d->mOutput.setSize(size + static_cast<std::uint64_t>(length));
  return true;
}

std::uint64_t qzIoDeviceAesDeCipherer::pull(char* area, std::uint64_t room, std::uint64_t most) {
  // The area takes the kept block, the incomplete block and new ciphertext
  // behind them; whole blocks are deciphered where they lie.
  const std::uint64_t front = d->mKeptValid ? kBlock : 0;
  const std::uint64_t start = front + d->mTailSize;
  std::memcpy(area + front, d->mTail, d->mTailSize);
  std::uint64_t got = 0;
  if (!d->mDelegate->atEnd())
    got = d->mDelegate->readBytes(area + start, std::min(room - start, most));
  if (d->mDelegate->hasError()) return 0;
  if (got == 0) {
    // The ciphertext has ended: the last block is checked and unpadded.
    finalBlock();
    return 0;
  }
  const std::uint64_t cipherBytes = d->mTailSize + got;
  const std::uint64_t whole = cipherBytes & ~(kBlock - 1);
  d->mTailSize = cipherBytes - whole;
  std::memcpy(d->mTail, area + front + whole, d->mTailSize);
  if (whole == 0) return 0;
  auto* blocks = reinterpret_cast<unsigned char*>(area + front);
  int produced = 0;
  if (EVP_DecryptUpdate(d->mContexts.mCipher, blocks, &produced, blocks, static_cast<int>(whole)) !=
          1 ||
      static_cast<std::uint64_t>(produced) != whole) {
    crypto::Critical() << "Aes Decypher error";
    d->mError = true;
    return 0;
  }
  if (front) std::memcpy(area, d->mKept, kBlock);
  std::uint64_t plain = front + whole;
  // An incomplete block behind shows the last whole one is not the padded one.
  d->mKeptValid = d->mTailSize == 0;
  if (d->mKeptValid) {
    plain -= kBlock;
    std::memcpy(d->mKept, area + plain, kBlock);
  }
  return plain;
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
    d->mReadPosition = 0;
    const std::uint64_t need = count - filled;
    if (need >= kDirectRead) {
      filled += pull(destination + filled, need, kMostPerPull);
      continue;
    }
    // Small reads take a whole piece, to be handed out over the next reads;
    // the rest of a large read takes only the blocks it needs, so that the
    // next large read starts in the caller's memory again.
    std::uint64_t most = d->mPiece;
    if (count >= kDirectRead) {
      const std::uint64_t blocks = need + kBlock - (d->mKeptValid ? kBlock : 0);
      most = ((blocks + kBlock - 1) & ~(kBlock - 1)) - d->mTailSize;
    }
    // At the end of the ciphertext the last plain bytes are already there.
    const std::uint64_t plain = pull(d->mOutput.editData(), d->mOutput.getCapacity(), most);
    if (plain > 0) d->mOutput.setSize(plain);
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
  d->mOutput.setSize(0);
  OPENSSL_cleanse(d->mKept, sizeof d->mKept);
  d->mKeptValid = false;
  d->mTailSize = 0;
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
