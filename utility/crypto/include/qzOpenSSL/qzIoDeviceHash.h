#pragma once

#include <qzOpenSSL/qzOpenSSLExport.h>
#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

/// The digests of the system. HMAC exists for types 2 to 5.
enum HashType : std::int32_t {
  HASH_MD5 = 1,
  HASH_SHA1 = 2,
  HASH_SHA256 = 3,
  HASH_SHA384 = 4,
  HASH_SHA512 = 5,
  /// zlib's CRC-32, little-endian.
  HASH_CRC32 = 6,
  /// The CRC-32C (Castagnoli) register from 0 without inversions,
  /// little-endian; the same value on every processor.
  HASH_CRC32C_REGISTER = 7,
  /// The 8-bit Pearson hash with the table of RFC 3074.
  HASH_PEARSON8 = 8,
};

/// Digest length in bytes of a type; 0 for an unknown one.
QZOPENSSL_EXPORT std::uint64_t GetDigestLength(HashType type);

/// A pass-through device (type code 514) that digests every byte written or
/// read through it; with a key, an HMAC. Without a delegate it only digests
/// what is written. The digest is there from endDelegation until the next
/// beginDelegation. The key is wiped when the device goes.
///
/// Failures log a CRITICAL line and set the error flag; a device in error
/// digests and passes nothing more. One thread at a time.
class QZOPENSSL_EXPORT qzIoDeviceHash : public qzIoDeviceDelegable {
public:
  static constexpr DelegableType kType = 514;

  /// A null key or a length of 0 means a plain digest.
  qzIoDeviceHash(HashType type, const char* key, std::uint64_t keyLength);
  ~qzIoDeviceHash() override;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;
  /// Not supported: log and return false or 0, without an error.
  bool atEnd() const override;
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;

  /// `delegate` may be null. Refused (false, error untouched) while active.
  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  void clearDelegation() override;

  /// Copies the digest; false while active, in error, or when it is empty.
  bool getHash(std::vector<std::uint8_t>& digest) const;
  /// Copies the digest into a buffer of exactly its length.
  bool getHash(std::uint8_t* digest, std::uint64_t length) const;

  HashType getHashType() const { return mHashType; }

private:
  struct State;
  std::unique_ptr<State> mState;
  std::vector<std::uint8_t> mDigest;
  std::string mKey;
  qzIoDevice* mDelegate = nullptr;
  HashType mHashType;
  bool mError = false;
  bool mActive = false;
};

/// The digest of one buffer; the empty input gives the digest of zero bytes.
QZOPENSSL_EXPORT bool ComputeHash(const std::string& data, HashType type,
                                  std::vector<std::uint8_t>& digest);
QZOPENSSL_EXPORT bool ComputeHash(const char* data, std::uint64_t length, HashType type,
                                  std::vector<std::uint8_t>& digest);
/// The HMAC of one buffer; false, with `digest` untouched, for an empty key.
QZOPENSSL_EXPORT bool ComputeHmac(HashType type, const char* key, std::uint64_t keyLength,
                                  const char* data, std::uint64_t length,
                                  std::vector<std::uint8_t>& digest);

/// Compares two digests or MACs in time that does not depend on where they
/// differ; callers checking a MAC they received use it instead of ==.
QZOPENSSL_EXPORT bool DigestEquals(const std::uint8_t* a, const std::uint8_t* b,
                                   std::uint64_t length);
QZOPENSSL_EXPORT bool DigestEquals(const std::vector<std::uint8_t>& a,
                                   const std::vector<std::uint8_t>& b);

} // namespace qz
