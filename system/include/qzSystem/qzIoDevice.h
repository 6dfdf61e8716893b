#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <string>

namespace qz {

/// The byte-device interface: everything that reads or writes a byte sequence
/// (standard streams, network bodies, compressed, enciphered or counted data)
/// is a device, and devices chain through qzIoDeviceDelegable filters.
///
/// A device never owns the devices or streams it works on. Failures are
/// reported by return values and by a sticky error flag read through hasError
/// and good; nothing throws. A device object is used by one thread at a time.
class QZSYSTEM_EXPORT qzIoDevice {
public:
  enum SeekStart : std::int32_t {
    FROM_BEGIN = 0,
    FROM_CURRENT = 1,
    FROM_END = 2,
  };

  virtual ~qzIoDevice();

  /// Reads up to count bytes into destination; fewer than asked means end of
  /// data or failure.
  virtual std::uint64_t readBytes(char* destination, std::uint64_t count) = 0;
  /// Lends up to count of the next bytes without copying them: `data` is set
  /// to where they lie in the device's own storage, and the read position
  /// moves past them as readBytes would move it. The bytes stay valid and
  /// unchanged until the next call on the device that reads, writes or seeks;
  /// the caller only reads them. Returns how many were lent, and 0 with
  /// `data` null at the end of data, on failure, or when the device keeps
  /// no such storage: then nothing was taken, and readBytes says which case
  /// it is. Devices keep that default unless they hold the bytes in memory.
  /// A device that overrides readBytes over a lending base must override
  /// this too, or its readers bypass it.
  virtual std::uint64_t lendBytes(const char*& data, std::uint64_t count);
  /// Writes count bytes; returns count on success and 0 on failure.
  virtual std::uint64_t writeBytes(const char* source, std::uint64_t count) = 0;
  virtual bool hasError() const = 0;
  virtual bool atEnd() const = 0;
  virtual bool seekg(std::int64_t offset, SeekStart start) = 0;
  virtual bool seekp(std::int64_t offset, SeekStart start) = 0;
  virtual std::uint64_t tellg() = 0;
  virtual std::uint64_t tellp() = 0;

  bool good() const { return !hasError(); }

  /// Reads and discards up to n bytes, 4096 at a time, stopping at the first
  /// short read. Returns the number of bytes actually skipped.
  std::uint64_t skipBytes(std::uint64_t n);

  /// Write the bytes of the text, without length or terminator.
  qzIoDevice& operator<<(const std::string& text);
  qzIoDevice& operator<<(const char* text);
};

} // namespace qz
