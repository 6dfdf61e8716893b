#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {
class qzIoDevice;
} // namespace qz

namespace qz::pg {

/// Writes a "QzPgDump" file of schemas of a database (layout in
/// pgdatabase/README.md): the schemas' definitions from the server's own
/// pg_dump (of its major version), every table's rows in binary COPY form,
/// and the sequences' positions, through a compression device.
class QZPGDATABASE_EXPORT qzPostgreDump {
public:
  /// `schemas` empty: every schema but the server's own. `compression` is a
  /// byte-filter type (257 raw, 258 zip, 259 LZMA). The two options take
  /// only 0. False (with a WARNING line) on any failure; the file is then removed.
  static bool dumpDb(const std::vector<std::string>& schemas,
                     const qzPostgreConnectionParameters& parameters, std::int32_t compression,
                     std::int32_t level, const std::string& path, std::int32_t option = 0,
                     std::uint32_t flags = 0);
};

/// Restores a "QzPgDump" file into an existing, empty database. The file's
/// SQL runs under a temporary role without superuser rights (objects handed
/// to the connecting user at the end, the role dropped); table rows load over
/// max(1, min(threadCount, ideal thread count)) connections.
class QZPGDATABASE_EXPORT qzPostgreRestore {
public:
  /// `names` restricts nothing yet and must be empty; `option` must be
  /// false. `cancel` (may be null) is read between chunks: true stops the
  /// restore with false.
  static bool restore(const qzPostgreConnectionParameters& parameters, const std::string& path,
                      const std::vector<std::string>& names, std::int32_t threadCount,
                      bool option, const bool* cancel);
};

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
