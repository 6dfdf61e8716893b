#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzIoDevice;

/// Reads and writes scalars, strings and byte vectors in a fixed binary form
/// over any qzIoDevice, in the byte order chosen at construction (every
/// caller in the system uses little-endian).
///
/// Wire form: 1 byte for chars and booleans (true written as 0xFF, any
/// non-zero byte reads as true), 2/4/8 bytes for integers and IEEE floats,
/// strings and byte vectors as an unsigned 32-bit length and the bytes.
///
/// Failures never throw or log: one sticky ok flag is cleared by a short read
/// or write, a null device or an over-long text, and every later operation
/// does nothing. Test isOk after a group of operations. Lengths read from the
/// device are trusted only as far as bytes arrive: storage grows with the data
/// received, so a forged length never makes the stream allocate more than
/// about twice what the device actually held.
///
/// A copyable value; copies share the device, which is never owned. One
/// thread at a time.
class QZSYSTEM_EXPORT qzDataStream {
public:
  enum Endianness : std::int32_t {
    LittleEndian = 0,
    BigEndian = 1,
  };

  qzDataStream(qzIoDevice* device, Endianness endianness);
  ~qzDataStream();

  qzDataStream& operator<<(char value);
  qzDataStream& operator<<(signed char value);
  qzDataStream& operator<<(unsigned char value);
  qzDataStream& operator<<(bool value);
  qzDataStream& operator<<(std::int16_t value);
  qzDataStream& operator<<(std::uint16_t value);
  qzDataStream& operator<<(std::int32_t value);
  qzDataStream& operator<<(std::uint32_t value);
  qzDataStream& operator<<(std::int64_t value);
  qzDataStream& operator<<(std::uint64_t value);
  qzDataStream& operator<<(long long value);
  qzDataStream& operator<<(unsigned long long value);
  qzDataStream& operator<<(float value);
  qzDataStream& operator<<(double value);
  qzDataStream& operator<<(const std::string& value);
  qzDataStream& operator<<(const std::vector<char>& value);
  // A string literal would otherwise silently become a bool.
  qzDataStream& operator<<(const char* value) = delete;

  qzDataStream& operator>>(char& value);
  qzDataStream& operator>>(signed char& value);
  qzDataStream& operator>>(unsigned char& value);
  qzDataStream& operator>>(bool& value);
  qzDataStream& operator>>(std::int16_t& value);
  qzDataStream& operator>>(std::uint16_t& value);
  qzDataStream& operator>>(std::int32_t& value);
  qzDataStream& operator>>(std::uint32_t& value);
  qzDataStream& operator>>(std::int64_t& value);
  qzDataStream& operator>>(std::uint64_t& value);
  qzDataStream& operator>>(long long& value);
  qzDataStream& operator>>(unsigned long long& value);
  qzDataStream& operator>>(float& value);
  qzDataStream& operator>>(double& value);
  /// Emptied first; takes the bytes only when the whole text arrived.
  qzDataStream& operator>>(std::string& value);
  /// Emptied first, and emptied again when fewer bytes than the length arrive.
  qzDataStream& operator>>(std::vector<char>& value);

  /// Writes the bytes as they are; false (and the flag cleared) unless all
  /// were taken.
  bool writeRawData(const char* source, std::uint64_t count);
  /// Reads up to count bytes, even when the flag is already cleared; a short
  /// read clears it. Returns the bytes obtained.
  std::uint64_t readRawBytes(char* destination, std::uint64_t count);

  bool isOk() const { return mOk; }
  void setError() { mOk = false; }

  Endianness getEndianness() const { return mEndianness; }
  /// Takes effect for the next value.
  void setEndianness(Endianness endianness);

private:
  template <typename T> qzDataStream& writeScalar(T value);
  template <typename T> qzDataStream& readScalar(T& value);
  void writeLengthPrefixed(const char* bytes, std::uint64_t length);
  void readLengthPrefixed(std::vector<char>& bytes);
  bool writeAll(const char* source, std::uint64_t count);
  bool readAll(char* destination, std::uint64_t count);

  qzIoDevice* mDevice;
  Endianness mEndianness;
  bool mSwapBytes;
  bool mOk = true;
};

} // namespace qz
