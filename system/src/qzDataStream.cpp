/*
 * Writes and reads scalars, strings and byte vectors in binary form on a device, in a chosen byte
 * order. Scalars pass through writeScalar and readScalar, which swap bytes where needed, while
 * strings and vectors travel as a 32-bit length followed by their bytes. These paths share mOk:
 * the first short transfer or missing device clears it, and later typed operations then leave the
 * device alone. A caller can therefore chain many operations and test the state once at the end.
 */
#include <qzSystem/qzDataStream.h>

#include <qzSystem/qzIoDevice.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace qz {

namespace {

// setEndianness swaps for BigEndian alone, which is right only where the processor itself is
// little-endian.
static_assert(std::endian::native == std::endian::little,
              "the wire form is defined against a little-endian processor");

// Below this, a length prefix is honoured at once; above it, storage grows
// only as the bytes actually arrive.
constexpr std::uint64_t kTrustedLength = 64 * 1024;

// Works on a byte copy, so float and double are reversed just like integers, without any numeric
// conversion.
template <typename T> T reversedBytes(T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  std::reverse(bytes, bytes + sizeof(T));
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

} // namespace

qzDataStream::qzDataStream(qzIoDevice* device, Endianness endianness) : mDevice(device) {
  setEndianness(endianness);
}

// Only forgets the device; it is neither closed nor deleted here.
qzDataStream::~qzDataStream() { mDevice = nullptr; }

// Takes effect from the next value on, length prefixes included. Writer and reader must switch at
// the same point of the data.
void qzDataStream::setEndianness(Endianness endianness) {
  mEndianness = endianness;
  mSwapBytes = endianness == BigEndian;
}

// All or nothing only in its result: a short write fails the stream, but the bytes already
// accepted stay in the device.
bool qzDataStream::writeAll(const char* source, std::uint64_t count) {
  if (!mOk) return false;
  if (!mDevice || mDevice->writeBytes(source, count) != count) mOk = false;
  return mOk;
}

bool qzDataStream::readAll(char* destination, std::uint64_t count) {
  if (!mOk) return false;
  if (!mDevice || mDevice->readBytes(destination, count) != count) mOk = false;
  return mOk;
}

template <typename T> qzDataStream& qzDataStream::writeScalar(T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  // Single bytes have no order to swap. With BigEndian, the 16-bit value 0x1234 lies in memory as
  // 34 12 and is sent as 12 34.
  if (sizeof(T) > 1 && mSwapBytes) value = reversedBytes(value);
  writeAll(reinterpret_cast<const char*>(&value), sizeof(T));
  return *this;
}

template <typename T> qzDataStream& qzDataStream::readScalar(T& value) {
  // Read into a local first, so a failed read leaves the caller's value as it was.
  T read;
  if (readAll(reinterpret_cast<char*>(&read), sizeof(T))) {
    value = sizeof(T) > 1 && mSwapBytes ? reversedBytes(read) : read;
  }
  return *this;
}

qzDataStream& qzDataStream::operator<<(char value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(signed char value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(unsigned char value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(bool value) {
  return writeScalar<unsigned char>(value ? 0xFF : 0x00);
}
qzDataStream& qzDataStream::operator<<(std::int16_t value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(std::uint16_t value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(std::int32_t value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(std::uint32_t value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(std::int64_t value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(std::uint64_t value) { return writeScalar(value); }
// Where std::int64_t is long, long long is still a distinct type and needs its own overload;
// otherwise the call would be ambiguous.
qzDataStream& qzDataStream::operator<<(long long value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(unsigned long long value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(float value) { return writeScalar(value); }
qzDataStream& qzDataStream::operator<<(double value) { return writeScalar(value); }

qzDataStream& qzDataStream::operator<<(const std::string& value) {
  writeLengthPrefixed(value.data(), value.size());
  return *this;
}

qzDataStream& qzDataStream::operator<<(const std::vector<char>& value) {
  writeLengthPrefixed(value.data(), value.size());
  return *this;
}

void qzDataStream::writeLengthPrefixed(const char* bytes, std::uint64_t length) {
  if (!mOk) return;
  // The prefix has 32 bits. A longer block fails before anything is written, as a truncated length
  // would make the reader take the remaining bytes for the next values.
  if (length > UINT32_MAX) {
    mOk = false;
    return;
  }
  // The prefix follows the chosen byte order, the bytes after it do not. In little-endian form
  // "abc" becomes 03 00 00 00 61 62 63, and an empty string is just four zero bytes.
  writeScalar(static_cast<std::uint32_t>(length));
  if (length > 0) writeAll(bytes, length);
}

qzDataStream& qzDataStream::operator>>(char& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(signed char& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(unsigned char& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(bool& value) {
  unsigned char byte = 0;
  readScalar(byte);
  // Any nonzero byte counts as true, not just the 0xFF that is written. Unlike the other scalars,
  // a failed read sets the value, to false.
  value = mOk && byte != 0;
  return *this;
}
qzDataStream& qzDataStream::operator>>(std::int16_t& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(std::uint16_t& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(std::int32_t& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(std::uint32_t& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(std::int64_t& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(std::uint64_t& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(long long& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(unsigned long long& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(float& value) { return readScalar(value); }
qzDataStream& qzDataStream::operator>>(double& value) { return readScalar(value); }

qzDataStream& qzDataStream::operator>>(std::string& value) {
  value.clear();
  std::vector<char> bytes;
  readLengthPrefixed(bytes);
  if (mOk) value.assign(bytes.begin(), bytes.end());
  return *this;
}

qzDataStream& qzDataStream::operator>>(std::vector<char>& value) {
  // Needed because readLengthPrefixed returns early on a zero length or a failed stream without
  // touching the vector.
  value.clear();
  readLengthPrefixed(value);
  return *this;
}

void qzDataStream::readLengthPrefixed(std::vector<char>& bytes) {
  std::uint32_t length = 0;
  readScalar(length);
  if (!mOk || length == 0) return;
  // The length comes from outside: grow in steps that at most double what
  // has already arrived, so a forged prefix cannot make us allocate 4 GiB.
  std::uint64_t filled = 0;
  // A length of 300000 is read in steps of 65536, 65536, 131072 and 37856: each step is the larger
  // of kTrustedLength and what has arrived, cut to what is left.
  while (filled < length) {
    const std::uint64_t step =
        std::min<std::uint64_t>(length - filled, std::max(kTrustedLength, filled));
    bytes.resize(filled + step);
    // The address is taken anew in each round, since resize may have moved the storage.
    if (!mDevice || mDevice->readBytes(bytes.data() + filled, step) != step) {
      mOk = false;
      // A block that ends early is dropped whole, so the caller gets an empty result rather than a
      // partial one.
      bytes.clear();
      bytes.shrink_to_fit();
      return;
    }
    filled += step;
  }
}

bool qzDataStream::writeRawData(const char* source, std::uint64_t count) {
  if (!mDevice) {
    mOk = false;
    return false;
  }
  return writeAll(source, count);
}

// Returns the number of bytes obtained, so a caller can still use a short last block, although the
// stream then counts as failed. No length prefix or byte swapping is involved.
std::uint64_t qzDataStream::readRawBytes(char* destination, std::uint64_t count) {
  if (count == 0 || !destination) return 0;
  if (!mDevice) {
    mOk = false;
    return 0;
  }
  const std::uint64_t got = mDevice->readBytes(destination, count);
  if (got < count) mOk = false;
  return got;
}

} // namespace qz
