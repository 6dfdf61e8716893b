// Database creation and removal, and dump and restore of a fixture database
// through the test cluster.

#include "PgTestSupport.h"
#include "QzBlockingCall.h"
#include "QzFullDisk.h"

#include <qzPgDatabase/DirectedGraphStreamerDGML.h>
#include <qzPgDatabase/DirectedGraphStreamerGraphML.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreDumpReader.h>
#include <qzPgDatabase/qzPostgreRestore.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzPgDatabase/qzPostgreTemporaryName.h>

#include <qzSystem/qzIoDeviceByteContainer.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace qz::pg;

// Doubles the quotes by hand, so the check does not depend on the library's own quoting: it's
// becomes it''s. A failed query also reads as false, because its result is not "1".
bool Exists(const std::string& name) {
  std::string literal;
  for (const char c : name) literal += c == '\'' ? std::string("''") : std::string(1, c);
  return qzpgtest::RawQuery("SELECT count(*) FROM pg_database WHERE datname = '" + literal + "'") == "1";
}

// Both names work in CREATE DATABASE and DROP DATABASE only as quoted identifiers: the first has
// braces and hyphens, the second a space and both kinds of quote.
TEST(Database, CreateAndDropQuoteTheirNames) {
  for (const std::string& name : {std::string("{0a1b2c3d-0000-4000-8000-") + std::to_string(getpid()) + "}",
                                 qzpgtest::Unique("it's \"odd\"")}) {
    auto parameters = qzpgtest::Params(name);
    EXPECT_TRUE(qzPostgreConnection::CreatePgDb(parameters)) << name;
    EXPECT_TRUE(Exists(name)) << name;
    // A pooled connection and another session stay open on it: both go.
    qzPostgreConnectionPool pool("drop");
    // Keeps a pooled connection in use until the end of the loop body. PostgreSQL refuses to drop
    // a database with other sessions on it, so DropPgDb has to end this one and `other` first.
    qzPostgreConnectionLocker held(pool, parameters, qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    ASSERT_TRUE(held.isConnectionValid());
    qzPostgreConnection other(parameters);
    ASSERT_TRUE(other.open());
    EXPECT_TRUE(qzPostgreConnection::DropPgDb(parameters, &pool)) << name;
    EXPECT_FALSE(Exists(name)) << name;
  }
  // The maintenance database must be refused; the query after it shows that the server still
  // answers there.
  EXPECT_FALSE(qzPostgreConnection::DropPgDb(qzpgtest::Params("postgres")));
  EXPECT_EQ(qzpgtest::RawQuery("SELECT 1"), "1");
}

/// Restore roles still holding rights on the database (other test processes
/// may be restoring elsewhere at the same time).
std::string RestoreRoles(const std::string& database) {
  // An underscore in LIKE matches any character, so it is escaped to stand for itself. The
  // privilege test narrows the count to roles with rights on this one database. The result is the
  // count as text, or "ERROR" if the query fails.
  return qzpgtest::RawQuery("SELECT count(*) FROM pg_roles WHERE rolname LIKE 'qz\\_restore\\_%' "
                            "AND has_database_privilege(oid, '" + database + "', 'CREATE')");
}

// Two schemas with most kinds of object a restore must put in the right order: the view and the
// foreign key in the second need the table in the first. Later checks rest on the values: part 2
// weighs 2 * 1.5 = 3, and the row 'nulls' leaves most columns empty. The links stop at parent
// 19999, within the 20000 numbered parts.
constexpr const char* kFixture = R"sql(
CREATE SCHEMA "Metadata";
CREATE SCHEMA "ZeRirAro";
CREATE TABLE "Metadata"."Parts" (
  id bigserial PRIMARY KEY, name text NOT NULL, kind int2, weight float8, shown bool,
  data bytea, tags text[], ids int4[], props json, extra jsonb, made timestamptz, code uuid);
CREATE INDEX parts_name ON "Metadata"."Parts" (name);
CREATE TABLE "ZeRirAro"."Links" (parent bigint REFERENCES "Metadata"."Parts"(id), child bigint);
CREATE UNIQUE INDEX links_pair ON "ZeRirAro"."Links" (parent, child);
CREATE FUNCTION "Metadata".weigh(p bigint) RETURNS float8 LANGUAGE plpgsql AS $$
BEGIN RETURN (SELECT weight FROM "Metadata"."Parts" WHERE id = p); END $$;
CREATE VIEW "ZeRirAro"."Heavy" AS SELECT id, name FROM "Metadata"."Parts" WHERE weight > 10;
INSERT INTO "Metadata"."Parts" (name, kind, weight, shown, data, tags, ids, props, extra, made, code)
  SELECT 'part ' || g, (g % 7)::int2, g * 1.5, g % 2 = 0, decode(md5(g::text), 'hex'),
         ARRAY['a', g::text], ARRAY[g, g + 1], ('{"g":' || g || '}')::json,
         ('{"h":' || g || '}')::jsonb, '2020-01-01'::timestamptz + g * interval '1 hour',
         md5(g::text)::uuid
  FROM generate_series(1, 20000) g;
INSERT INTO "Metadata"."Parts" (name) VALUES ('nulls');
INSERT INTO "ZeRirAro"."Links" SELECT g, g + 1 FROM generate_series(1, 19999) g;
)sql";

// Describes the schema through pg_dump's own text, so that source and target can be compared as
// strings. Ownership is left out, and so are lines beginning with a backslash, which are psql
// commands rather than schema. The name stands in single quotes for the shell and must not contain
// one. If the command cannot be started the result is empty.
std::string Schema(const std::string& database) {
  std::string out;
  const std::string command = "/usr/lib/postgresql/15/bin/pg_dump --schema-only --no-owner -h " +
                              qzpgtest::Cluster().mHost + " -p " +
                              std::to_string(qzpgtest::Cluster().mPort) + " -U " +
                              qzpgtest::Cluster().mUser + " -d '" + database + "' | grep -v '^\\\\'";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pipe) pclose(pipe);
  return out;
}

// Reduces the contents to one hash: the rows of a table are joined in a fixed order and hashed,
// then the parts are sorted and hashed together. The sequence's last value is included, since a
// sequence left at its start would hand out ids that are already taken.
std::string Digest(const std::string& database) {
  return qzpgtest::RawQuery("SELECT md5(string_agg(t, '|' ORDER BY t)) FROM ("
                            "SELECT md5(string_agg(p::text, ',' ORDER BY p.id)) AS t FROM \"Metadata\".\"Parts\" p "
                            "UNION ALL SELECT md5(string_agg(l::text, ',' ORDER BY l.parent)) FROM \"ZeRirAro\".\"Links\" l "
                            "UNION ALL SELECT last_value::text FROM \"Metadata\".\"Parts_id_seq\") s",
                            database);
}

// The source database and its dump file are made once and shared by the tests of the suite, which
// must leave both unchanged. Each test restores into databases of its own from Fresh() and removes
// them itself.
class Dump : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sSource = qzpgtest::Unique("dumpsrc");
    // The result is ignored: normally there is nothing to drop.
    qzPostgreConnection::DropPgDb(qzpgtest::Params(sSource));
    ASSERT_TRUE(qzPostgreConnection::CreatePgDb(qzpgtest::Params(sSource)));
    auto connection = qzpgtest::Open(sSource);
    qzPostgreSynchronousGenericQuery query(*connection);
    ASSERT_TRUE(query.execSynchronous(kFixture)) << query.getLastErrorMsg();
    sFile = "/tmp/" + qzpgtest::Unique("qzpgdump") + ".pg";
    ASSERT_TRUE(qzPostgreDump::dumpDb({"Metadata", "ZeRirAro"}, qzpgtest::Params(sSource), 259, 9, sFile, 0, 0));
  }
  static void TearDownTestSuite() {
    qzPostgreConnection::DropPgDb(qzpgtest::Params(sSource));
    std::remove(sFile.c_str());
  }
  // Returns the name of a new, empty database that the caller has to drop. It uses EXPECT because
  // ASSERT works only in functions that return void.
  static std::string Fresh(const std::string& tag) {
    const std::string name = qzpgtest::Unique("restore_" + tag);
    qzPostgreConnection::DropPgDb(qzpgtest::Params(name));
    EXPECT_TRUE(qzPostgreConnection::CreatePgDb(qzpgtest::Params(name)));
    return name;
  }
  // Opened as binary so that no byte is translated. A missing file gives an empty string, which
  // the size check of the caller catches.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static inline std::string sSource, sFile;
};

// Checks the first bytes of the file, then restores it over one and over four connections and
// compares schema and contents with the source, and last tries calls that must fail.
TEST_F(Dump, HeaderAndRoundTripsOverOneAndFourConnections) {
  const std::string bytes = Read(sFile);
  ASSERT_GE(bytes.size(), 20u);
  // The literal contains zero bytes, hence the explicit length: 4 bytes for the name's length (8,
  // low byte first), 8 for the name and 4 for the version, 2.
  EXPECT_EQ(bytes.substr(0, 16), std::string("\x08\0\0\0QzPgDump\x02\0\0\0", 16));
  // Low byte first: 3 + 1 * 256 = 259, the compression passed to dumpDb.
  EXPECT_EQ(bytes.substr(16, 4), std::string("\x03\x01\0\0", 4)) << "LZMA, 259";
  const std::string schema = Schema(sSource);
  const std::string digest = Digest(sSource);
  // Digest() returns "ERROR" when its query fails. Without this check a failure on both sides
  // would compare as equal contents.
  ASSERT_NE(digest, "ERROR");
  for (const int connections : {1, 4}) {
    const std::string target = Fresh(std::to_string(connections));
    EXPECT_TRUE(qzPostgreRestore::restore(qzpgtest::Params(target), sFile, {}, connections, false, nullptr));
    EXPECT_EQ(Schema(target), schema) << connections;
    EXPECT_EQ(Digest(target), digest) << connections;
    // The role a restore makes for itself must not outlast it.
    EXPECT_EQ(RestoreRoles(target), "0");
    // Runs the restored function, not just compares its text; its answer needs the rows as well.
    EXPECT_EQ(qzpgtest::RawQuery("SELECT \"Metadata\".weigh(2)", target), "3");
    qzPostgreConnection::DropPgDb(qzpgtest::Params(target));
  }
  const std::string target = Fresh("cancel");
  EXPECT_FALSE(qzPostgreDump::dumpDb({"NoSuchSchema"}, qzpgtest::Params(sSource), 259, 9, sFile + ".x", 0, 0));
  EXPECT_NE(access((sFile + ".x").c_str(), F_OK), 0) << "a failed dump leaves no file";
  EXPECT_FALSE(qzPostgreDump::dumpDb({"Metadata"}, qzpgtest::Params(sSource), 259, 9, sFile + ".x", 1, 0));
  // Set before the restore starts, so the call has to notice it through the pointer and return
  // false.
  const bool cancel = true;
  EXPECT_FALSE(qzPostgreRestore::restore(qzpgtest::Params(target), sFile, {}, 2, false, &cancel));
  EXPECT_FALSE(qzPostgreRestore::restore(qzpgtest::Params(target), sFile, {"x"}, 2, false, nullptr));
  qzPostgreConnection::DropPgDb(qzpgtest::Params(target));
}

// Names pg_dump could read as a connection string, or that need quoting in
// one: each database dumps its own schema, not the one the name points at.
TEST_F(Dump, ADatabaseNamedLikeAConnectionStringDumpsItself) {
  // Taken as a connection string, the first name would lead to the fixture database, and the table
  // list below would show "Parts" instead of "Own".
  for (const std::string& name : {"dbname=" + sSource, qzpgtest::Unique("it's a \\ name")}) {
    SCOPED_TRACE(name);
    const auto parameters = qzpgtest::Params(name);
    qzPostgreConnection::DropPgDb(parameters);
    ASSERT_TRUE(qzPostgreConnection::CreatePgDb(parameters));
    {
      // The inner block closes this session before the dump starts.
      auto connection = qzpgtest::Open(name);
      qzPostgreSynchronousGenericQuery query(*connection);
      ASSERT_TRUE(query.execSynchronous("CREATE SCHEMA \"Metadata\"; CREATE TABLE \"Metadata\".\"Own\"(v int); "
                                        "INSERT INTO \"Metadata\".\"Own\" VALUES (7)"))
          << query.getLastErrorMsg();
    }
    const std::string path = sFile + ".named";
    ASSERT_TRUE(qzPostgreDump::dumpDb({"Metadata"}, parameters, 259, 9, path, 0, 0));
    const std::string target = Fresh("named");
    EXPECT_TRUE(qzPostgreRestore::restore(qzpgtest::Params(target), path, {}, 1, false, nullptr));
    // Lists the tables of the schema together, so an extra one fails the comparison just as a
    // missing one does.
    EXPECT_EQ(qzpgtest::RawQuery("SELECT string_agg(tablename, ',') FROM pg_tables WHERE schemaname = 'Metadata'",
                                 target),
              "Own");
    EXPECT_EQ(qzpgtest::RawQuery("SELECT v FROM \"Metadata\".\"Own\"", target), "7");
    std::remove(path.c_str());
    qzPostgreConnection::DropPgDb(qzpgtest::Params(target));
    qzPostgreConnection::DropPgDb(parameters);
  }
}

/// A dump by hand, records stored as they are (257), with the given pre-data SQL.
std::string HandMade(const std::string& preData) {
  // The same 16 bytes the header test expects, followed by the compression: 1 + 1 * 256 = 257, low
  // byte first.
  std::string out("\x08\0\0\0QzPgDump\x02\0\0\0\x01\x01\0\0", 20);
  const auto record = [&](std::uint32_t kind, const std::string& data) {
    // Low byte first, by shifts of 0, 8, 16 and 24. With the two 8-byte lengths a record's head
    // takes 20 bytes, and the data follows directly.
    for (int i = 0; i < 4; ++i) out += static_cast<char>(kind >> (8 * i));
    for (int copy = 0; copy < 2; ++copy) // plain and stored lengths: equal without compression
      for (int i = 0; i < 8; ++i) out += static_cast<char>(static_cast<std::uint64_t>(data.size()) >> (8 * i));
    out += data;
  };
  // The records go in ascending kind. The first lists no schemas, tables or sequences, and only
  // the second carries SQL; the last two are bare 20-byte heads with length 0.
  record(1, R"({"schemas":[],"tables":[],"sequences":[]})");
  record(2, preData);
  record(4, "");
  record(5, "");
  return out;
}

// Feeds SQL that needs superuser rights, or would gain them later, into restores run by a
// superuser. One target serves all the cases, so a refused restore must leave nothing in it that
// disturbs the next.
TEST_F(Dump, RestoredSqlHasNoSuperuserRights) {
  const std::string target = Fresh("program");
  const std::string path = sFile + ".program";
  // This file appears only if the server really ran the program. It is checked besides the result,
  // because a restore could also report failure after the program had run.
  const std::string marker = "/tmp/" + qzpgtest::Unique("qzpgprogram");
  // The temporary stream is destroyed at the end of the statement, which writes out and closes the
  // file before the restore opens it.
  std::ofstream(path, std::ios::binary) << HandMade("COPY (SELECT 1) TO PROGRAM 'touch " + marker + "'");
  EXPECT_FALSE(qzPostgreRestore::restore(qzpgtest::Params(target), path, {}, 1, false, nullptr));
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  // The SQL cannot step back to the connecting superuser either.
  for (const std::string& escape : {std::string("RESET ROLE; "), std::string("SET SESSION AUTHORIZATION DEFAULT; "),
                                   "SET ROLE " + qzpgtest::Cluster().mUser + "; "}) {
    std::ofstream(path, std::ios::binary)
        << HandMade(escape + "COPY (SELECT 1) TO PROGRAM 'touch " + marker + "'");
    EXPECT_FALSE(qzPostgreRestore::restore(qzpgtest::Params(target), path, {}, 1, false, nullptr))
        << escape;
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << escape;
  }
  // Objects go back to the restoring superuser at the end: a function that
  // runs with its owner's rights would then run as the superuser.
  for (const std::string& definer :
       {std::string("CREATE FUNCTION public.lift() RETURNS void LANGUAGE sql SECURITY DEFINER AS 'SELECT 1'"),
        std::string("CREATE TABLE kept (v int); CREATE PROCEDURE public.lift() LANGUAGE sql SECURITY DEFINER "
                    "AS 'SELECT 1'; ALTER PROCEDURE public.lift() SECURITY INVOKER; "
                    "ALTER PROCEDURE public.lift() SECURITY DEFINER"),
        std::string("CREATE VIEW public.lift AS SELECT rolname, rolpassword FROM pg_authid; "
                    "GRANT SELECT ON public.lift TO PUBLIC"),
        std::string("CREATE MATERIALIZED VIEW public.lift AS SELECT rolpassword FROM pg_authid WITH NO DATA"),
        std::string("CREATE TABLE lift (v int); CREATE RULE raise AS ON INSERT TO lift DO ALSO "
                    "UPDATE pg_authid SET rolsuper = true WHERE rolname = current_user")}) {
    std::ofstream(path, std::ios::binary) << HandMade(definer);
    EXPECT_FALSE(qzPostgreRestore::restore(qzpgtest::Params(target), path, {}, 1, false, nullptr)) << definer;
    // After the refusal neither a function with its owner's rights nor a relation named `lift` may
    // remain, so what the SQL created must be undone, not just reported.
    EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM pg_proc WHERE prosecdef AND pronamespace = "
                                 "'public'::regnamespace", target), "0") << definer;
    EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM pg_class WHERE relname = 'lift'", target), "0")
        << definer;
    EXPECT_EQ(RestoreRoles(target), "0");
  }
  // The administrator's own session lost during the restore: the role goes all the same.
  std::ofstream(path, std::ios::binary) << HandMade("SELECT pg_sleep(1.5)");
  // Strikes about half a second into the 1.5 seconds the restored SQL sleeps, while the restore is
  // under way.
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The user name picks the administrator's sessions on the target and spares those of the
    // restore role. Leaving out pg_backend_pid() keeps the query from ending itself.
    qzpgtest::RawQuery("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '" +
                           target + "' AND usename = current_user AND pid <> pg_backend_pid()",
                       target);
  });
  // The result is left open on purpose of the check: losing the session may or may not fail the
  // restore, and only the role's removal is tested.
  qzPostgreRestore::restore(qzpgtest::Params(target), path, {}, 1, false, nullptr);
  killer.join();
  EXPECT_EQ(RestoreRoles(target), "0");
  // Plain SQL must still restore into the same database after the refusals and the lost session.
  std::ofstream(path, std::ios::binary) << HandMade("CREATE TABLE fine (v int)");
  EXPECT_TRUE(qzPostgreRestore::restore(qzpgtest::Params(target), path, {}, 1, false, nullptr));
  EXPECT_EQ(RestoreRoles(target), "0");
  std::remove(path.c_str());
  qzPostgreConnection::DropPgDb(qzpgtest::Params(target));
}

TEST_F(Dump, ReaderRefusesEveryTruncationAndUnknownData) {
  // Every prefix of a small dump either reads to its end or fails with a message.
  const std::string whole = HandMade("SELECT 1");
  // Some cuts fall exactly between records: 20 bytes are the header alone, and 129 of the 149 end
  // just before the last record. The reader must report these too, so running out of bytes between
  // records is not a proper end.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    std::string bytes = whole.substr(0, size);
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    qzPostgreDumpReader reader(&device);
    std::uint32_t kind;
    std::vector<char> payload;
    // next() is called only after a successful open() and ends the loop with false both at the end
    // and on an error; isAtEnd() and getError() tell which it was.
    if (reader.open()) while (reader.next(kind, payload)) {}
    EXPECT_FALSE(reader.isAtEnd()) << size;
    EXPECT_FALSE(reader.getError().empty()) << size;
  }
  struct Case {
    std::size_t mAt;
    char mByte;
    const char* mMessage;
  };
  // Offsets into the dump: 12 is the low byte of the version, 16 that of the compression, 20 that
  // of the first record's kind. That record's plain length fills bytes 24 to 31, low byte first,
  // so a 1 at 31 adds 2^56 to it.
  const Case cases[] = {{12, 3, "unsupported dump version 3"},
                        {16, 9, "unsupported compression type"},
                        {20, 9, "unknown record kind 9"},
                        {31, 1, "record of"}};
  for (const Case& c : cases) {
    // A fresh copy per case, so that exactly one byte differs from a readable dump.
    std::string bytes = whole;
    bytes[c.mAt] = c.mByte;
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    qzPostgreDumpReader reader(&device);
    std::uint32_t kind;
    std::vector<char> payload;
    if (reader.open()) while (reader.next(kind, payload)) {}
    EXPECT_NE(reader.getError().find(c.mMessage), std::string::npos) << reader.getError();
  }
}

// A record's plain length is only announced: memory follows the bytes that
// really come out of the decompression, not the announcement.
TEST(DumpReader, AnAnnouncedLengthIsNotAllocatedUpFront) {
  // 257 means stored as is and 259 is LZMA. Ten bytes of 'x' cannot yield the announced 200 MiB
  // under any of the three, so each call must fail with a message.
  for (const std::int32_t compression : {257, 258, 259}) {
    const std::vector<char> stored(10, 'x');
    std::vector<char> payload;
    std::string error;
    EXPECT_FALSE(qzPostgreDumpReader::Decompress(compression, stored, 200ull << 20, payload, error));
    EXPECT_FALSE(error.empty());
    // Looks at the capacity, not the size: a buffer reserved for the announced length and left
    // empty would show only there. The limit of 2 MiB is a hundredth of the announcement.
    EXPECT_LE(payload.capacity(), 2u << 20) << compression;
  }
}

// Saves into a device that takes no byte fail, and leave the device as it is.
TEST_F(Dump, SavesToAFullDeviceFail) {
  // Each save returns true only if all its steps did. Closing belongs to the chain, because
  // buffered output may meet the full device only when it is flushed.
  const struct {
    const char* name;
    std::function<bool(const std::string&)> save;
  } cases[] = {
      {"dump", [](const std::string& path) {
         return qzPostgreDump::dumpDb({"Metadata"}, qzpgtest::Params(sSource), 258, 1, path, 0, 0);
       }},
      {"DGML graph", [](const std::string& path) {
         DirectedGraphStreamerDGML graph;
         return graph.openGraphFile(path) && graph.addNode(1, "a", "", "") && graph.addEdge(1, 1) &&
                graph.closeGraphFile();
       }},
      {"GraphML graph", [](const std::string& path) {
         DirectedGraphStreamerGraphML graph;
         return graph.openGraphFile(path) && graph.addNode(1, "a", "", "") && graph.closeGraphFile();
       }},
  };
  for (const auto& c : cases) {
    qztest::FullDevice full;
    EXPECT_FALSE(c.save(full.path())) << c.name;
    // A failed dump removes its partial file, as tested above. That must not happen to a path that
    // is a device.
    EXPECT_TRUE(full.isIntact()) << c.name << ": the device was replaced or removed";
  }
}

// A restore killed with its role made: the role and its password stay until
// a sweep, which takes the login of a role still owning objects elsewhere,
// drops it once they are gone, and never touches a role a session holds.
TEST_F(Dump, RolesOfAKilledRestoreAreSweptButNeverAHeldOne) {
#if defined(__SANITIZE_THREAD__)
  // The restore runs in a child forked from this threaded process and starts
  // its table builders there: ThreadSanitizer ends such a child, and the
  // write into its pipe then ends this process.
  GTEST_SKIP() << "a child that starts threads after the fork of a threaded process cannot run under "
                  "ThreadSanitizer";
#endif
  const std::string bytes = Read(sFile);
  // A FIFO lets this process decide how far the restore gets: a reader waits for bytes as long as
  // a writer holds the other end open.
  const std::string fifo = "/tmp/" + qzpgtest::Unique("qzpgfifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string target = Fresh("killed");
  // The restore needs a process of its own, since SIGKILL has to end it without any of its cleanup
  // running.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    qzPostgreRestore::restore(qzpgtest::Params(target), fifo, {}, 1, false, nullptr);
    ::_exit(1);
  }
  std::string role;
  {
    // All but the last byte: the restore waits for it with its role made.
    std::ofstream out(fifo, std::ios::binary);
    // The write returns only as the child reads, because a pipe holds far less than a whole dump
    // may have. The flush then pushes out what the stream still buffers, so that just the last
    // byte is missing.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 1));
    out.flush();
    // Waits until the role is visible on the target. The kill comes while `out` is still open:
    // closing it first would show the child an end of file, and the restore could fail in an
    // orderly way and remove its role.
    qztest::WaitFor([&] {
      role = qzpgtest::RawQuery(
          "SELECT rolname FROM pg_roles WHERE rolname LIKE 'qz\\_restore\\_%' AND "
          "has_database_privilege(oid, '" +
          target + "', 'CREATE')");
      return role != "ERROR" && !role.empty();
    });
    ::kill(child, SIGKILL);
  }
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  std::remove(fifo.c_str());
  ASSERT_NE(role, "ERROR");
  ASSERT_FALSE(role.empty());
  // Reads pg_authid because pg_roles masks the password column, so a condition on a missing
  // password could not be tested there.
  const auto count = [](const std::string& name, const std::string& condition = "true") {
    return qzpgtest::RawQuery("SELECT count(*) FROM pg_authid WHERE rolname = '" + name + "' AND " +
                              condition);
  };
  // The server may notice the dead client a little later. The sweep is to meet a role without
  // sessions, so their end is awaited first.
  ASSERT_TRUE(qztest::WaitFor([&] {
    return qzpgtest::RawQuery("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + role +
                              "'") == "0";
  }));
  // The starting point for the sweep: the role was left able to log in, with its password.
  ASSERT_EQ(count(role, "rolcanlogin AND rolpassword IS NOT NULL"), "1");

  // It owns the restored tables of `target`, which the sweep's database does not hold.
  EXPECT_TRUE(qzPostgreRestore::dropLeftoverRoles(qzpgtest::Params()));
  // PostgreSQL does not drop a role that still owns objects, so it stays, but without login and
  // without password.
  EXPECT_EQ(count(role), "1");
  EXPECT_EQ(count(role, "(rolcanlogin OR rolpassword IS NOT NULL)"), "0");

  // Has the prefix the sweep looks for, so only the claim below can keep this role from being
  // dropped.
  const std::string held = "qz_restore_0123456789abcdef";
  {
    // Claimed before the role is created, so at no moment does the role exist without a holder.
    const qzPostgreTemporaryName claim(qzpgtest::Params(), held);
    ASSERT_TRUE(claim.isHeld()) << claim.getLastError();
    ASSERT_EQ(qzpgtest::RawQuery("CREATE ROLE " + held + " LOGIN PASSWORD 'x'"), "");
    // Takes away the objects that kept the first role alive. The next sweep can drop it, and must
    // still leave the held one.
    qzPostgreConnection::DropPgDb(qzpgtest::Params(target));
    EXPECT_TRUE(qzPostgreRestore::dropLeftoverRoles(qzpgtest::Params()));
    EXPECT_EQ(count(role), "0");
    EXPECT_EQ(count(held), "1");
  }
  // The claim ended with the block above, so the role it protected is now a leftover like the
  // other.
  EXPECT_TRUE(qzPostgreRestore::dropLeftoverRoles(qzpgtest::Params()));
  EXPECT_EQ(count(held), "0");
}

} // namespace
