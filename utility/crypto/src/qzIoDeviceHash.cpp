/*
 * Computes digests, HMACs, CRCs and Pearson hashes over bytes as they stream to or from a delegate
 * device. beginDelegation picks the algorithm from the hash type and the presence of a key, reads
 * and writes feed the running state, and endDelegation turns that state into the digest. getHash
 * gives the result only after the run has ended, and an error sticks until the next run begins.
 * The one-call helpers go through the same sequence with no delegate.
 */
#include <qzOpenSSL/qzIoDeviceHash.h>

#include "qzChecksums.h"
#include "qzCryptoLog.h"
#include "qzDigestChoice.h"

#include <qzSystem/qzStringUtils.h>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <zlib.h>

namespace qz {

namespace {

// Lowest byte first on any host: 0x12345678 becomes 78 56 34 12.
void putLittleEndian(std::uint32_t value, std::vector<std::uint8_t>& out) {
  out.resize(4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

// endDelegation sizes its output buffer from this table before OpenSSL writes into it, so an entry
// must match the real digest size. Unknown types give 0.
std::uint64_t GetDigestLength(HashType type) {
  switch (type) {
  case HASH_MD5:
    return 16;
  case HASH_SHA1:
    return 20;
  case HASH_SHA256:
    return 32;
  case HASH_SHA384:
    return 48;
  case HASH_SHA512:
    return 64;
  case HASH_CRC32:
  case HASH_CRC32C_REGISTER:
    return 4;
  case HASH_PEARSON8:
    return 1;
  default:
    return 0;
  }
}

// The running computation. At most one of the two contexts is set during a run; with neither,
// mValue carries the state.
struct qzIoDeviceHash::State {
  ~State() { release(); }
  // Can be called repeatedly, since the OpenSSL free functions accept null. The pointers must be
  // nulled because update and endDelegation choose the algorithm by them.
  void release() {
    EVP_MD_CTX_free(mDigest);
    EVP_MAC_CTX_free(mMac);
    mDigest = nullptr;
    mMac = nullptr;
    mValue = 0;
  }
  // Lets the bytes enter the running digest; false when OpenSSL fails.
  bool update(HashType type, const unsigned char* bytes, std::uint64_t count) {
    // The MAC is tested first and the type last: a keyed SHA-256 run has the same type as a plain
    // one and differs only in the context that is set.
    if (mMac) return EVP_MAC_update(mMac, bytes, count) == 1;
    if (mDigest) return EVP_DigestUpdate(mDigest, bytes, count) == 1;
    switch (type) {
    case HASH_CRC32:
      // zlib takes 32-bit lengths.
      for (std::uint64_t done = 0; done < count;) {
        // Each call continues from the previous CRC, so the split does not change the result: 2.5
        // GiB goes in as pieces of 1, 1 and 0.5 GiB.
        const auto piece = static_cast<uInt>(std::min<std::uint64_t>(count - done, 1u << 30));
        mValue = static_cast<std::uint32_t>(crc32(mValue, bytes + done, piece));
        done += piece;
      }
      break;
    case HASH_CRC32C_REGISTER:
      mValue = crypto::UpdateCrc32cRegister(mValue, bytes, count);
      break;
    default:
      mValue = crypto::UpdatePearson(static_cast<std::uint8_t>(mValue), bytes, count);
      break;
    }
    return true;
  }

  EVP_MD_CTX* mDigest = nullptr;
  EVP_MAC_CTX* mMac = nullptr;
  // The running CRC or Pearson state of types 6 to 8.
  std::uint32_t mValue = 0;
};

qzIoDeviceHash::qzIoDeviceHash(HashType type, const char* key, std::uint64_t keyLength)
    : qzIoDeviceDelegable(DELEGABLE_READ_WRITE, kType), mState(std::make_unique<State>()),
      mHashType(type) {
  // The length is explicit, so a key may contain zero bytes. A null or empty key leaves mKey
  // empty, which selects the unkeyed hash.
  if (key && keyLength > 0) mKey.assign(key, keyLength);
}

qzIoDeviceHash::~qzIoDeviceHash() {
  clearDelegation();
  // The key stays in memory between runs, so the device can be used again, and is wiped only here.
  qzStringUtils::SecureClear(mKey);
}

// A delegate's error counts only while it is attached; endDelegation has to ask before it drops
// the pointer.
bool qzIoDeviceHash::hasError() const { return mError || (mDelegate && mDelegate->hasError()); }

bool qzIoDeviceHash::beginDelegation(qzIoDevice* delegate) {
  // A run in progress is left untouched, without raising the error flag.
  if (mActive) return false;
  clearDelegation();
  // The delegate is borrowed, not owned, and may be null when the device only hashes what is
  // written to it.
  mDelegate = delegate;
  mError = false;
  mActive = true;
  mDigest.clear();
  const EVP_MD* md = crypto::DigestOf(mHashType);
  if (!mKey.empty()) {
    // This is a range over enumerator values, so the order of HashType matters here.
    if (mHashType < HASH_SHA1 || mHashType > HASH_SHA512) {
      crypto::Critical() << "Unsupported hash type " << static_cast<int>(mHashType) << " for HMAC";
      mError = true;
      return false;
    }
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    mState->mMac = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    // The context holds its own reference to the algorithm, so this one can be dropped at once;
    // null is accepted too.
    EVP_MAC_free(mac);
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                         const_cast<char*>(EVP_MD_get0_name(md)), 0),
        OSSL_PARAM_construct_end()};
    if (!mState->mMac ||
        EVP_MAC_init(mState->mMac, reinterpret_cast<const unsigned char*>(mKey.data()), mKey.size(),
                     parameters) != 1) {
      crypto::Critical() << "Fail to init HMAC ctx";
      mError = true;
    }
  } else if (md) {
    mState->mDigest = EVP_MD_CTX_new();
    if (!mState->mDigest || EVP_DigestInit_ex(mState->mDigest, md, nullptr) != 1) mError = true;
  } else if (mHashType >= HASH_CRC32 && mHashType <= HASH_PEARSON8) {
    mState->mValue = 0;
  } else {
    mError = true;
  }
  return !mError;
}

std::uint64_t qzIoDeviceHash::writeBytes(const char* source, std::uint64_t count) {
  // An empty write is not an error, even outside a run.
  if (count == 0 || mError) return 0;
  if (!mActive) {
    mError = true;
    return 0;
  }
  if (!mState->update(mHashType, reinterpret_cast<const unsigned char*>(source), count))
    mError = true;
  if (mError) return 0;
  // Without a delegate the bytes count as written once they are hashed.
  return mDelegate ? mDelegate->writeBytes(source, count) : count;
}

std::uint64_t qzIoDeviceHash::readBytes(char* destination, std::uint64_t count) {
  if (!mDelegate || !mActive) {
    mError = true;
    return 0;
  }
  if (mError) return 0;
  // The delegate reads first, because only the bytes it really delivered may enter the digest.
  const std::uint64_t got = mDelegate->readBytes(destination, count);
  if (got == 0) return 0;
  if (!mState->update(mHashType, reinterpret_cast<const unsigned char*>(destination), got))
    mError = true;
  return mError ? 0 : got;
}

bool qzIoDeviceHash::endDelegation() {
  const bool wasActive = mActive;
  // Cleared before anything can fail, so a failed run is over as well and a new one can begin.
  mActive = false;
  if (!wasActive || hasError()) {
    mState->release();
    mDelegate = nullptr;
    return false;
  }
  if (mState->mMac) {
    mDigest.resize(GetDigestLength(mHashType));
    std::size_t length = 0;
    // On input the last argument is the buffer's capacity; the length produced must fill it
    // exactly.
    if (EVP_MAC_final(mState->mMac, mDigest.data(), &length, mDigest.size()) != 1 ||
        length != mDigest.size()) {
      crypto::Critical() << "Fail to finalize HMAC computation";
      mDigest.clear();
      mError = true;
    }
  } else if (mState->mDigest) {
    mDigest.resize(GetDigestLength(mHashType));
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(mState->mDigest, mDigest.data(), &length) != 1) {
      mDigest.clear();
      mError = true;
    }
  } else if (mHashType == HASH_PEARSON8) {
    mDigest.assign(1, static_cast<std::uint8_t>(mState->mValue));
  } else {
    putLittleEndian(mState->mValue, mDigest);
  }
  mState->release();
  mDelegate = nullptr;
  return !mError;
}

void qzIoDeviceHash::clearDelegation() {
  mState->release();
  mActive = false;
  mDelegate = nullptr;
}

bool qzIoDeviceHash::getHash(std::vector<std::uint8_t>& digest) const {
  // Clearing the caller's vector would otherwise wipe the stored digest itself.
  if (&digest == &mDigest) return false;
  digest.clear();
  if (mActive || mError) return false;
  digest = mDigest;
  // Empty means no run has produced a digest, for example because the delegate failed.
  return !digest.empty();
}

bool qzIoDeviceHash::getHash(std::uint8_t* digest, std::uint64_t length) const {
  // The length must match exactly; a digest is never truncated or padded.
  if (mActive || mError || length != mDigest.size() || !digest) return false;
  std::copy(mDigest.begin(), mDigest.end(), digest);
  return true;
}

bool qzIoDeviceHash::atEnd() const {
  // Unsupported calls only log and leave the error flag alone, so a running digest goes on.
  crypto::Critical() << "qzIoDeviceHash atEnd is not supported";
  return false;
}

bool qzIoDeviceHash::seekg(std::int64_t, SeekStart) {
  crypto::Critical() << "qzIoDeviceHash seekg is not supported";
  return false;
}

bool qzIoDeviceHash::seekp(std::int64_t, SeekStart) {
  crypto::Critical() << "qzIoDeviceHash seekp is not supported";
  return false;
}

std::uint64_t qzIoDeviceHash::tellg() {
  crypto::Critical() << "qzIoDeviceHash tellg is not supported";
  return 0;
}

std::uint64_t qzIoDeviceHash::tellp() {
  crypto::Critical() << "qzIoDeviceHash tellp is not supported";
  return 0;
}

namespace {

bool digestOnce(qzIoDeviceHash& device, const char* data, std::uint64_t length,
                std::vector<std::uint8_t>& digest) {
  if (!device.beginDelegation(nullptr)) {
    digest.clear();
    return false;
  }
  // With nothing to write, the result is the digest of empty input.
  if (length > 0 && data) device.writeBytes(data, length);
  device.endDelegation();
  // The results of the write and the end are not needed: after a failure the error flag is set and
  // getHash returns false with an empty digest.
  return device.getHash(digest);
}

} // namespace

bool ComputeHash(const char* data, std::uint64_t length, HashType type,
                 std::vector<std::uint8_t>& digest) {
  qzIoDeviceHash device(type, nullptr, 0);
  return digestOnce(device, data, length, digest);
}

bool ComputeHash(const std::string& data, HashType type, std::vector<std::uint8_t>& digest) {
  return ComputeHash(data.data(), data.size(), type, digest);
}

bool ComputeHmac(HashType type, const char* key, std::uint64_t keyLength, const char* data,
                 std::uint64_t length, std::vector<std::uint8_t>& digest) {
  // An empty key would make the device compute a plain hash instead of an HMAC. The caller's
  // digest is left unchanged here.
  if (!key || keyLength == 0) return false;
  qzIoDeviceHash device(type, key, keyLength);
  return digestOnce(device, data, length, digest);
}

bool DigestEquals(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t length) {
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
  // much of a digest matched.
  return length == 0 || CRYPTO_memcmp(a, b, length) == 0;
}

bool DigestEquals(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Sizes are compared first, so that neither vector is read past its end.
  return a.size() == b.size() && DigestEquals(a.data(), b.data(), a.size());
}

} // namespace qz
