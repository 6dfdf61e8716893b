#pragma once

#include <qzCompress/qzIoDeviceDeCompressorInterface.h>

#include <memory>

namespace qz::lzma {

/// LZMA decompressor (type code 259) of the stream LzmaIoDeviceCompressor
/// writes: five property bytes, then LZMA data with the end marker.
///
/// The properties name the dictionary the decoder allocates; a stream that
/// asks for more than the device's dictionary limit (256 MiB by default) is
/// refused before anything is allocated. The decoder's memory comes from a
/// pool of the device; with recycling on, the memory of one stream is kept
/// for the next stream of the same properties. See
/// qzIoDeviceDeCompressorInterface for the protocol and the limit.
class QZCOMPRESS_EXPORT LzmaIoDeviceDeCompressor : public qzIoDeviceDeCompressorInterface {
public:
  static constexpr DelegableType kType = 259;
  static constexpr std::uint64_t kDefaultMaxDictionarySize = 256ull * 1024 * 1024;

  /// Input buffer within 8 KiB and 512 MiB, output buffer within 16 KiB and
  /// 512 MiB.
  LzmaIoDeviceDeCompressor(std::uint64_t inputSize = 1024 * 1024,
                           std::uint64_t outputSize = 4 * 1024 * 1024);
  ~LzmaIoDeviceDeCompressor() override;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  /// Lends the decoded bytes from the output buffer (valid until the next
  /// read, lend or end of the delegation).
  std::uint64_t lendBytes(const char*& data, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;

  /// Reads the five property bytes and sets the decoder up.
  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  void clearDelegation() override;

  /// Refused (false) while a delegation is open; off releases the pool.
  bool setRecycleMemory(bool recycle);
  /// Releases the I/O buffers' storage; false while a delegation is open.
  bool clearLzmaDecompressorMemory();
  /// The largest dictionary a stream may ask for, checked by
  /// beginDelegation. Refused (false) while a delegation is open.
  bool setMaxDictionarySize(std::uint64_t bytes);
  std::uint64_t getMaxDictionarySize() const;

  /// Bytes of decoder memory in the pool, in use or free (for tests and
  /// memory reports).
  std::uint64_t getPooledBytes() const;

private:
  void setErrorFlag() override;

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace qz::lzma
