#pragma once

#include <qzOpenSSL/qzOpenSSLExport.h>
#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

/// The enciphered stream format, read by files made elsewhere and kept
/// exactly: a plain 32-bit little-endian header word (format version 1 in
/// bits 0 to 30, bit 31 when an MD5 digest is appended), the 8-byte check
/// constant in plain, then AES-CBC with PKCS#7 padding of the check constant,
/// the data and, with bit 31, the MD5 of the check constant and the data.
/// The key (16, 24 or 32 bytes) selects AES-128, -192 or -256; the vector has
/// 16 bytes.
///
/// The format is not authenticated, and its plain and enciphered check
/// constants let anyone holding a stream test keys offline: keys derived
/// from pass phrases need a slow salted derivation.
struct QZOPENSSL_EXPORT qzAesStreamFormat {
  static constexpr std::uint32_t sVersionNumber = 1;
  static constexpr std::uint32_t sHasMd5BitMask = 0x80000000u;
  static constexpr std::uint64_t sMagicStringSize = 8;
  static const char sMagicString[sMagicStringSize];
  static constexpr std::uint64_t sHeaderSize = 4 + sMagicStringSize;
};

/// Enciphers what is written into it to its delegate in the format above
/// (type code 513). Credentials and the digest flag change only between
/// delegations; the device keeps copies of the key and vector, wiped when
/// replaced, cleared or destroyed. Failures log a CRITICAL line and set the
/// error flag (writes then return 0, endDelegation false). The delegate is
/// not owned. One thread at a time.
class QZOPENSSL_EXPORT qzIoDeviceAesCipherer : public qzIoDeviceDelegable {
public:
  static constexpr DelegableType kType = 513;

  /// One output buffer of `bufferSize` bytes, within 1 KiB and 64 MiB.
  explicit qzIoDeviceAesCipherer(std::uint64_t bufferSize = 5120);
  ~qzIoDeviceAesCipherer() override;
  qzIoDeviceAesCipherer(const qzIoDeviceAesCipherer&) = delete;
  qzIoDeviceAesCipherer& operator=(const qzIoDeviceAesCipherer&) = delete;

  /// Copies the key and the vector (their sizes are checked by
  /// beginDelegation); refused while a delegation is active.
  bool setCredentials(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& iv);
  /// Wipes the copies; refused while a delegation is active.
  bool clearCredentials();
  /// Appends the MD5 digest; refused while a delegation is active.
  bool addMd5(bool add);

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override { return true; }
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;

  /// Writes the header and starts the ciphertext.
  bool beginDelegation(qzIoDevice* delegate) override;
  /// Appends the digest and the last padded block.
  bool endDelegation() override;
  void clearDelegation() override;

private:
  bool encipher(const char* source, std::uint64_t count);

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace qz
