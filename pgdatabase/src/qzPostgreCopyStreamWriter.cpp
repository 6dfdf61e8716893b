/*
 * Writes PostgreSQL's binary COPY format to a device through stream operators. The caller sends
 * the file header, then for each row a tuple begin, one value or null per column and a tuple end,
 * and finally the footer. mFields follows this order: -1 outside a tuple, otherwise the number of
 * fields written so far. The first error clears mValid, after which nothing more is written until
 * setParameters() is called again.
 */
#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>

#include "PgInternal.h"

#include <qzSystem/qzIoDevice.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace qz::pg {

namespace {
constexpr char kSignature[11] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', '\0'};

// Shifts the value rather than copying its memory, so the result does not depend on the host's
// byte order: the 16-bit value 258 gives the bytes 01 02.
template <class T> void BigEndian(T value, char* out) {
  using U = std::make_unsigned_t<T>;
  U bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (std::size_t i = 0; i < sizeof bits; ++i)
    out[i] = static_cast<char>(bits >> (8 * (sizeof bits - 1 - i)));
}
} // namespace

bool qzPostgreCopyStreamWriter::setParameters(qz::qzIoDevice* device, short columns) {
  mDevice = device;
  mColumns = columns;
  mFields = -1;
  mValid = device && columns >= 1;
  return mValid;
}

bool qzPostgreCopyStreamWriter::put(const char* data, std::uint64_t length) {
  if (!mValid) return false;
  if (length && mDevice->writeBytes(data, length) != length) mValid = false;
  return mValid;
}

// Writes a 4-byte length and then the data. A null pointer means SQL NULL, sent as length -1 with
// no data. The int 5 becomes 00 00 00 04 00 00 00 05.
bool qzPostgreCopyStreamWriter::field(const char* data, std::uint64_t length) {
  if (!mValid) return false;
  if (mFields < 0 || mFields >= mColumns ||
      (data && length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))) {
    mValid = false;
    impl::Log(WARNING) << "COPY stream : field outside a tuple, one too many or too long";
    return false;
  }
  ++mFields;
  char prefix[4];
  BigEndian<std::int32_t>(data ? static_cast<std::int32_t>(length) : -1, prefix);
  return put(prefix, 4) && (!data || put(data, length));
}

template <class T> qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::number(T value) {
  char bytes[sizeof(T)];
  BigEndian(value, bytes);
  field(bytes, sizeof bytes);
  return *this;
}

qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(pgStreamFileHeader) {
  char header[19] = {};
  std::memcpy(header, kSignature, sizeof kSignature); // flags and extension length stay 0
  put(header, sizeof header);
  return *this;
}

qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(pgStreamFileFooter) {
  if (mFields >= 0) mValid = false;
  const char footer[2] = {'\377', '\377'};
  put(footer, 2);
  return *this;
}

qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(pgStreamTupleBegin) {
  if (mFields >= 0) mValid = false;
  char count[2];
  BigEndian<std::int16_t>(mColumns, count);
  if (put(count, 2)) mFields = 0;
  return *this;
}

// The count must match exactly: two fields for three columns would make the server misread what
// follows.
qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(pgStreamTupleEnd) {
  if (mFields != mColumns) {
    if (mValid)
      impl::Log(WARNING) << "COPY stream : tuple of " << mFields << " fields for " << mColumns
                         << " columns";
    mValid = false;
  }
  mFields = -1;
  return *this;
}

qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(pgStreamNull) {
  field(nullptr, 0);
  return *this;
}

qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(long long value) {
  return number<std::int64_t>(value);
}
qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(unsigned long long value) {
  return number<std::uint64_t>(value);
}
qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(int value) {
  return number<std::int32_t>(value);
}
qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(short value) {
  return number<std::int16_t>(value);
}
qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(unsigned short value) {
  return number<std::uint16_t>(value);
}
// Sent as the bit pattern of the double, in big-endian order: 1.0 starts with the bytes 3F F0.
qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return number<std::uint64_t>(bits);
}
qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(bool value) {
  const char byte = value ? 1 : 0;
  field(&byte, 1);
  return *this;
}
qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(const std::string& value) {
  field(value.data(), value.size());
  return *this;
}
// An empty vector may have a null data pointer, which field() would take for NULL. The literal
// keeps it an empty value.
qzPostgreCopyStreamWriter& qzPostgreCopyStreamWriter::operator<<(const std::vector<char>& value) {
  field(value.data() ? value.data() : "", value.size());
  return *this;
}
bool qzPostgreCopyStreamWriter::writeRawData(const char* data, std::uint64_t length) {
  return field(data ? data : "", length);
}

} // namespace qz::pg
