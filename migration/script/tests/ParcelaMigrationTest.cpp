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

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreRestore.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzDirUtils.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

using kv::migration::MigrationManager;
using kv::migration::ScriptMigrationManager;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;

constexpr std::uint32_t kTestIterations = 1000;

using parcelatest::ReadFile;

bool Exec(const qz::pg::qzPostgreConnectionParameters& parameters, const std::string& sql,
          std::string* firstValue = nullptr) {
  qz::pg::qzPostgreConnection connection(parameters);
  if (!connection.open()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(connection);
  const bool ok = query.execSynchronous(sql);
  EXPECT_TRUE(ok) << query.getLastErrorMsg();
  if (ok && firstValue) *firstValue = query.getResult().getValueAsText(0, 0);
  return ok;
}

const char* const kVersionSql =
    "SELECT jsondata->>'buildversion' FROM \"ZeRirAro\".\"BuildProperties\" WHERE id=1";

// One step of the fake chain: reads "KV_PROJECT_DB" from the build database
// of the context and moves it from `from` to `to`.
class DatabaseStep : public kv::migration::MigrationModuleInterface {
public:
  DatabaseStep(int fromMajor, int fromMinor, int toMajor, int toMinor) {
    mSources.addVersion(Version("KV_PROJECT_DB", fromMajor, fromMinor));
    mTarget.addVersion(Version("KV_PROJECT_DB", toMajor, toMinor));
  }
  const VersionDescriptor& getTargetVersion() const override { return mTarget; }
  const VersionMultiContainer& getSourceVersions() const override { return mSources; }
  bool getCurrentVersion(MigrationManager::DataGroup group, kv::migration::MigrationContext& context,
                         VersionDescriptor& current) override {
    if (group != MigrationManager::DG_ParcelaDirectory) return false;
    // The unpacked folder is where the steps find the build's files.
    if (!qz::qzDirUtils::FileExistsUtf8(context.getParameters().mDataFolder + "/high_1.bin")) return false;
    qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                             context.getParameters().mPgParameters,
                                             qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (!locker.isConnectionValid()) return false;
    qz::pg::qzPostgreSynchronousGenericQuery query(locker);
    if (!query.execSynchronous(kVersionSql)) return false;
    current.addOrReplaceVersion(Version("KV_PROJECT_DB", query.getResult().getValueAsText(0, 0)));
    return true;
  }
  bool migrate(MigrationManager::DataGroup, kv::migration::MigrationContext& context) override {
    qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                             context.getParameters().mPgParameters,
                                             qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    const Version to = mTarget.getVersion("KV_PROJECT_DB");
    qz::pg::qzPostgreSynchronousGenericQuery query(locker);
    return locker.isConnectionValid() &&
           query.execSynchronous("UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = "
                                 "jsonb_set(jsondata::jsonb, '{buildversion}', to_jsonb('" +
                                 to.toSignedVersionString() + "'::text))::json WHERE id=1");
  }

private:
  VersionMultiContainer mSources;
  VersionDescriptor mTarget;
};

class ParcelaMigrationTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/qzparcelamigration.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
    mWork = mRoot + "/builds";
    ASSERT_TRUE(qz::qzDirUtils::MkpathUtf8(mWork));
    mServer = qzpgtest::Params("postgres");
    VersionDescriptor current;
    current.addVersion(Version("KV_PROJECT_DB", 3, 2));
    mManager = std::make_unique<ScriptMigrationManager>(
        &mPool, nullptr,
        std::vector<kv::migration::MigrationModuleInterface*>{new DatabaseStep(2, 2, 3, 0),
                                                              new DatabaseStep(3, 0, 3, 2)},
        nullptr, current);
    mManager->setMinimumKeyIterations(kTestIterations);
  }
  void TearDown() override {
    mManager.reset();
    qz::qzDirUtils::ClearFolderUtf8(mRoot, true);
  }

public:
  // A build database at `version`, dumped as the package's "data.pg".
  std::string makeDump(const std::string& version) {
    qz::pg::qzPostgreConnectionParameters source = qzpgtest::Params(qzpgtest::Unique("parcela_source"));
    qz::pg::qzPostgreConnection::DropPgDb(source);
    EXPECT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(source));
    Exec(source, "CREATE SCHEMA \"Metadata\"; CREATE SCHEMA \"ZeRirAro\";"
                 "CREATE TABLE \"Metadata\".\"Docs\" (id int PRIMARY KEY, body text);"
                 "INSERT INTO \"Metadata\".\"Docs\" VALUES (1, 'doc');"
                 "CREATE TABLE \"ZeRirAro\".\"BuildProperties\" (id int PRIMARY KEY, jsondata json);"
                 "INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES (1, '{\"buildid\": \"{b1}\", "
                 "\"projectid\": \"p1\", \"buildversion\": \"" + version + "\"}');");
    const std::string path = mRoot + "/data.pg";
    EXPECT_TRUE(qz::pg::qzPostgreDump::dumpDb({"Metadata", "ZeRirAro"}, source, 259, 6, path));
    qz::pg::qzPostgreConnection::DropPgDb(source);
    return ReadFile(path);
  }

  std::string pack(const std::string& version, std::vector<parcelatest::Entry> extra = {},
                   bool withDump = true, std::uint32_t iterations = kTestIterations) {
    qz::qzVariant::qzVariantMapImpl properties;
    properties["buildid"] = std::string("{b1}");
    properties["projectid"] = std::string("p1");
    properties["buildversion"] = version;
    std::vector<parcelatest::Entry> entries;
    if (withDump) entries.push_back(parcelatest::Entry::Bytes("data.pg", makeDump(version)));
    entries.push_back(parcelatest::Entry::Bytes("data.cdb", "documents"));
    entries.push_back(parcelatest::Entry::Bytes("high_1.bin", std::string("\x03\0\0\0", 4)));
    for (auto& entry : extra) entries.push_back(std::move(entry));
    const std::string path = mRoot + "/build.parcela";
    EXPECT_TRUE(parcelatest::WriteParcela(path, "pass phrase", properties, entries, {iterations}));
    return path;
  }

  std::int32_t install(const std::string& path, const std::string& passPhrase,
                       const bool* cancel = nullptr) {
    mProperties.clear();
    return mManager->migrateParcela(path, passPhrase, mWork, mServer, mProperties, mUnpack,
                                    mBuildData, cancel);
  }

  int temporaryDatabases() {
    std::string count;
    Exec(mServer, "SELECT count(*) FROM pg_database WHERE datname LIKE 'qz\\_parcela\\_%'", &count);
    return std::stoi(count);
  }
  std::vector<std::string> workEntries() { return parcelatest::ListTree(mWork); }

  std::string mRoot;
  std::string mWork;
  qz::pg::qzPostgreConnectionParameters mServer;
  qz::pg::qzPostgreConnectionPool mPool{"ParcelaMigrationTest"};
  std::unique_ptr<ScriptMigrationManager> mManager;
  qz::qzVariant::qzVariantMapImpl mProperties;
  std::string mUnpack;
  std::string mBuildData;
};

TEST_F(ParcelaMigrationTest, CurrentPackageInstallsWithItsHeaderProperties) {
  mManager->setMinimumKeyIterations(kv::migration::buildpacker::kDefaultIterations);
  const std::string path = pack("3.2", {}, true, kv::migration::buildpacker::kDefaultIterations);
  const std::string dump = ReadFile(mRoot + "/data.pg");
  ASSERT_EQ(install(path, "pass phrase"), MigrationManager::PR_Done);
  EXPECT_EQ(mProperties.getValue("buildversion", qz::qzVariant()), qz::qzVariant("3.2"));
  EXPECT_EQ(mProperties.getValue("buildid", qz::qzVariant()), qz::qzVariant("{b1}"));
  EXPECT_EQ(qz::qzDirUtils::GetParentPathUtf8(mUnpack), mWork);
  EXPECT_EQ(mBuildData, mUnpack);
  EXPECT_EQ(ReadFile(mBuildData + "/data.cdb"), "documents");
  // Nothing migrated: the package's own dump is kept as it was.
  EXPECT_EQ(ReadFile(mBuildData + "/data.pg"), dump);
  EXPECT_EQ(temporaryDatabases(), 0);
}

TEST_F(ParcelaMigrationTest, OlderPackageIsMigratedAndDumpedBack) {
  ASSERT_EQ(install(pack("2.2"), "pass phrase"), MigrationManager::PR_Done);
  // Reloaded from the migrated database, not the header.
  EXPECT_EQ(mProperties.getValue("buildversion", qz::qzVariant()), qz::qzVariant("3.2"));
  EXPECT_EQ(temporaryDatabases(), 0);

  // The dump left in the folder is the migrated database.
  qz::pg::qzPostgreConnectionParameters check = qzpgtest::Params(qzpgtest::Unique("parcela_check"));
  qz::pg::qzPostgreConnection::DropPgDb(check);
  ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(check));
  ASSERT_TRUE(qz::pg::qzPostgreRestore::restore(check, mBuildData + "/data.pg", {}, 1, false, nullptr));
  std::string version;
  std::string body;
  Exec(check, kVersionSql, &version);
  Exec(check, "SELECT body FROM \"Metadata\".\"Docs\" WHERE id=1", &body);
  qz::pg::qzPostgreConnection::DropPgDb(check);
  EXPECT_EQ(version, "3.2");
  EXPECT_EQ(body, "doc");
}

TEST_F(ParcelaMigrationTest, RefusalsLeaveNoFolderNorDatabase) {
  struct Case {
    const char* what;
    std::function<std::string(ParcelaMigrationTest&)> make;
    const char* passPhrase;
    std::int32_t result;
  };
  const auto flipped = [](ParcelaMigrationTest& test) {
    const std::string path = test.pack("3.2");
    std::string bytes = ReadFile(path);
    bytes[bytes.size() - 200] ^= 0x40;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  };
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
    EXPECT_FALSE(qz::qzDirUtils::FileExistsUtf8(mRoot + "/x"));
    EXPECT_EQ(temporaryDatabases(), 0);
  }
}

TEST_F(ParcelaMigrationTest, CancelStopsTheInstall) {
  const std::string path = pack("2.2");
  const bool cancel = true;
  EXPECT_EQ(install(path, "pass phrase", &cancel), MigrationManager::PR_Failed);
  EXPECT_EQ(workEntries(), std::vector<std::string>{});
  EXPECT_EQ(temporaryDatabases(), 0);
}

// A step that throws (modules are plug-ins) still leaves neither the
// temporary database nor the unpacked folder behind.
class ThrowingStep : public DatabaseStep {
public:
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
  mManager->setMinimumKeyIterations(kTestIterations);
  EXPECT_THROW(install(path, "pass phrase"), std::runtime_error);
  EXPECT_EQ(workEntries(), std::vector<std::string>{});
  EXPECT_EQ(temporaryDatabases(), 0);
}

} // namespace
