// The "QzPgDump" file: header, then through a compression device the records
// of qzPostgreDumpReader::RecordKind (layout in pgdatabase/README.md).

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreDumpReader.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include "PgDumpShared.h"

#include <JsonKit/Json2Variant.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzProcess.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qz::pg {

namespace {

using impl::DumpFail;
using impl::kCompressMemory;
using impl::kDumpMagic;
using impl::QuoteName;

// A chunk is closed by the tuple that reaches this size of 8,388,608 bytes, so it can be larger by
// part of a tuple.
constexpr std::uint64_t kChunkBytes = 8ull << 20;
// Ten minutes, allowed for each section separately, as each one is a pg_dump run of its own.
constexpr std::uint32_t kPgDumpTimeoutMs = 10 * 60 * 1000;

// The dump's own numbers are written lowest byte first: 258 gives 02 01 00 00. The COPY data
// inside it is big-endian and is read with BigU32().
void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}
void PutU64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(value >> (8 * i));
}
// The casts to unsigned char matter: where char is signed, a byte such as FF would otherwise widen
// to a negative number and spoil the higher bits.
std::uint32_t BigU32(const char* in) {
  return (std::uint32_t(static_cast<unsigned char>(in[0])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(in[1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(in[2])) << 8) |
         std::uint32_t(static_cast<unsigned char>(in[3]));
}

/// pg_dump's plain SQL carries psql meta-commands (\restrict, \unrestrict)
/// that the server refuses: they go.
std::string DropMetaCommands(const std::string& sql) {
  std::istringstream in(sql);
  std::string line, out;
  while (std::getline(in, line)) {
    // The match is made at the start of the line and includes the space after the command. Other
    // lines are kept, and each ends with a newline even if the last one had none.
    if (line.rfind("\\restrict ", 0) == 0 || line.rfind("\\unrestrict ", 0) == 0) continue;
    out += line;
    out += '\n';
  }
  return out;
}

/// A private folder for pg_dump's password file and output; removed when done.
class TempFolder {
public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzpgdump.XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder for this user only. If it fails,
    // mPath stays empty, which callers must check.
    if (mkdtemp(pattern.data())) mPath = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  const std::string& path() const { return mPath; }

private:
  std::string mPath;
};

// Colons separate the fields of a password file, so a:b\c has to be written as a\:b\\c.
std::string PassFileField(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

/// A value of a libpq connection string: in single quotes, with quotes and
/// backslashes escaped.
std::string ConninfoValue(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

/// One section of the schemas' DDL from the server's own pg_dump.
bool RunPgDump(const qzPostgreConnectionParameters& parameters, int major,
               const std::vector<std::string>& schemas, const char* section, std::string& sql) {
  // pg_dump refuses a server of a newer major version than its own, so the program is picked by
  // the server's version.
  const std::string program = "/usr/lib/postgresql/" + std::to_string(major) + "/bin/pg_dump";
  if (access(program.c_str(), X_OK) != 0)
    return DumpFail("Dump : no pg_dump for server version " + std::to_string(major) + " (" + program +
                ")");
  // Its destructor runs on every return below, so the password file disappears on failures too.
  TempFolder folder;
  if (folder.path().empty()) return DumpFail("Dump : cannot create a temporary folder");
  // The password only ever sits in a file of this user, never in the
  // arguments or the environment, which other users may read.
  const std::string passFile = folder.path() + "/pgpass";
  // O_EXCL refuses a file that already exists. Mode 0600 is also needed by libpq, which ignores a
  // password file that group or others can read.
  const int fd = ::open(passFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return DumpFail("Dump : cannot write the password file");
  // The fields are host, port, database, user and password. The star matches any database.
  const std::string line = PassFileField(parameters.mHost) + ":" +
                           std::to_string(parameters.mPort) + ":*:" +
                           PassFileField(parameters.mUser) + ":" +
                           PassFileField(parameters.mPassword) + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!written) return DumpFail("Dump : cannot write the password file");

  const std::string output = folder.path() + "/section.sql";
  // Owners and privileges are left out, so the SQL does not depend on the roles of this server.
  // The --no-password option makes pg_dump fail instead of waiting for a prompt nobody answers.
  std::vector<std::string> arguments = {
      "--schema-only", std::string("--section=") + section, "--no-owner", "--no-privileges",
      "--no-password", "--host", parameters.mHost, "--port", std::to_string(parameters.mPort),
      "--username", parameters.mUser, "--file", output,
      // pg_dump reads a name holding "=" as a connection string (one named
      // "dbname=other" would dump "other"): always hand it one.
      "--dbname", "dbname=" + ConninfoValue(parameters.mDbName)};
  for (const std::string& schema : schemas) {
    arguments.push_back("--schema");
    arguments.push_back(QuoteName(schema)); // a pattern: unquoted it would fold to lower case
  }
  // "allow" tries a plain connection first and uses SSL if the server insists, while "require"
  // accepts SSL only.
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "PGPASSFILE=" + passFile,
                                          std::string("PGSSLMODE=") +
                                              (parameters.mSslRequired ? "require" : "allow"),
                                          "PGCONNECT_TIMEOUT=" +
                                              std::to_string(parameters.mConnectTimeoutSec)};
  // This list is built from scratch, so a root certificate set for this process has to be handed
  // on explicitly.
  if (const char* root = std::getenv("PGSSLROOTCERT")) environment.push_back(std::string("PGSSLROOTCERT=") + root);
  qzProcess process;
  process.setProcessEnvironmentUtf8(environment);
  if (!process.startProcess(program, arguments, false, qzProcess::Inherit))
    return DumpFail("Dump : cannot start pg_dump");
  if (!process.waitForFinished(kPgDumpTimeoutMs)) {
    // The second wait gives the killed process time to end before the folder it writes to is
    // removed.
    process.killProcess();
    process.waitForFinished(5000);
    return DumpFail("Dump : pg_dump took too long");
  }
  if (process.exitCode() != 0)
    return DumpFail("Dump : pg_dump failed with exit code " + std::to_string(process.exitCode()));
  if (!ReadFile(output, sql)) return DumpFail("Dump : no output from pg_dump");
  sql = DropMetaCommands(sql);
  return true;
}

/// Writes records, each compressed on its own so that a restore can
/// decompress table data on several threads.
class RecordWriter {
public:
  RecordWriter(qzIoDevice* file, qzIoDeviceCompressorInterface* compressor)
      : mFile(file), mCompressor(compressor) {}
  // The record is compressed in memory first, because its head states the stored size. The head
  // takes 20 bytes: kind (4), original length (8) and stored length (8). Both lengths allow a
  // reader to size its buffers and to skip a record without decompressing it.
  bool write(std::uint32_t kind, const char* data, std::uint64_t length) {
    // Emptied but not freed, so the next record can reuse the memory.
    mStored.clear();
    qzIoDeviceByteContainer<std::vector<char>> stored(mStored);
    if (!mCompressor->beginDelegation(&stored) ||
        (length && mCompressor->writeBytes(data, length) != length) || !mCompressor->endDelegation())
      return false;
    std::string head;
    PutU32(head, kind);
    PutU64(head, length);
    PutU64(head, mStored.size());
    return mFile->writeBytes(head.data(), head.size()) == head.size() &&
           (mStored.empty() || mFile->writeBytes(mStored.data(), mStored.size()) == mStored.size());
  }

private:
  qzIoDevice* mFile;
  qzIoDeviceCompressorInterface* mCompressor;
  std::vector<char> mStored;
};

/// Cuts a table's binary COPY stream into chunks of whole tuples.
struct CopyCutter {
  RecordWriter* mWriter = nullptr;
  std::uint32_t mTable = 0;
  std::vector<char> mPending; // bytes not yet cut
  // Offset in mPending of the first byte not yet handled. Moving it is cheaper than erasing the
  // front of the buffer after each tuple.
  std::size_t mAt = 0;
  bool mHeaderDone = false;
  bool mTrailerSeen = false;
  // Starts with the table's index in 4 bytes, followed by whole tuples. start() must have run
  // before the first feed().
  std::vector<char> mChunk;

  // A chunk of 4 bytes holds only the table index, so an empty table writes no record.
  bool flush() {
    if (mChunk.size() <= 4) return true;
    const bool ok = mWriter->write(qzPostgreDumpReader::RK_TableData, mChunk.data(), mChunk.size());
    start();
    return ok;
  }
  void start() {
    mChunk.clear();
    for (int i = 0; i < 4; ++i) mChunk.push_back(static_cast<char>(mTable >> (8 * i)));
  }
  /// False on a stream that is not binary COPY.
  bool feed(const char* data, int size, std::string& error) {
    // The pieces arriving here may end anywhere, even inside a number, so they are joined first.
    // Each break below leaves an unfinished rest in place for the next call.
    mPending.insert(mPending.end(), data, data + size);
    while (true) {
      const std::size_t left = mPending.size() - mAt;
      const char* p = mPending.data() + mAt;
      if (!mHeaderDone) {
        // The fixed header is 19 bytes: an 11-byte signature, 4 bytes of flags and, from byte 15,
        // the 4-byte length of an extension that may follow.
        if (left < 19) break;
        const std::uint32_t extension = BigU32(p + 15);
        if (std::memcmp(p, "PGCOPY\n\377\r\n\0", 11) != 0 || left - 19 < extension) {
          if (std::memcmp(p, "PGCOPY\n\377\r\n\0", 11) != 0) return (error = "not a binary COPY stream"), false;
          break;
        }
        // The stream header is dropped. Chunks hold tuples only, so a reader has to supply a
        // header of its own before passing them to COPY.
        mAt += 19 + extension;
        mHeaderDone = true;
        continue;
      }
      if (mTrailerSeen || left < 2) break;
      // The cast to 16 bits gives the count its sign: FF FF becomes -1, the mark that ends the
      // stream, and not 65535.
      const int fields = static_cast<std::int16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                                   static_cast<unsigned char>(p[1]));
      if (fields == -1) {
        mTrailerSeen = true;
        mAt += 2;
        break;
      }
      // Adds up the tuple's size without touching the values. An int4 field and a null take 2 + (4
      // + 4) + 4 = 14 bytes, as a null has length -1 and no data.
      std::size_t size2 = 2;
      bool complete = true;
      for (int f = 0; f < fields; ++f) {
        if (left < size2 + 4) { complete = false; break; }
        const auto length = static_cast<std::int32_t>(BigU32(p + size2));
        size2 += 4 + (length > 0 ? static_cast<std::size_t>(length) : 0);
        if (left < size2) { complete = false; break; }
      }
      if (!complete) break;
      // Copied only once complete, so a chunk never ends inside a tuple and can be loaded
      // independently of the others.
      mChunk.insert(mChunk.end(), p, p + size2);
      mAt += size2;
      if (mChunk.size() >= kChunkBytes && !flush()) return (error = "cannot write the dump"), false;
    }
    // Done only after more than 1 MiB has been handled, since each erase moves all the remaining
    // bytes.
    if (mAt > (1u << 20)) { // keep the pending buffer small
      mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(mAt));
      mAt = 0;
    }
    return true;
  }

  // The COPY callback is a plain function, so the cutter travels as its context pointer.
  static bool Receive(qzPostgreQueryInterface*, const char* data, int size, std::string* error,
                      void* self) {
    return static_cast<CopyCutter*>(self)->feed(data, size, *error);
  }
};

bool DumpInto(const std::vector<std::string>& requested,
              const qzPostgreConnectionParameters& parameters, std::int32_t compression,
              std::int32_t level, const std::string& path) {
  qzPostgreConnection connection(parameters);
  if (!connection.open()) return DumpFail("Dump : " + connection.getLastError());
  PGconn* pg = impl::PgConnectionAccess::Handle(&connection);
  // The server version is a single number: 160003 divided by 10000 gives 16.
  const int major = PQserverVersion(pg) / 10000;

  std::vector<std::string> schemas = requested;
  qzPostgreSynchronousBinaryQuery query(connection);
  query.setDebugLoggingEnabled(false);
  // An empty request means all schemas except the system's own. The backslash makes the underscore
  // literal; without it, LIKE would also drop a schema such as "pgx1".
  if (schemas.empty()) {
    if (!query.execSynchronous("SELECT nspname::text FROM pg_namespace WHERE nspname NOT LIKE "
                               "'pg\\_%' AND nspname <> 'information_schema' ORDER BY 1"))
      return DumpFail("Dump : " + query.getLastErrorMsg());
    for (int row = 0; row < query.getResult().getRowCount(); ++row)
      schemas.push_back(query.getResult().getValueAsText(row, 0));
  }

  qzVariant::qzVariantMapImpl contents;
  qzVariant::qzVariantListImpl schemaList, tableList, sequenceList;
  for (const std::string& schema : schemas) schemaList.push_back(qzVariant(schema));
  // Lists ordinary tables with their columns in table order. System columns (attnum below 1),
  // dropped columns and generated columns are left out, as COPY cannot load values into generated
  // ones.
  if (!query.setStatement(
          "SELECT n.nspname::text, c.relname::text, array_agg(a.attname::text ORDER BY a.attnum) "
          "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
          "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
          "AND a.attgenerated = '' WHERE c.relkind = 'r' AND n.nspname = ANY($1) "
          "GROUP BY 1, 2 ORDER BY 1, 2",
          {PgType::PG_TEXT_ARRAY}, false) ||
      !query.setParameterValueAsTextArray(1, schemas) || !query.exec())
    return DumpFail("Dump : " + query.getLastErrorMsg());
  struct Table {
    std::string mSchema, mName;
    std::vector<std::string> mColumns;
  };
  // Filled in step with tableList, because table data records name their table by its position in
  // that list. Reordering or filtering just one of them would attach rows to the wrong table.
  std::vector<Table> tables;
  for (int row = 0; row < query.getResult().getRowCount(); ++row) {
    Table table{query.getResult().getValueAsText(row, 0), query.getResult().getValueAsText(row, 1), {}};
    query.getResult().getValueAsTextArray(row, 2, table.mColumns);
    qzVariant::qzVariantMapImpl entry;
    entry["schema"] = qzVariant(table.mSchema);
    entry["name"] = qzVariant(table.mName);
    qzVariant::qzVariantListImpl columns;
    for (const std::string& column : table.mColumns) columns.push_back(qzVariant(column));
    entry["columns"] = qzVariant(std::move(columns));
    tableList.push_back(qzVariant(std::move(entry)));
    tables.push_back(std::move(table));
  }
  // A sequence that has not been used yet has a null last_value and needs no entry.
  if (!query.setStatement("SELECT schemaname::text, sequencename::text, last_value FROM "
                          "pg_sequences WHERE schemaname = ANY($1) AND last_value IS NOT NULL",
                          {PgType::PG_TEXT_ARRAY}, false) ||
      !query.setParameterValueAsTextArray(1, schemas) || !query.exec())
    return DumpFail("Dump : " + query.getLastErrorMsg());
  for (int row = 0; row < query.getResult().getRowCount(); ++row) {
    qzVariant::qzVariantMapImpl entry;
    entry["schema"] = qzVariant(query.getResult().getValueAsText(row, 0));
    entry["name"] = qzVariant(query.getResult().getValueAsText(row, 1));
    // Stored as text, so a large 64-bit value does not depend on how JSON numbers are read.
    entry["value"] = qzVariant(std::to_string(query.getResult().getValueAsInt64(row, 2)));
    sequenceList.push_back(qzVariant(std::move(entry)));
  }
  contents["schemas"] = qzVariant(std::move(schemaList));
  contents["tables"] = qzVariant(std::move(tableList));
  contents["sequences"] = qzVariant(std::move(sequenceList));
  std::string contentsText;
  if (!json::Json2Variant::Convert(contents, contentsText, false)) return DumpFail("Dump : cannot write the contents");

  // The DDL comes in two parts, so that rows can be loaded between them: tables first, then
  // indexes, foreign keys and triggers, which would slow down or hinder the loading.
  std::string preData, postData;
  if (!RunPgDump(parameters, major, schemas, "pre-data", preData) ||
      !RunPgDump(parameters, major, schemas, "post-data", postData))
    return false;

  auto compressor = qzIoDeviceCompressFactory::CreateCompressor(compression, level, kCompressMemory);
  if (!compressor) return DumpFail("Dump : unknown compression type " + std::to_string(compression));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return DumpFail("Dump : cannot create " + path);
  qzIoDeviceStdStreamProxy file(nullptr, &out);
  std::string header;
  // The header stays uncompressed, since it tells the reader which compression the records use. It
  // takes 20 bytes: the length of the magic (4), the magic (8), the version (4) and the
  // compression type (4).
  PutU32(header, 8);
  header.append(kDumpMagic, 8);
  PutU32(header, qzPostgreDumpReader::kVersion);
  PutU32(header, static_cast<std::uint32_t>(compression));
  if (file.writeBytes(header.data(), header.size()) != header.size())
    return DumpFail("Dump : cannot write " + path);
  RecordWriter writer(&file, compressor.get());
  // The contents go first, because the later table data records refer to its table list.
  bool ok = writer.write(qzPostgreDumpReader::RK_Contents, contentsText.data(), contentsText.size()) &&
            writer.write(qzPostgreDumpReader::RK_PreData, preData.data(), preData.size());
  qzPostgreSynchronousGenericQuery copy(connection);
  copy.setDebugLoggingEnabled(false);
  for (std::size_t index = 0; ok && index < tables.size(); ++index) {
    const Table& table = tables[index];
    // Columns are named explicitly, so the order of the fields in the data is the one stored in
    // the contents.
    std::string sql = "COPY " + QuoteName(table.mSchema) + "." + QuoteName(table.mName) + " (";
    for (std::size_t c = 0; c < table.mColumns.size(); ++c)
      sql += (c ? ", " : "") + QuoteName(table.mColumns[c]);
    sql += ") TO STDOUT (FORMAT binary)";
    CopyCutter cutter;
    cutter.mWriter = &writer;
    cutter.mTable = static_cast<std::uint32_t>(index);
    cutter.start();
    // The cutter writes full chunks while the data arrives; the flush afterwards writes the last,
    // partly filled one.
    if (!copy.execSynchronous(sql, nullptr, &CopyCutter::Receive, &cutter) || !cutter.flush()) {
      impl::Log(WARNING) << "Dump : table " << table.mSchema << "." << table.mName << " : "
                         << copy.getLastErrorMsg();
      ok = false;
    }
  }
  // The end record carries no data. It marks the dump as complete, so a reader can tell it from
  // one that was cut short.
  ok = ok && writer.write(qzPostgreDumpReader::RK_PostData, postData.data(), postData.size()) &&
       writer.write(qzPostgreDumpReader::RK_End, nullptr, 0);
  // Closing writes out what is still buffered, so a full disk may show up only here. The stream is
  // therefore tested after the close.
  out.close();
  if (!ok || out.fail()) return DumpFail("Dump : cannot write " + path);
  return true;
}

} // namespace

bool qzPostgreDump::dumpDb(const std::vector<std::string>& schemas,
                           const qzPostgreConnectionParameters& parameters,
                           std::int32_t compression, std::int32_t level, const std::string& path,
                           std::int32_t option, std::uint32_t flags) {
  if (option != 0 || flags != 0) return DumpFail("Dump : unsupported options");
  const bool ok = DumpInto(schemas, parameters, compression, level, path);
  // Only a file goes: a device or a pipe named as the target stays.
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link does not count as a regular file and is
  // kept as well.
  if (!ok && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return ok;
}

} // namespace qz::pg
