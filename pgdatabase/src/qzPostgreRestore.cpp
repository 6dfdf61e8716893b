// Restore of a "QzPgDump" file: SQL on sessions logged in as a temporary
// role without superuser rights, rows over parallel connections, the role
// gone at the end.

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreCopyCommandHelper.h>
#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreDumpReader.h>
#include <qzPgDatabase/qzPostgreRestore.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzPgDatabase/qzPostgreTemporaryName.h>

#include "PgDumpShared.h"

#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzSystemUtils.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace qz::pg {

namespace {

using impl::DumpFail;
using impl::QuoteName;

bool Cancelled(const bool* cancel) { return qz::qzCancelFlag::IsRaised(cancel); }

/// The names of the restore roles: the prefix and 16 hexadecimal digits.
constexpr const char* kRolePrefix = "qz_restore_";
// Has to match the names that restore() builds, the prefix plus 16 digits from kHex, or
// dropLeftoverRoles() no longer finds them.
constexpr const char* kRolePattern = "qz_restore_[0-9a-f]{16}";

// Runs SQL that returns nothing the caller needs. The error string is written on failure only, so
// a caller may pass the same string through several calls and still test it for being empty.
bool Run(qzPostgreConnection& connection, const std::string& sql, std::string* error = nullptr) {
  qzPostgreSynchronousGenericQuery query(connection);
  query.setDebugLoggingEnabled(false);
  const bool ok = query.execSynchronous(sql);
  if (!ok && error) *error = query.getLastErrorMsg();
  return ok;
}

struct Chunk {
  std::vector<char> mStored; // the table-data record as stored (compressed)
  std::uint64_t mPlainLength = 0;
};

// The position in the table list is the index that each table-data record carries, so entries must
// stay in the order of the dump's contents.
struct Table {
  std::string mCopy;
};

/// Chunks handed from the reading thread to the loading connections.
class ChunkQueue {
public:
  // The capacity counts chunks, not bytes. It bounds how many compressed records wait in memory
  // when reading is faster than loading.
  explicit ChunkQueue(std::size_t capacity) : mCapacity(capacity) {}
  /// Waits (in bounded steps) for room; false once the load failed.
  bool push(Chunk&& chunk) {
    std::unique_lock<std::mutex> lock(mMutex);
    while (mChunks.size() >= mCapacity && !mFailed)
      mChanged.wait_for(lock, std::chrono::milliseconds(100));
    if (mFailed) return false;
    mChunks.push_back(std::move(chunk));
    mChanged.notify_all();
    return true;
  }
  /// False when nothing more comes.
  bool pop(Chunk& chunk) {
    std::unique_lock<std::mutex> lock(mMutex);
    // After close() the chunks still queued are handed out until none is left. After fail() they
    // are abandoned at once, since the restore can no longer succeed.
    while (mChunks.empty() && !mClosed && !mFailed)
      mChanged.wait_for(lock, std::chrono::milliseconds(100));
    if (mFailed || mChunks.empty()) return false;
    chunk = std::move(mChunks.front());
    mChunks.pop_front();
    mChanged.notify_all();
    return true;
  }
  void close() {
    std::lock_guard<std::mutex> lock(mMutex);
    mClosed = true;
    mChanged.notify_all();
  }
  void fail(const std::string& error) {
    std::lock_guard<std::mutex> lock(mMutex);
    // The first error is kept; later ones are often just consequences of it.
    if (!mFailed) mError = error;
    mFailed = true;
    mChanged.notify_all();
  }
  bool failed() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailed;
  }
  std::string error() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mError;
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<Chunk> mChunks;
  std::size_t mCapacity;
  bool mClosed = false;
  bool mFailed = false;
  std::string mError;
};

/// Decompresses (on this thread) and loads table-data records.
void LoadChunks(const qzPostgreConnectionParameters& parameters, std::int32_t compression,
                const std::vector<Table>& tables, ChunkQueue& queue) {
  qzPostgreConnection connection(parameters);
  if (!connection.open()) return queue.fail(connection.getLastError());
  // The 11 bytes given are the signature of PostgreSQL's binary COPY format. The remaining 8 are
  // zero-initialised and serve as the flags field and the length of the header extension, both 0.
  static const char kHeader[19] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', '\0'};
  Chunk chunk;
  std::vector<char> payload;
  std::string error;
  while (queue.pop(chunk)) {
    // Loaders decompress side by side, so the reading thread spends its time on the file alone.
    // Every error exit goes through queue.fail(), which also stops the reader and the other
    // loaders.
    if (!qzPostgreDumpReader::Decompress(compression, chunk.mStored, chunk.mPlainLength, payload,
                                         error))
      return queue.fail(error);
    // The index is little-endian: 02 01 00 00 means table 258. The casts to unsigned char avoid
    // sign extension, and the shifts are done on unsigned values so that a high top byte cannot
    // overflow an int.
    const std::uint32_t index = static_cast<std::uint32_t>(static_cast<unsigned char>(payload[0])) |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(payload[1])) << 8 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(payload[2])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(payload[3])) << 24;
    if (index >= tables.size()) return queue.fail("data of an unknown table");
    // The record's tuples between a header and a trailer make one COPY.
    std::copy(kHeader + 15, kHeader + 19, payload.begin()); // the header's last 4 bytes replace the index
    // With 4 header bytes already in place of the index, inserting 15 more completes the 19-byte
    // header directly before the first tuple. A payload of 104 bytes becomes 119 here and 121 with
    // the trailer.
    payload.insert(payload.begin(), kHeader, kHeader + 15);
    // Two 0xFF bytes are a 16-bit field count of -1, which marks the end of the data in the binary
    // format.
    payload.push_back('\377');
    payload.push_back('\377');
    qzPostgreCopyCommandHelper helper;
    helper.addSrcBuffer(std::move(payload));
    qzPostgreSynchronousGenericQuery copy(connection);
    copy.setDebugLoggingEnabled(false);
    if (!copy.execSynchronous(tables[index].mCopy, &qzPostgreCopyCommandHelper::CopyFromCallback,
                              nullptr, &helper))
      return queue.fail(copy.getLastErrorMsg());
    payload.clear();
  }
}

// Builds one COPY statement for each table and passes the sequence list on unparsed. A table
// lacking a schema, name or columns rejects the whole contents, because skipping it would shift
// the index of each table after it.
bool ReadContents(const std::vector<char>& payload, std::vector<Table>& tables,
                  qzVariant::qzVariantListImpl& sequences) {
  qzVariant::qzVariantMapImpl contents;
  if (!json::Json2Variant::Convert(payload.data(), payload.size(), contents)) return false;
  const qzVariant::qzVariantListImpl list = contents.getValue("tables", qzVariant()).toList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const qzVariant::qzVariantMapImpl entry = list[i].toMap();
    const std::vector<std::string> columns = entry.getValue("columns", qzVariant()).toStringList();
    const std::string schema = entry.getValue("schema", qzVariant()).toString();
    const std::string name = entry.getValue("name", qzVariant()).toString();
    if (schema.empty() || name.empty() || columns.empty()) return false;
    std::string sql = "COPY " + QuoteName(schema) + "." + QuoteName(name) + " (";
    // The columns are named explicitly, so the tuples' field order follows the dump and not the
    // column order of the table. Columns a and b of s.t give COPY s.t (a, b) FROM STDIN, with each
    // name quoted.
    for (std::size_t c = 0; c < columns.size(); ++c) sql += (c ? ", " : "") + QuoteName(columns[c]);
    tables.push_back({sql + ") FROM STDIN (FORMAT binary)"});
  }
  sequences = contents.getValue("sequences", qzVariant()).toList();
  return true;
}

/// pg_dump's plain post-data: a preamble of session settings, then entries
/// each under a "-- Name: …; Type: …;" header. Indexes and constraints
/// other than foreign keys build in parallel (each takes one table); the
/// rest (foreign keys, triggers, rules, attachments) follows in order.
bool RunPostData(const qzPostgreConnectionParameters& parameters, const std::string& sql,
                 int connections, std::string& error) {
  static const std::string kHead = "\n--\n-- Name: ";
  std::size_t at = sql.find(kHead);
  // Without any entry header, find() gives npos and the whole text becomes the preamble. Both work
  // lists then stay empty and the function returns true without running it.
  const std::string preamble = sql.substr(0, at);
  std::vector<std::string> parallel;
  std::string serial;
  while (at != std::string::npos) {
    const std::size_t next = sql.find(kHead, at + kHead.size());
    std::string entry = sql.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const std::size_t type = entry.find("; Type: ");
    // The 8 is the length of "; Type: ". From "-- Name: i; Type: INDEX; Schema: s" this cuts out
    // INDEX. An entry without a type gets an empty kind and goes to the serial part.
    const std::size_t typeEnd = type == std::string::npos ? type : entry.find(';', type + 8);
    const std::string kind =
        typeEnd == std::string::npos ? std::string() : entry.substr(type + 8, typeEnd - type - 8);
    // The comparison is with the whole type, so "FK CONSTRAINT" does not match and stays serial.
    // Foreign keys need the unique or primary key they refer to, which may be among the parallel
    // entries.
    if (kind == "INDEX" || kind == "CONSTRAINT") parallel.push_back(std::move(entry));
    else serial += entry;
    at = next;
  }
  std::mutex mutex;
  // Shared by the builders: each increment yields a different index, so no entry is built twice
  // and a free builder takes the next one.
  std::atomic<std::size_t> taken{0};
  const auto build = [&] {
    qzPostgreConnection connection(parameters);
    std::string failure;
    // Run() has already put its message into failure when the preamble fails, which is why that
    // branch is empty.
    if (!connection.open()) failure = connection.getLastError();
    else if (!preamble.empty() && !Run(connection, preamble, &failure)) {
    } else {
      // A failure ends this builder's loop only; the others go on taking entries until none is
      // left or they fail too.
      for (std::size_t i = taken++; i < parallel.size(); i = taken++)
        if (!Run(connection, parallel[i], &failure)) break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Several builders may fail, and the first to get the mutex sets the result. The caller must
    // pass error in empty, as any earlier text would count as a failure here and after the joins.
    if (!failure.empty() && error.empty()) error = failure;
  };
  std::vector<std::thread> builders;
  // The calling thread is one of the builders, hence the loop from 1. With 3 entries and 8
  // connections, 2 threads are started; without entries, no builder runs.
  const int count = static_cast<int>(std::min<std::size_t>(parallel.size(), static_cast<std::size_t>(connections)));
  for (int i = 1; i < count; ++i) builders.emplace_back(build);
  if (count > 0) build();
  for (std::thread& builder : builders) builder.join();
  // The serial part waits until all builders have been joined, because its entries may depend on
  // indexes and constraints built there.
  if (!error.empty()) return false;
  if (serial.empty()) return true;
  qzPostgreConnection connection(parameters);
  if (!connection.open()) {
    error = connection.getLastError();
    return false;
  }
  // The preamble's settings belong to a session, so this new connection needs them again before
  // the serial entries.
  return Run(connection, preamble + serial, &error);
}

/// The records after the header, run and loaded on sessions of the restore
/// role (`parameters` log in as it).
bool RestoreRecords(qzPostgreDumpReader& reader, const qzPostgreConnectionParameters& parameters,
                    int connections, const bool* cancel) {
  // This session runs the definitions first and the sequence positions last; the rows and the
  // post-data use connections of their own.
  qzPostgreConnection session(parameters);
  if (!session.open()) return DumpFail("Restore : " + session.getLastError());
  std::uint32_t kind = 0;
  std::vector<char> payload;
  std::vector<Table> tables;
  qzVariant::qzVariantListImpl sequences;
  // The records have a fixed order: contents, definitions, table data, post-data, end. The
  // reader's error is preferred in the message; it is empty when the record was readable but of
  // the wrong kind or content.
  if (!reader.next(kind, payload) || kind != qzPostgreDumpReader::RK_Contents ||
      !ReadContents(payload, tables, sequences))
    return DumpFail(reader.getError().empty() ? "Restore : the dump has no valid contents" : reader.getError());
  std::string error;
  if (!reader.next(kind, payload) || kind != qzPostgreDumpReader::RK_PreData)
    return DumpFail(reader.getError().empty() ? "Restore : the dump has no definitions" : reader.getError());
  // The definitions must be complete before a loader starts, since the COPY statements refer to
  // the tables they create.
  if (!Run(session, std::string(payload.begin(), payload.end()), &error))
    return DumpFail("Restore : definitions failed : " + error);

  // Two chunks for each connection: with 4 connections up to 8 records wait, so a loader that
  // finishes usually finds the next one ready.
  ChunkQueue queue(static_cast<std::size_t>(connections) * 2);
  std::vector<std::thread> loaders;
  // The threads hold references to parameters, tables and queue. No path may therefore return
  // between here and the joins, and the loop below leaves by break with its message in failure.
  for (int i = 0; i < connections; ++i)
    loaders.emplace_back(LoadChunks, std::cref(parameters), reader.getCompression(),
                         std::cref(tables), std::ref(queue));
  bool ok = true;
  std::string failure;
  while (true) {
    if (Cancelled(cancel)) {
      failure = "Restore : cancelled";
      ok = false;
      break;
    }
    Chunk chunk;
    // An end record at this point also gives false, but without a reader error, so it is reported
    // as missing post-data.
    if (!reader.nextStored(kind, chunk.mStored, chunk.mPlainLength)) {
      failure = reader.getError().empty() ? "Restore : the dump has no post-data" : reader.getError();
      ok = false;
      break;
    }
    // Post-data ends the row phase. Its text stays in payload until the loaders are done, because
    // indexes and constraints are to be built on the loaded rows.
    if (kind == qzPostgreDumpReader::RK_PostData) {
      if (!qzPostgreDumpReader::Decompress(reader.getCompression(), chunk.mStored,
                                           chunk.mPlainLength, payload, failure))
        ok = false;
      break;
    }
    if (kind != qzPostgreDumpReader::RK_TableData) {
      failure = "Restore : record out of order";
      ok = false;
      break;
    }
    // A refused push means that a loader has failed. ok stays true, which lets the check after the
    // joins fetch the loader's error from the queue.
    if (!queue.push(std::move(chunk))) break;
  }
  // Failing before closing makes the loaders drop what is queued. Closing alone would have them
  // load the remaining chunks of a restore that is already lost.
  if (!ok) queue.fail(failure);
  queue.close();
  for (std::thread& loader : loaders) loader.join();
  // Read only after the joins, since a loader can fail on its last chunk long after the reading
  // has finished.
  if (ok && queue.failed()) {
    ok = false;
    failure = "Restore : rows failed : " + queue.error();
  }
  if (!ok) return DumpFail(failure);
  // Catches a cancel raised while the loaders were finishing. From here on the flag is not looked
  // at again.
  if (Cancelled(cancel)) return DumpFail("Restore : cancelled");
  if (!RunPostData(parameters, std::string(payload.begin(), payload.end()), connections, error))
    return DumpFail("Restore : post-data failed : " + error);
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const qzVariant::qzVariantMapImpl entry = sequences[i].toMap();
    qzPostgreSynchronousBinaryQuery setval(session);
    setval.setDebugLoggingEnabled(false);
    // The third argument, true, marks the value as already used: a position of 41 with an
    // increment of 1 makes the next nextval() return 42. Both parameters travel as text and are
    // cast by the server, the quoted name resolving to the sequence.
    if (!setval.setStatement("SELECT setval($1::regclass, $2::text::bigint, true)",
                             {PgType::PG_TEXT, PgType::PG_TEXT}, false) ||
        !setval.setParameterValueAsText(1, QuoteName(entry.getValue("schema", qzVariant()).toString()) +
                                               "." +
                                               QuoteName(entry.getValue("name", qzVariant()).toString())) ||
        !setval.setParameterValueAsText(2, entry.getValue("value", qzVariant()).toString()) ||
        !setval.exec())
      return DumpFail("Restore : sequence position failed : " + setval.getLastErrorMsg());
  }
  // The result is not needed: the end record gives false just as an error does, and isAtEnd()
  // tells which it was. A further record in its place also fails the restore, although the data is
  // already loaded by then.
  reader.next(kind, payload);
  if (!reader.isAtEnd()) return DumpFail(reader.getError().empty() ? "Restore : the dump does not end" : reader.getError());
  return true;
}

} // namespace

// The file's header is checked before the server is contacted, so a wrong file leaves no trace
// there. After that the order is fixed: create the role, restore as it, check what it owns, then
// hand over or drop its objects and remove it.
bool qzPostgreRestore::restore(const qzPostgreConnectionParameters& parameters,
                               const std::string& path, const std::vector<std::string>& names,
                               std::int32_t threadCount, bool option, const bool* cancel) {
  if (!names.empty() || option) return DumpFail("Restore : unsupported options");
  std::ifstream in(path, std::ios::binary);
  if (!in) return DumpFail("Restore : cannot open " + path);
  qzIoDeviceStdStreamProxy file(&in, nullptr);
  qzPostgreDumpReader reader(&file);
  if (!reader.open()) return DumpFail(reader.getError());

  qzPostgreConnection admin(parameters);
  if (!admin.open()) return DumpFail("Restore : " + admin.getLastError());
  // The file is outside input: its SQL runs on sessions that logged in as a
  // fresh role without superuser rights (not under SET ROLE, which the SQL
  // could undo), so COPY ... PROGRAM or an untrusted language in it fails.
  std::random_device random;
  std::string name = kRolePrefix, password;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) name += kHex[random() & 15];
  // 32 digits of 4 random bits make a password of 128 bits. Being purely hexadecimal, it needs no
  // escaping in the SQL literal below.
  for (int i = 0; i < 32; ++i) password += kHex[random() & 15];
  // Stays in scope until the function returns and so covers the whole life of the role, including
  // its removal.
  const qzPostgreTemporaryName claim(parameters, name);
  if (!claim.isHeld()) return DumpFail("Restore : " + claim.getLastError());
  const std::string role = QuoteName(name);
  std::string error;
  if (!Run(admin, "CREATE ROLE " + role + " LOGIN PASSWORD '" + password +
                      "' NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS",
           &error))
    return DumpFail("Restore : cannot create the restore role : " + error);
  // From here on the role exists. Failures are recorded in ok instead of returning, so that each
  // path reaches the removal at the end.
  bool ok = Run(admin, "GRANT CONNECT, CREATE, TEMPORARY ON DATABASE " +
                           QuoteName(parameters.mDbName) + " TO " + role,
                &error);
  // A dump of every schema puts objects into "public", which the role may
  // not create in by default; a database without it needs nothing.
  if (ok) Run(admin, "GRANT USAGE, CREATE ON SCHEMA public TO " + role);
  if (!ok) {
    DumpFail("Restore : cannot prepare the restore role : " + error);
  } else {
    // Same server and database, with only the login replaced; the administrator's credentials are
    // not used for the dump's SQL.
    qzPostgreConnectionParameters restricted = parameters;
    restricted.mUser = name;
    restricted.mPassword = password;
    const int ideal = std::max(1, static_cast<int>(qzSystemUtils::GetIdealThreadCount()));
    // A threadCount of 0 or less gives one connection, and a request for 16 on a machine with an
    // ideal count of 8 gives 8.
    const int connections = std::max(1, std::min(threadCount, ideal));
    ok = RestoreRecords(reader, restricted, connections, cancel);
  }
  // The administrator's session idled through the restore and may be gone;
  // the role must not outlive it.
  if (!admin.isOpen() && !admin.open())
    impl::Log(WARNING) << "Restore : cannot reconnect to drop the restore role : " << admin.getLastError();
  // What the role owns goes back to the administrator, so a function of the
  // dump running with its owner's rights would then run as the superuser,
  // and so would a view or rule reaching what the role itself could not
  // read (or, for a rule that is no plain view, anything it does not own):
  // such a dump is refused, and what the role made dropped, not handed over.
  qzPostgreSynchronousBinaryQuery definers(admin);
  definers.setDebugLoggingEnabled(false);
  // Adds two counts: SECURITY DEFINER functions owned by the role, and references from rules on
  // its relations to relations of other owners. A reference is found as ":relid 16400" in the
  // rule's text and counts if the rule is not a SELECT rule (ev_type 1) or the role cannot select
  // any column there. A view over the role's own tables adds 0.
  const bool checked =
      definers.setStatement(
          "WITH r AS (SELECT oid FROM pg_roles WHERE rolname = $1) SELECT ("
          "(SELECT count(*) FROM pg_proc, r WHERE prosecdef AND proowner = r.oid) + "
          // The rule's own trees: catalogs, being pinned, have no dependency rows.
          "(SELECT count(*) FROM r, pg_rewrite w JOIN pg_class c ON c.oid = w.ev_class "
          "CROSS JOIN LATERAL regexp_matches(w.ev_action::text || ' ' || coalesce(w.ev_qual::text, ''), "
          "':relid ([0-9]+)', 'g') m JOIN pg_class t ON t.oid = m[1]::oid "
          "WHERE c.relowner = r.oid AND t.relowner <> r.oid AND (w.ev_type <> '1' OR "
          "NOT has_any_column_privilege(r.oid, t.oid, 'SELECT'))))::text",
          {PgType::PG_TEXT}, false) &&
      definers.setParameterValueAsText(1, name) && definers.exec() &&
      definers.getResult().getRowCount() == 1;
  // Anything but a completed check with a sum of 0 means no handover. The result is read only if
  // checked is true, as otherwise there may be no row.
  const bool handOver = checked && definers.getResult().getValueAsText(0, 0) == "0";
  // A restore that failed earlier keeps its own message. The handover does not depend on ok: with
  // a sum of 0, objects made before a failure also pass to the administrator.
  if (ok && !handOver) {
    ok = false;
    DumpFail(checked ? "Restore : the dump defines functions, views or rules running with their owner's rights"
                     : "Restore : cannot check the restored functions : " + definers.getLastErrorMsg());
  }
  // The order matters. REASSIGN OWNED moves the objects first, so DROP OWNED finds only the role's
  // privileges to revoke; without it, DROP OWNED removes the objects too. DROP ROLE comes last
  // because it is refused while the role still owns objects or holds grants.
  if (!Run(admin,
           (handOver ? "REASSIGN OWNED BY " + role + " TO CURRENT_USER; " : std::string()) +
               "DROP OWNED BY " + role + "; DROP ROLE " + role,
           &error)) {
    impl::Log(WARNING) << "Restore : cannot drop the restore role : " << error;
    // Its password must not outlive the restore.
    if (!Run(admin, "ALTER ROLE " + role + " NOLOGIN PASSWORD NULL", &error))
      impl::Log(WARNING) << "Restore : cannot take the restore role's password : " << error;
  }
  // Trouble with removing the role is only logged; the result tells whether the dump was restored
  // and accepted.
  return ok;
}

bool qzPostgreRestore::dropLeftoverRoles(const qzPostgreConnectionParameters& admin) {
  std::vector<std::string> names;
  if (!qzPostgreTemporaryName::FindLeftovers(admin, qzPostgreTemporaryName::Role, kRolePattern,
                                             names))
    return false;
  if (names.empty()) return true;
  qzPostgreConnectionParameters maintenance = admin;
  // Roles belong to the whole server, but DROP OWNED reaches only objects in the connected
  // database and grants on shared objects such as databases. A leftover role owning objects in
  // another database therefore makes DROP ROLE fail here.
  maintenance.mDbName = "postgres";
  qzPostgreConnection connection(maintenance);
  if (!connection.open())
    return DumpFail("Restore : cannot connect to drop leftover roles : " +
                    connection.getLastError());
  bool ok = true;
  for (const std::string& name : names) {
    const std::string role = QuoteName(name);
    std::string error;
    // Nothing is reassigned: what an interrupted restore left in this database is dropped along
    // with its role.
    if (Run(connection, "DROP OWNED BY " + role + "; DROP ROLE " + role, &error)) {
      impl::Log(INFO) << "Restore : dropped the leftover role " << name;
    } else if (Run(connection, "ALTER ROLE " + role + " NOLOGIN PASSWORD NULL", &error)) {
      impl::Log(WARNING) << "Restore : the leftover role " << name
                         << " owns objects elsewhere; its login is taken";
    } else {
      // The loop goes on with the other roles; one that can neither be dropped nor disabled makes
      // the final result false.
      ok = DumpFail("Restore : cannot drop the leftover role " + name + " : " + error);
    }
  }
  return ok;
}

} // namespace qz::pg
