#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class qzIoDevice;
} // namespace qz

namespace qz::pg {

/// Reads the records of a "QzPgDump" stream, refusing what it does not know
/// and every length that passes its cap or what is left.
class QZPGDATABASE_EXPORT qzPostgreDumpReader {
public:
  enum RecordKind : std::uint32_t {
    RK_Contents = 1,  ///< JSON: schemas, tables and their columns, sequences
    RK_PreData = 2,   ///< SQL run before the rows
    RK_TableData = 3, ///< u32 table index, then binary COPY tuples (no header, no trailer)
    RK_PostData = 4,  ///< SQL run after the rows (indexes, constraints, triggers)
    RK_End = 5,       ///< nothing follows
  };
  static constexpr std::uint32_t kVersion = 2;
  static constexpr std::uint64_t kMaxRecordBytes = 256ull << 20;

  /// `file` is the dump's raw bytes and must outlive the reader.
  explicit qzPostgreDumpReader(qzIoDevice* file);
  ~qzPostgreDumpReader();

  /// Reads the header; false with getError.
  bool open();
  /// The next record, decompressed; false at the end (after RK_End,
  /// getError empty) or on an error.
  bool next(std::uint32_t& kind, std::vector<char>& payload);
  /// The next record as stored (compressed) with its plain length, for
  /// decompression elsewhere (Decompress); false as next.
  bool nextStored(std::uint32_t& kind, std::vector<char>& stored, std::uint64_t& plainLength);
  /// One record's bytes; false (with `error`) unless they decompress to
  /// exactly `plainLength` bytes. Any thread.
  static bool Decompress(std::int32_t compression, const std::vector<char>& stored,
                         std::uint64_t plainLength, std::vector<char>& payload, std::string& error);
  std::int32_t getCompression() const { return mCompression; }
  const std::string& getError() const { return mError; }
  bool isAtEnd() const { return mEnded; }

private:
  bool fail(const std::string& message);
  bool readExact(char* data, std::uint64_t count);

  qzIoDevice* mFile;
  std::int32_t mCompression = 0;
  std::string mError;
  bool mOpen = false;
  bool mEnded = false;
  bool mFailed = false;
};

} // namespace qz::pg
