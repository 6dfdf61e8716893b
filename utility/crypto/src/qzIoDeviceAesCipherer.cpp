/*
 * Enciphers a stream with AES-CBC on its way to another device. A session runs from
 * beginDelegation through writeBytes calls to endDelegation, and the credentials and the MD5
 * choice can change only between sessions. The output is a version word and the magic string in
 * clear, then, enciphered, the magic string again, the data and, if asked for, an MD5 digest. With
 * a digest, 100 data bytes give 140 bytes: 12 in clear, and 8 + 100 + 16 = 124 padded to 128.
 */
#include <qzOpenSSL/qzIoDeviceAesCipherer.h>

#include "qzAesDeviceSupport.h"
#include "qzCryptoLog.h"

#include <qzSystem/qzFixedCapacityMemoryBuffer.h>

#include <algorithm>

namespace qz {

namespace {

// An update can also give out up to 15 bytes held back from earlier input, so a piece is kept this
// much smaller than the buffer.
constexpr std::uint64_t kBlockRoom = 32;

std::uint64_t clampBuffer(std::uint64_t size) {
  // The lower bound keeps the requested size above kBlockRoom, and the upper one keeps a piece
  // within the int length OpenSSL takes.
  return std::clamp<std::uint64_t>(size, 1024, 64 * 1024 * 1024);
}

} // namespace

struct qzIoDeviceAesCipherer::Private {
  explicit Private(std::uint64_t bufferSize) : mOutput(clampBuffer(bufferSize)) {}
  crypto::AesCredentials mCredentials;
  crypto::AesContexts mContexts;
  qzFixedCapacityMemoryBuffer mOutput;
  qzIoDevice* mDelegate = nullptr;
  bool mAddDigest = false;
  bool mError = false;
  bool mActive = false;

  bool put(const char* data, std::uint64_t size) {
    // An update that has not yet filled a block produces nothing, which is no error.
    if (size == 0) return true;
    if (mDelegate->writeBytes(data, size) == size) return true;
    mError = true;
    return false;
  }
};

qzIoDeviceAesCipherer::qzIoDeviceAesCipherer(std::uint64_t bufferSize)
    : qzIoDeviceDelegable(DELEGABLE_WRITE, kType), d(std::make_unique<Private>(bufferSize)) {}

qzIoDeviceAesCipherer::~qzIoDeviceAesCipherer() { clearDelegation(); }

bool qzIoDeviceAesCipherer::setCredentials(const std::vector<std::uint8_t>& key,
                                           const std::vector<std::uint8_t>& iv) {
  if (d->mActive) return false;
  d->mCredentials.set(key, iv);
  return true;
}

bool qzIoDeviceAesCipherer::clearCredentials() {
  if (d->mActive) return false;
  d->mCredentials.wipe();
  return true;
}

bool qzIoDeviceAesCipherer::addMd5(bool add) {
  if (d->mActive) return false;
  d->mAddDigest = add;
  return true;
}

bool qzIoDeviceAesCipherer::hasError() const {
  return d->mError || (d->mDelegate && d->mDelegate->hasError());
}

bool qzIoDeviceAesCipherer::beginDelegation(qzIoDevice* delegate) {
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
  std::uint32_t header = qzAesStreamFormat::sVersionNumber;
  if (d->mAddDigest) {
    // The digest has to be running before the writeBytes call below, as it also covers the magic
    // string sent that way.
    if (!d->mContexts.startDigest()) {
      clearDelegation();
      d->mError = true;
      return false;
    }
    header |= qzAesStreamFormat::sHasMd5BitMask;
  }
  d->mActive = true;
  if (!d->mContexts.startCipher(cipher, d->mCredentials, true)) {
    crypto::Critical() << "Fail to init cipher ctx";
    clearDelegation();
    d->mError = true;
    return false;
  }
  // From here on put has its target, and with the active flag set above writeBytes accepts the
  // magic string.
  d->mDelegate = delegate;
  // The shifts put the word out lowest byte first, whatever the byte order of the processor.
  const char word[4] = {static_cast<char>(header), static_cast<char>(header >> 8),
                        static_cast<char>(header >> 16), static_cast<char>(header >> 24)};
  if (d->put(word, 4) &&
      d->put(qzAesStreamFormat::sMagicString, qzAesStreamFormat::sMagicStringSize))
    writeBytes(qzAesStreamFormat::sMagicString, qzAesStreamFormat::sMagicStringSize);
  return !hasError();
}

bool qzIoDeviceAesCipherer::encipher(const char* source, std::uint64_t count) {
  char* buffer = d->mOutput.editData();
  // A buffer of 1024 bytes takes pieces of 992, so 2000 bytes go through as 992, 992 and 16.
  const std::uint64_t piece = d->mOutput.getCapacity() - kBlockRoom;
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t size = std::min(piece, count - done);
    int produced = 0;
    if (EVP_EncryptUpdate(d->mContexts.mCipher, reinterpret_cast<unsigned char*>(buffer), &produced,
                          reinterpret_cast<const unsigned char*>(source + done),
                          static_cast<int>(size)) != 1) {
      crypto::Critical() << "Cipher error";
      d->mError = true;
      return false;
    }
    if (!d->put(buffer, static_cast<std::uint64_t>(produced))) return false;
    done += size;
  }
  return true;
}

std::uint64_t qzIoDeviceAesCipherer::writeBytes(const char* source, std::uint64_t count) {
  if (count == 0) return 0;
  if (!d->mActive) {
    d->mError = true;
    return 0;
  }
  if (hasError()) return 0;
  // The digest is taken over the plain bytes. The method answers count or 0, so after a failure
  // the caller cannot tell how much reached the delegate.
  if (d->mAddDigest && EVP_DigestUpdate(d->mContexts.mMd5, source, count) != 1) {
    crypto::Critical() << "Md5 update error";
    d->mError = true;
    return 0;
  }
  return encipher(source, count) && !hasError() ? count : 0;
}

bool qzIoDeviceAesCipherer::endDelegation() {
  if (!d->mActive) {
    d->mError = true;
    return false;
  }
  if (d->mAddDigest && !hasError()) {
    unsigned char digest[16];
    // The digest goes through encipher directly, since writeBytes would feed it to the context
    // just finished.
    if (d->mContexts.finishDigest(digest))
      encipher(reinterpret_cast<const char*>(digest), sizeof digest);
    else
      d->mError = true;
  }
  if (!hasError()) {
    int produced = 0;
    char* buffer = d->mOutput.editData();
    // Gives out the last block, filled up with 1 to 16 bytes of padding, so there is output even
    // when the input ended on a block boundary.
    if (EVP_EncryptFinal_ex(d->mContexts.mCipher, reinterpret_cast<unsigned char*>(buffer),
                            &produced) != 1) {
      crypto::Critical() << "Fail to finalize encryption";
      d->mError = true;
    } else {
      d->put(buffer, static_cast<std::uint64_t>(produced));
    }
  }
  // Read before clearDelegation, which drops the delegate whose errors hasError also asks for.
  const bool ok = !hasError();
  clearDelegation();
  return ok;
}

void qzIoDeviceAesCipherer::clearDelegation() {
  // Called without endDelegation, this leaves the stream cut off before its last block. The error
  // flag and the credentials are kept.
  d->mContexts.reset();
  d->mActive = false;
  d->mDelegate = nullptr;
}

std::uint64_t qzIoDeviceAesCipherer::readBytes(char*, std::uint64_t) {
  // The refusal sets the error flag, so a stray read also stops a running session: later writes
  // return 0 and endDelegation fails.
  crypto::Refuse("qzIoDeviceAesCipherer", "readBytes", d->mError);
  return 0;
}

bool qzIoDeviceAesCipherer::seekg(std::int64_t offset, SeekStart start) {
  return crypto::SeekForward(*this, offset, start, "qzIoDeviceAesCipherer", d->mError);
}

bool qzIoDeviceAesCipherer::seekp(std::int64_t, SeekStart) {
  return crypto::Refuse("qzIoDeviceAesCipherer", "seekp", d->mError);
}

std::uint64_t qzIoDeviceAesCipherer::tellg() {
  crypto::Refuse("qzIoDeviceAesCipherer", "tellg", d->mError);
  return 0;
}

std::uint64_t qzIoDeviceAesCipherer::tellp() { return tellg(); }

} // namespace qz
