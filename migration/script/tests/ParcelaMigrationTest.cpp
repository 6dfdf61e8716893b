// Packed builds installed on the test cluster: each fixture package holds a
// real "QzPgDump" of a small build database at some data version, and the
// manager runs fake steps (2.2 -> 3.0 -> 3.2) that read and write that
// version in the restored database, where the real steps would do their
// work.

#include <ScriptMigration/ScriptMigrationManager.h>

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/MigrationParameters.h>

#include "ParcelaTestPacker.h"
#include "PgTestCluster.h"
#include "QzBlockingCall.h"
#include "QzFullDisk.h"
#include "QzLogCapture.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreRestore.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzPgDatabase/qzPostgreTemporaryName.h>
#include <qzSystem/qzDirUtils.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kv::migration::MigrationManager;
using kv::migration::ScriptMigrationManager;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;

// Iteration count the test packages are written with unless a test asks for another, and also the
// minimum that SetUp sets on the manager. A package written with 999, one below it, must therefore
// be refused.
constexpr std::uint32_t kTestIterations = 1000;

using parcelatest::ReadFile;

// Uses a connection of its own, outside the fixture's pool. A connection that does not open just
// returns false, while a statement that fails also records a test failure with the server's
// message. `firstValue` is left untouched in both cases, so a caller who gives it a starting value
// can tell that nothing was read.
bool Exec(const qz::pg::qzPostgreConnectionParameters& parameters, const std::string& sql,
          std::string* firstValue = nullptr) {
  qz::pg::qzPostgreConnection connection(parameters);
  if (!connection.open()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(connection);
  const bool ok = query.execSynchronous(sql);
  EXPECT_TRUE(ok) << query.getLastErrorMsg();
  // Row 0, column 0 as text, whatever the column's type, so a count arrives as "0" and callers
  // convert it themselves.
  if (ok && firstValue) *firstValue = query.getResult().getValueAsText(0, 0);
  return ok;
}

// The ->> operator yields plain text and not JSON, so the value compares equal to 3.2 without
// quotes around it.
const char* const kVersionSql =
    "SELECT jsondata->>'buildversion' FROM \"ZeRirAro\".\"BuildProperties\" WHERE id=1";

// One step of the fake chain: reads "KV_PROJECT_DB" from the build database
// of the context and moves it from `from` to `to`.
class DatabaseStep : public kv::migration::MigrationModuleInterface {
public:
  // Each step accepts exactly one source version. Two steps chain when the target of one equals
  // the source of the next: (2,2 -> 3,0) and (3,0 -> 3,2) take a 2.2 build to 3.2, and a 1.0 build
  // matches neither.
  DatabaseStep(int fromMajor, int fromMinor, int toMajor, int toMinor) {
    mSources.addVersion(Version("KV_PROJECT_DB", fromMajor, fromMinor));
    mTarget.addVersion(Version("KV_PROJECT_DB", toMajor, toMinor));
  }
  const VersionDescriptor& getTargetVersion() const override { return mTarget; }
  const VersionMultiContainer& getSourceVersions() const override { return mSources; }
  // Answers from the restored database and not from the package header, so after a step has run it
  // reports what that step wrote. `current` is changed only once the query has succeeded; each
  // earlier exit returns false and leaves it alone.
  bool getCurrentVersion(MigrationManager::DataGroup group, kv::migration::MigrationContext& context,
                         VersionDescriptor& current) override {
    if (group != MigrationManager::DG_ParcelaDirectory) return false;
    // The unpacked folder is where the steps find the build's files.
    if (!qz::qzDirUtils::FileExistsUtf8(context.getParameters().mDataFolder + "/high_1.bin")) return false;
    // The query below runs on the connection this locker holds, so the locker has to stay alive
    // until the result has been read.
    qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                             context.getParameters().mPgParameters,
                                             qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (!locker.isConnectionValid()) return false;
    qz::pg::qzPostgreSynchronousGenericQuery query(locker);
    if (!query.execSynchronous(kVersionSql)) return false;
    // Replaces an entry of the same name, so a descriptor that already holds an older
    // KV_PROJECT_DB version ends up with the one just read.
    current.addOrReplaceVersion(Version("KV_PROJECT_DB", query.getResult().getValueAsText(0, 0)));
    return true;
  }
  // Writes just the version number, the smallest change that getCurrentVersion can see afterwards.
  // Everything else in the database stays as restored, which lets a test check that other data
  // comes through.
  bool migrate(MigrationManager::DataGroup, kv::migration::MigrationContext& context) override {
    qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                             context.getParameters().mPgParameters,
                                             qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    const Version to = mTarget.getVersion("KV_PROJECT_DB");
    qz::pg::qzPostgreSynchronousGenericQuery query(locker);
    // The && keeps the update from being sent on an invalid connection. The column is of type json
    // but jsonb_set works on jsonb, hence the cast there and back; to_jsonb on a text value
    // supplies the quotes a JSON string needs.
    return locker.isConnectionValid() &&
           query.execSynchronous("UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = "
                                 "jsonb_set(jsondata::jsonb, '{buildversion}', to_jsonb('" +
                                 to.toSignedVersionString() + "'::text))::json WHERE id=1");
  }

private:
  VersionMultiContainer mSources;
  VersionDescriptor mTarget;
};

// Keeps the inputs, data.pg and build.parcela, directly in mRoot and hands the manager mWork, a
// folder below it. Whatever workEntries() lists after a refused install was therefore left by that
// install and not by the test's own preparation.
class ParcelaMigrationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qzparcelamigration.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
    mWork = mRoot + "/builds";
    ASSERT_TRUE(qz::qzDirUtils::MkpathUtf8(mWork));
    mServer = qzpgtest::Params("postgres");
    VersionDescriptor current;
    // The version the manager has to reach. With the two steps below, a 2.2 package needs both of
    // them and a 3.2 package none.
    current.addVersion(Version("KV_PROJECT_DB", 3, 2));
    mManager = std::make_unique<ScriptMigrationManager>(
        &mPool, nullptr,
        std::vector<kv::migration::MigrationModuleInterface*>{new DatabaseStep(2, 2, 3, 0),
                                                              new DatabaseStep(3, 0, 3, 2)},
        nullptr, current);
    mManager->setMinimumKeyIterations(kTestIterations);
  }
  void TearDown() override {
    // The manager goes before the folder it worked in is removed.
    mManager.reset();
    qz::qzDirUtils::ClearFolderUtf8(mRoot, true);
  }

public:
  // A build database at `version`, dumped as the package's "data.pg"; like
  // every build's, one of its indexes needs a server extension.
  std::string makeDump(const std::string& version) {
    // Dropping first clears a database of that name left by an interrupted run; otherwise the
    // creation would fail.
    qz::pg::qzPostgreConnectionParameters source = qzpgtest::Params(qzpgtest::Unique("parcela_source"));
    qz::pg::qzPostgreConnection::DropPgDb(source);
    EXPECT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(source));
    // The gist index uses an operator class that the extension supplies, so the extension has to
    // exist before the index is made, here and in any database the dump is restored into. The
    // build version is written into the JSON row, where kVersionSql finds it.
    Exec(source, "CREATE EXTENSION lumerispgrangeoperators VERSION '3.0' CASCADE;"
                 "CREATE SCHEMA \"Metadata\"; CREATE SCHEMA \"ZeRirAro\";"
                 "CREATE TABLE \"Metadata\".\"Docs\" (id int PRIMARY KEY, body text);"
                 "CREATE INDEX docs_id_gist ON \"Metadata\".\"Docs\" USING gist (id kv_gist_range_int4_opclass);"
                 "INSERT INTO \"Metadata\".\"Docs\" VALUES (1, 'doc');"
                 "CREATE TABLE \"ZeRirAro\".\"BuildProperties\" (id int PRIMARY KEY, jsondata json);"
                 "INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES (1, '{\"buildid\": \"{b1}\", "
                 "\"projectid\": \"p1\", \"buildversion\": \"" + version + "\"}');");
    // The file stays in mRoot after the return, so a test can compare it with what an install
    // leaves. The next call writes to the same path.
    const std::string path = mRoot + "/data.pg";
    EXPECT_TRUE(qz::pg::qzPostgreDump::dumpDb({"Metadata", "ZeRirAro"}, source, 259, 6, path));
    qz::pg::qzPostgreConnection::DropPgDb(source);
    return ReadFile(path);
  }

  // Writes the same version into the header and the dump. `withDump` set to false leaves out
  // data.pg alone; the other entries and the header remain, so the package still opens. Each call
  // writes to the same path, so a test has one package at a time.
  std::string pack(const std::string& version, std::vector<parcelatest::Entry> extra = {},
                   bool withDump = true, std::uint32_t iterations = kTestIterations) {
    qz::qzVariant::qzVariantMapImpl properties;
    properties["buildid"] = std::string("{b1}");
    properties["projectid"] = std::string("p1");
    properties["buildversion"] = version;
    std::vector<parcelatest::Entry> entries;
    if (withDump) entries.push_back(parcelatest::Entry::Bytes("data.pg", makeDump(version)));
    entries.push_back(parcelatest::Entry::Bytes("data.cdb", "documents"));
    // The length is given because the content holds zero bytes: built from the bare literal, the
    // string would end after its first byte.
    entries.push_back(parcelatest::Entry::Bytes("high_1.bin", std::string("\x03\0\0\0", 4)));
    for (auto& entry : extra) entries.push_back(std::move(entry));
    const std::string path = mRoot + "/build.parcela";
    EXPECT_TRUE(parcelatest::WriteParcela(path, "pass phrase", properties, entries, {iterations}));
    return path;
  }

  // Clears mProperties before the call, so properties seen afterwards come from this install.
  // mUnpack and mBuildData go in as the previous call left them.
  std::int32_t install(const std::string& path, const std::string& passPhrase,
                       const bool* cancel = nullptr) {
    mProperties.clear();
    return mManager->migrateParcela(path, passPhrase, mWork, mServer, mProperties, mUnpack,
                                    mBuildData, cancel);
  }

  // Counts over the whole server, so another run on the same server at the same time would be
  // included. The backslashes make the underscores literal; unescaped, LIKE lets each match any
  // character. If the query fails, `count` stays empty and std::stoi throws, so a failure cannot
  // pass for zero.
  int temporaryDatabases() {
    std::string count;
    Exec(mServer, "SELECT count(*) FROM pg_database WHERE datname LIKE 'qz\\_parcela\\_%'", &count);
    return std::stoi(count);
  }
  std::vector<std::string> workEntries() { return parcelatest::ListTree(mWork); }

  std::string mRoot;
  std::string mWork;
  qz::pg::qzPostgreConnectionParameters mServer;
  // Declared before mManager and so destroyed after it: the manager is given this pool's address.
  qz::pg::qzPostgreConnectionPool mPool{"ParcelaMigrationTest"};
  std::unique_ptr<ScriptMigrationManager> mManager;
  qz::qzVariant::qzVariantMapImpl mProperties;
  std::string mUnpack;
  std::string mBuildData;
};

TEST_F(ParcelaMigrationTest, CurrentPackageInstallsWithItsHeaderProperties) {
  // Raises the minimum from the test value to the default one, and the package is written with
  // that same count, so this install runs with the settings a default package has.
  mManager->setMinimumKeyIterations(kv::migration::buildpacker::kDefaultIterations);
  const std::string path = pack("3.2", {}, true, kv::migration::buildpacker::kDefaultIterations);
  const std::string dump = ReadFile(mRoot + "/data.pg");
  ASSERT_EQ(install(path, "pass phrase"), MigrationManager::PR_Done);
  EXPECT_EQ(mProperties.getValue("buildversion", qz::qzVariant()), qz::qzVariant("3.2"));
  EXPECT_EQ(mProperties.getValue("buildid", qz::qzVariant()), qz::qzVariant("{b1}"));
  // The package is unpacked into a folder directly below mWork, not into mWork itself.
  EXPECT_EQ(qz::qzDirUtils::GetParentPathUtf8(mUnpack), mWork);
  EXPECT_EQ(mBuildData, mUnpack);
  EXPECT_EQ(ReadFile(mBuildData + "/data.cdb"), "documents");
  // Nothing migrated: the package's own dump is kept as it was.
  EXPECT_EQ(ReadFile(mBuildData + "/data.pg"), dump);
  EXPECT_EQ(temporaryDatabases(), 0);
}

TEST_F(ParcelaMigrationTest, OlderPackageIsMigratedAndDumpedBack) {
  // Takes both steps, 2.2 to 3.0 and 3.0 to 3.2, since no single step of the fixture covers the
  // whole way.
  ASSERT_EQ(install(pack("2.2"), "pass phrase"), MigrationManager::PR_Done);
  // Reloaded from the migrated database, not the header.
  EXPECT_EQ(mProperties.getValue("buildversion", qz::qzVariant()), qz::qzVariant("3.2"));
  EXPECT_EQ(temporaryDatabases(), 0);

  // The dump left in the folder is the migrated database.
  qz::pg::qzPostgreConnectionParameters check = qzpgtest::Params(qzpgtest::Unique("parcela_check"));
  qz::pg::qzPostgreConnection::DropPgDb(check);
  ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(check));
  // The extension must be there before the restore, because the index in the dump needs its
  // operator class.
  ASSERT_TRUE(Exec(check, "CREATE EXTENSION lumerispgrangeoperators VERSION '3.0' CASCADE"));
  ASSERT_TRUE(qz::pg::qzPostgreRestore::restore(check, mBuildData + "/data.pg", {}, 1, false, nullptr));
  std::string version;
  std::string body;
  Exec(check, kVersionSql, &version);
  // No step touches this row, so finding it shows that the rest of the data came through the
  // restore and the second dump.
  Exec(check, "SELECT body FROM \"Metadata\".\"Docs\" WHERE id=1", &body);
  qz::pg::qzPostgreConnection::DropPgDb(check);
  EXPECT_EQ(version, "3.2");
  EXPECT_EQ(body, "doc");
}

TEST_F(ParcelaMigrationTest, RefusalsLeaveNoFolderNorDatabase) {
  // `make` builds the package when its case runs, not when the table is set up. Since pack()
  // writes to one path, building them all beforehand would leave just the last package for every
  // case.
  struct Case {
    const char* what;
    std::function<std::string(ParcelaMigrationTest&)> make;
    const char* passPhrase;
    std::int32_t result;
  };
  const auto flipped = [](ParcelaMigrationTest& test) {
    const std::string path = test.pack("3.2");
    std::string bytes = ReadFile(path);
    // Flips one bit 200 bytes before the end and keeps the length, so the damage lies in the
    // content and is no truncation. The package must be longer than 200 bytes for the index to be
    // valid.
    bytes[bytes.size() - 200] ^= 0x40;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  };
  // The expected codes tell two groups apart. A package that cannot be opened or is refused while
  // being read gives PR_Unreadable: wrong pass phrase, damaged byte, escaping entry, 999
  // iterations where 1000 is the minimum, missing file. One that opens but cannot be installed
  // gives another code: PR_NoPath for version 1.0, from which no step starts, and PR_Failed when
  // the dump is absent.
  const Case cases[] = {
      {"older than every step", [](ParcelaMigrationTest& t) { return t.pack("1.0"); }, "pass phrase",
       MigrationManager::PR_NoPath},
      {"wrong pass phrase", [](ParcelaMigrationTest& t) { return t.pack("3.2"); }, "pass phrasE",
       MigrationManager::PR_Unreadable},
      {"flipped byte", flipped, "pass phrase", MigrationManager::PR_Unreadable},
      {"entry escaping the folder",
       [](ParcelaMigrationTest& t) { return t.pack("3.2", {parcelatest::Entry::Bytes("../x", "x")}); },
       "pass phrase", MigrationManager::PR_Unreadable},
      {"refused derivation",
       [](ParcelaMigrationTest& t) { return t.pack("3.2", {}, true, kTestIterations - 1); },
       "pass phrase", MigrationManager::PR_Unreadable},
      {"no dump", [](ParcelaMigrationTest& t) { return t.pack("3.2", {}, false); }, "pass phrase",
       MigrationManager::PR_Failed},
      {"missing file", [](ParcelaMigrationTest& t) { return t.mRoot + "/none.parcela"; }, "pass phrase",
       MigrationManager::PR_Unreadable},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string path = test.make(*this);
    EXPECT_EQ(install(path, test.passPhrase), test.result);
    EXPECT_TRUE(mProperties.empty());
    EXPECT_TRUE(mUnpack.empty());
    EXPECT_TRUE(mBuildData.empty());
    EXPECT_EQ(workEntries(), std::vector<std::string>{});
    // An entry "../x" in a folder directly below mWork would land in mWork, where the listing
    // above shows it. This looks one level higher, in mRoot.
    EXPECT_FALSE(qz::qzDirUtils::FileExistsUtf8(mRoot + "/x"));
    EXPECT_EQ(temporaryDatabases(), 0);
  }
}

// A login that may create databases but no server extension: the unpack
// stops before the restore, says why, and drops the database it made.
TEST_F(ParcelaMigrationTest, ExtensionsThatCannotBeCreatedLeaveNoDatabase) {
  const std::string path = pack("2.2");
  const std::string role = qzpgtest::Unique("parcela_plain");
  Exec(mServer, "DROP ROLE IF EXISTS " + role);
  ASSERT_TRUE(Exec(mServer, "CREATE ROLE " + role + " LOGIN CREATEDB CREATEROLE"));
  const qz::pg::qzPostgreConnectionParameters admin = mServer;
  // From here installs log in as the limited role. The copy in `admin` brings the first login back
  // for the counts and for dropping the role at the end.
  mServer.mUser = role;
  {
    qztest::LogCapture log;
    EXPECT_EQ(install(path, "pass phrase"), MigrationManager::PR_Failed);
    // The first two messages name the step that stopped and carry the server's reason. The two
    // that must be absent show that the restore was not reached and that dropping the temporary
    // database did not fail.
    EXPECT_TRUE(log.has(qz::CRITICAL, "",
                        "Migration : cannot run build_database_extensions.sql on the packed build database : "));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "permission denied to create extension"));
    EXPECT_FALSE(log.has(qz::CRITICAL, "", "cannot restore the packed build database"));
    EXPECT_FALSE(log.has(qz::CRITICAL, "", "cannot drop the packed build database"));
  }
  mServer = admin;
  EXPECT_TRUE(mProperties.empty());
  EXPECT_TRUE(mBuildData.empty());
  EXPECT_EQ(workEntries(), std::vector<std::string>{});
  EXPECT_EQ(temporaryDatabases(), 0);
  // The pool may still hold sessions opened under the limited role, so they are closed before the
  // role is dropped.
  mPool.closeAndClearAllConnections();
  // PostgreSQL refuses to drop a role that still owns a database, so success here also confirms
  // that the role left none.
  EXPECT_TRUE(Exec(mServer, "DROP ROLE " + role));
}

TEST_F(ParcelaMigrationTest, CancelStopsTheInstall) {
  const std::string path = pack("2.2");
  // Set before the install starts, so this covers a cancel already requested and not one that
  // arrives midway.
  const bool cancel = true;
  EXPECT_EQ(install(path, "pass phrase", &cancel), MigrationManager::PR_Failed);
  EXPECT_EQ(workEntries(), std::vector<std::string>{});
  EXPECT_EQ(temporaryDatabases(), 0);
}

// A step that throws (modules are plug-ins) still leaves neither the
// temporary database nor the unpacked folder behind.
class ThrowingStep : public DatabaseStep {
public:
  // Covers 2.2 to 3.2 in one step, so a manager given this step alone still finds a path and gets
  // as far as running it.
  ThrowingStep() : DatabaseStep(2, 2, 3, 2) {}
  bool migrate(MigrationManager::DataGroup, kv::migration::MigrationContext&) override {
    throw std::runtime_error("step failed");
  }
};

TEST_F(ParcelaMigrationTest, ThrowingStepLeavesNoFolderNorDatabase) {
  const std::string path = pack("2.2");
  VersionDescriptor current;
  current.addVersion(Version("KV_PROJECT_DB", 3, 2));
  mManager = std::make_unique<ScriptMigrationManager>(
      &mPool, nullptr, std::vector<kv::migration::MigrationModuleInterface*>{new ThrowingStep},
      nullptr, current);
  // The minimum belongs to the manager object, so the replacement needs it set again before it
  // takes a package written with the low test count.
  mManager->setMinimumKeyIterations(kTestIterations);
  // The exception reaches the caller unchanged, so the checks below look at what was cleaned up
  // while it passed through the manager.
  EXPECT_THROW(install(path, "pass phrase"), std::runtime_error);
  EXPECT_EQ(workEntries(), std::vector<std::string>{});
  EXPECT_EQ(temporaryDatabases(), 0);
}

} // namespace

namespace {

// A step that tells it started (a file in the data folder's parent) and
// never ends: the process running it is killed there.
class EndlessStep : public DatabaseStep {
public:
  explicit EndlessStep(std::string marker) : DatabaseStep(2, 2, 3, 2), mMarker(std::move(marker)) {}
  bool migrate(MigrationManager::DataGroup, kv::migration::MigrationContext&) override {
    // The temporary stream is destroyed at the end of this statement, which closes the marker file
    // before the wait begins.
    std::ofstream(mMarker) << "started";
    // pause() returns after a handled signal, hence the loop. SIGKILL cannot be handled, so it
    // ends the process here without running any destructor.
    for (;;) ::pause();
  }

private:
  std::string mMarker;
};

TEST_F(ParcelaMigrationTest, WhatAKilledInstallLeftIsSweptButNeverWhatIsInUse) {
  const std::string path = pack("2.2");
  const std::string marker = mRoot + "/started";
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Connections inherited through fork would share their sockets with the parent, so the child
    // makes a pool and a manager of its own and leaves the fixture's alone.
    qz::pg::qzPostgreConnectionPool pool("ParcelaMigrationChild");
    VersionDescriptor current;
    current.addVersion(Version("KV_PROJECT_DB", 3, 2));
    ScriptMigrationManager manager(&pool, nullptr, {new EndlessStep(marker)}, nullptr, current);
    manager.setMinimumKeyIterations(kTestIterations);
    std::string unpack, data;
    qz::qzVariant::qzVariantMapImpl properties;
    // Not expected to return, as the step waits until it is killed. Should it return, the _exit
    // below ends the child there, before it can run the rest of the test or the parent's exit
    // handlers.
    manager.migrateParcela(path, "pass phrase", mWork, mServer, properties, unpack, data, nullptr);
    ::_exit(1);
  }
  // The outcome is stored and asserted only after the child has been killed and reaped, so a wait
  // that times out does not leave an endless process behind.
  const bool started = qztest::WaitFor([&] { return qz::qzDirUtils::FileExistsUtf8(marker); });
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  ASSERT_TRUE(started);
  ASSERT_EQ(temporaryDatabases(), 1);
  // The killed process's sessions end once the server sees it gone.
  std::string sessions;
  // PostgreSQL does not drop a database that still has sessions, so a sweep started too early
  // would leave it in place.
  ASSERT_TRUE(qztest::WaitFor([&] {
    return Exec(mServer,
                "SELECT count(*) FROM pg_stat_activity WHERE datname LIKE 'qz\\_parcela\\_%'",
                &sessions) &&
           sessions == "0";
  }));

  // A held name stays through a sweep, a left one goes.
  const std::string held = "qz_parcela_00112233445566778899aabb";
  {
    // The name is claimed before its database is created and stays claimed up to the closing
    // brace. After that the database is a leftover like the killed process's one.
    const qz::pg::qzPostgreTemporaryName claim(mServer, held);
    ASSERT_TRUE(claim.isHeld()) << claim.getLastError();
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(held)));
    // Two databases match the prefix at this point, the killed install's and the held one. The
    // count of 1 afterwards means that just the first was dropped.
    EXPECT_TRUE(MigrationManager::DropLeftoverParcelaDatabases(mServer, nullptr));
    EXPECT_EQ(temporaryDatabases(), 1);
  }
  // The next installation sweeps first.
  ASSERT_EQ(install(path, "pass phrase"), MigrationManager::PR_Done);
  // Zero covers the formerly held database as well as the one this install made for its own
  // migration.
  EXPECT_EQ(temporaryDatabases(), 0);
}

// A full disk or a server that is gone are told apart from a package that
// does not open: the user must not be sent after the pass phrase.
TEST_F(ParcelaMigrationTest, AFullDiskOrALostServerIsNoUnreadablePackage) {
  std::string noise(1u << 20, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull; // incompressible: the entry is as large unpacked
  for (char& c : noise) {
    // Xorshift from a fixed non-zero state: the bytes are the same in every run and the state
    // cannot fall to zero, which would give zeros from then on.
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    c = static_cast<char>(state);
  }
  const std::string path = pack("3.2", {parcelatest::Entry::Bytes("high_0.bin", noise)});
  {
    // Set after pack(), because the package itself is about 1 MiB and would not fit under a limit
    // of 256 KiB. The limit ends with the block, so the later installs have room again.
    const qztest::ScopedFileSizeLimit room(256u << 10);
    EXPECT_EQ(install(path, "pass phrase"), MigrationManager::PR_NoRoom);
  }
  EXPECT_EQ(workEntries(), std::vector<std::string>{});

  const qz::pg::qzPostgreConnectionParameters server = mServer;
  mServer.mPort = 1; // nothing listens there
  EXPECT_EQ(install(path, "pass phrase"), MigrationManager::PR_ServerLost);
  EXPECT_EQ(workEntries(), std::vector<std::string>{});
  mServer = server;
  // The same package installs once the server settings are back, so the two refusals above came
  // from the surroundings and not from the package.
  EXPECT_EQ(install(path, "pass phrase"), MigrationManager::PR_Done);
}

} // namespace
