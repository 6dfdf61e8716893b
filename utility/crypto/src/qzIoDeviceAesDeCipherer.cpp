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
  // The check takes only the blocks it needs, so that a caller's first
  // large read starts in its own memory instead of in a piece read here.
  if (delegate->readBytes(plain, kSize) != kSize || take(deciphered, kSize, true) != kSize) {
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

bool qzIoDeviceAesDeCipherer::decipherBlocks(const char* source, char* destination, std::uint64_t size) {
  if (size == 0) return true;
  int produced = 0;
  if (EVP_DecryptUpdate(d->mContexts.mCipher, reinterpret_cast<unsigned char*>(destination), &produced,
                        reinterpret_cast<const unsigned char*>(source), static_cast<int>(size)) != 1 ||
      static_cast<std::uint64_t>(produced) != size) {
    crypto::Critical() << "Aes Decypher error";
    d->mError = true;
    return false;
  }
  return true;
}

std::uint64_t qzIoDeviceAesDeCipherer::pull(char* area, std::uint64_t room, std::uint64_t most) {
  // The area takes the kept block and the plain text behind it. A delegate
  // that lends its bytes has them deciphered from where they lie, the
  // incomplete block first completed from them; any other reads the
  // ciphertext into the area behind the incomplete block, and whole blocks
  // are deciphered in place.
  const std::uint64_t front = d->mKeptValid ? kBlock : 0;
  const std::uint64_t start = front + d->mTailSize;
  const std::uint64_t want = std::min(room - start, most);
  char* const plainAt = area + front;
  const char* lent = nullptr;
  std::uint64_t got = d->mDelegate->atEnd() ? 0 : d->mDelegate->lendBytes(lent, want);
  std::uint64_t whole = 0;
  if (got > 0) {
    whole = (d->mTailSize + got) & ~(kBlock - 1);
    std::uint64_t done = 0;
    if (whole > 0 && d->mTailSize > 0) {
      const std::uint64_t fill = kBlock - d->mTailSize;
      std::memcpy(d->mTail + d->mTailSize, lent, fill);
      if (!decipherBlocks(reinterpret_cast<const char*>(d->mTail), plainAt, kBlock)) return 0;
      lent += fill;
      got -= fill;
      d->mTailSize = 0;
      done = kBlock;
    }
    if (!decipherBlocks(lent, plainAt + done, whole - done)) return 0;
    lent += whole - done;
    got -= whole - done;
    std::memcpy(d->mTail + d->mTailSize, lent, got);
    d->mTailSize += got;
  } else {
    std::memcpy(plainAt, d->mTail, d->mTailSize);
    if (!d->mDelegate->atEnd()) got = d->mDelegate->readBytes(area + start, want);
    if (d->mDelegate->hasError()) return 0;
    if (got == 0) {
      // The ciphertext has ended: the last block is checked and unpadded.
      finalBlock();
      return 0;
    }
    const std::uint64_t cipherBytes = d->mTailSize + got;
    whole = cipherBytes & ~(kBlock - 1);
    d->mTailSize = cipherBytes - whole;
    std::memcpy(d->mTail, plainAt + whole, d->mTailSize);
    if (!decipherBlocks(plainAt, plainAt, whole)) return 0;
  }
  if (whole == 0) return 0;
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

std::uint64_t qzIoDeviceAesDeCipherer::decipher(char* destination, std::uint64_t count, bool justTheBlocks) {
  if (!d->mActive) {
    d->mError = true;
    return 0;
  }
  std::uint64_t filled = 0;
  for (;;) {
    const std::uint64_t ready = std::min(count - filled, d->mOutput.getSize() - d->mReadPosition);
    std::memcpy(destination + filled, d->mOutput.getData() + d->mReadPosition, ready);
    filled += ready;
    d->mReadPosition += ready;
    if (filled == count || hasError() || d->mFinalDone) break;
    d->mOutput.setSize(0);
    d->mReadPosition = 0;
    const std::uint64_t need = count - filled;
    if (need >= kDirectRead) {
      filled += pull(destination + filled, need, kMostPerPull);
      continue;
    }
    // Small reads take a whole piece, to be handed out over the next reads;
    // the rest of a large read, and the device's own check, take only the
    // blocks they need, so that the next large read starts in the caller's
    // memory again.
    std::uint64_t most = d->mPiece;
    if (count >= kDirectRead || justTheBlocks) {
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
  return take(destination, count, false);
}

std::uint64_t qzIoDeviceAesDeCipherer::take(char* destination, std::uint64_t count, bool justTheBlocks) {
  if (hasError()) return 0;
  const std::uint64_t filled = decipher(destination, count, justTheBlocks);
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
    const std::uint64_t got = decipher(reinterpret_cast<char*>(stored), sizeof stored, false);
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
