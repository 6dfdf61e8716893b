#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreQueryInterface.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class qzIoDevice;
}

namespace qz::pg {

/// Markers written by qzPostgreCopyStreamWriter's operator<<.
struct pgStreamFileHeader {};
struct pgStreamFileFooter {};
struct pgStreamTupleBegin {};
struct pgStreamTupleEnd {};
struct pgStreamNull {};

/// Writes PostgreSQL's binary COPY format to a device: the header, tuples of
/// exactly the column count of fields, the trailer. Each field is one
/// `<<`; a field outside a tuple, a tuple with another field count, a field
/// longer than 2^31 - 1 bytes or a failed write makes the writer invalid
/// for good (until setParameters), and nothing more is written.
class QZPGDATABASE_EXPORT qzPostgreCopyStreamWriter {
public:
  qzPostgreCopyStreamWriter() = default;

  /// False without a device or with fewer than one column.
  bool setParameters(qz::qzIoDevice* device, short columns);
  bool isValid() const { return mValid; }

  qzPostgreCopyStreamWriter& operator<<(pgStreamFileHeader);
  qzPostgreCopyStreamWriter& operator<<(pgStreamFileFooter);
  qzPostgreCopyStreamWriter& operator<<(pgStreamTupleBegin);
  qzPostgreCopyStreamWriter& operator<<(pgStreamTupleEnd);
  qzPostgreCopyStreamWriter& operator<<(pgStreamNull);
  qzPostgreCopyStreamWriter& operator<<(long long value);          // int8
  qzPostgreCopyStreamWriter& operator<<(unsigned long long value); // int8 bits
  // std::int64_t and std::uint64_t are long on this platform: int8 as well.
  qzPostgreCopyStreamWriter& operator<<(long value) { return *this << static_cast<long long>(value); }
  qzPostgreCopyStreamWriter& operator<<(unsigned long value) {
    return *this << static_cast<unsigned long long>(value);
  }
  qzPostgreCopyStreamWriter& operator<<(int value);                // int4
  qzPostgreCopyStreamWriter& operator<<(short value);              // int2
  qzPostgreCopyStreamWriter& operator<<(unsigned short value);     // int2 bits
  qzPostgreCopyStreamWriter& operator<<(double value);             // float8
  qzPostgreCopyStreamWriter& operator<<(bool value);
  qzPostgreCopyStreamWriter& operator<<(const std::string& value);       // text
  qzPostgreCopyStreamWriter& operator<<(const std::vector<char>& value); // bytea
  /// One field of `length` bytes as they are.
  bool writeRawData(const char* data, std::uint64_t length);

private:
  bool field(const char* data, std::uint64_t length);
  bool put(const char* data, std::uint64_t length);
  template <class T> qzPostgreCopyStreamWriter& number(T value);

  qz::qzIoDevice* mDevice = nullptr;
  short mColumns = 0;
  short mFields = -1; // fields of the open tuple; -1 outside a tuple
  bool mValid = false;
};

} // namespace qz::pg
