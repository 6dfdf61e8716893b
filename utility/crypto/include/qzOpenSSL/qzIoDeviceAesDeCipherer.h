#pragma once

#include <qzOpenSSL/qzIoDeviceAesCipherer.h>

namespace qz {

/// Reads a stream in qzAesStreamFormat from its delegate and hands out the
/// data (type code 513). beginDelegation reads the header and the check
/// constant, so a wrong key or vector fails there ("Bad key"); the caller
/// then reads exactly the data (its own format knows the length) and
/// endDelegation checks the padding and the digest. Failures log a CRITICAL
/// line and set the error flag. The delegate is not owned. One thread at a
/// time.
class QZOPENSSL_EXPORT qzIoDeviceAesDeCipherer : public qzIoDeviceDelegable {
public:
  static constexpr DelegableType kType = 513;

  /// Ciphertext is read in pieces of `bufferSize` bytes within 1 KiB and
  /// 64 MiB, into a buffer 32 bytes larger, unless the caller reads at least
  /// 64 KiB at once: then it is deciphered into the caller's memory. A
  /// delegate that lends its bytes (qzIoDevice::lendBytes) is deciphered
  /// from its own storage, without a copy.
  explicit qzIoDeviceAesDeCipherer(std::uint64_t bufferSize = 2 * 1024 * 1024);
  ~qzIoDeviceAesDeCipherer() override;
  qzIoDeviceAesDeCipherer(const qzIoDeviceAesDeCipherer&) = delete;
  qzIoDeviceAesDeCipherer& operator=(const qzIoDeviceAesDeCipherer&) = delete;

  bool setCredentials(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& iv);
  bool clearCredentials();
  /// Whether a wrong key is logged; the delegation fails either way.
  void setOutputErrorWhenBadKey(bool report);

  /// Fewer bytes than asked only at the end of the stream.
  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;

  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  void clearDelegation() override;

private:
  /// readBytes, and for the check of the key `justTheBlocks`: only the
  /// ciphertext that the bytes asked for need is taken from the delegate.
  std::uint64_t take(char* destination, std::uint64_t count, bool justTheBlocks);
  std::uint64_t decipher(char* destination, std::uint64_t count, bool justTheBlocks);
  /// Takes at most `most` bytes of ciphertext, lent by the delegate or read
  /// into `area` (of `room` bytes), and deciphers them into `area`; returns
  /// the plain bytes now at its start.
  std::uint64_t pull(char* area, std::uint64_t room, std::uint64_t most);
  /// Deciphers whole blocks; in place when source is destination.
  bool decipherBlocks(const char* source, char* destination, std::uint64_t size);
  bool finalBlock();

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace qz
