// Generation project statuses, project databases, the event queue, the
// salted hash and the asset database design upgrade.

#include "ProxyTestSupport.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/MigrationParameters.h>

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using kv::proxy::ProjectStatus;
using kv::proxy::ProxyDb;
using proxytest::ProxySql;

// Runs the proxy database class against a live PostgreSQL database opened in the generator role,
// and checks its results through a second path, raw SQL sent by ProxySql. The fixture's mDb is
// shared state: its mModifications counter grows with accepted changes, so the tests compare
// differences and not absolute values. Status changes, project database registrations and events
// are written, read back and then refused on bad input. The status names, value comparisons and
// salted hash need no database. The last test drives the design migration with an in-memory step
// that records which projects it was asked to migrate.
class ProjectsTest : public proxytest::ProxyDbTest {
protected:
  void SetUp() override { open(kv::proxy::PR_Generator); }
  void addProject(const std::string& id, ProjectStatus status) {
    // Plain SQL sets the start status, so a case can begin in a state without passing the guard
    // under test. The text 'old' marks the time stamp: a different value later shows that a status
    // call wrote it. The id is pasted into the statement unescaped and must not hold a single
    // quote.
    ProxySql("INSERT INTO \"GenerationAdministration\".\"Projects\" (projectid, projectstatus, "
             "statuschangetimestamp) VALUES ('" + id + "', " + std::to_string(status) + ", 'old')");
  }
};

TEST_F(ProjectsTest, GuardedTransitions) {
  struct Case {
    ProjectStatus from;
    ProjectStatus to;
    // The text also decides the expected result, since an accepted transition must leave the error
    // empty.
    const char* error; // empty: accepted
  };
  // The guard depends on the pair and its direction: idle to badversion passes, badversion to idle
  // does not. Setting missingpgdb again on a project that already has it is accepted, while
  // reaching it from idle is refused.
  const Case cases[] = {
      {kv::proxy::PS_LockUpdating, kv::proxy::PS_LockBuilding,
       "Fail to set status to lockbuilding, current status is lockupdating"},
      {kv::proxy::PS_Idle, kv::proxy::PS_Idle, ""},
      {kv::proxy::PS_Idle, kv::proxy::PS_LockBuilding, ""},
      {kv::proxy::PS_LockBuilding, kv::proxy::PS_LockSyncMetadata, ""},
      {kv::proxy::PS_LockUpdating, kv::proxy::PS_ConnectorError, ""},
      {kv::proxy::PS_ConnectorError, kv::proxy::PS_LockUpdating, ""},
      {kv::proxy::PS_Idle, kv::proxy::PS_BadVersion, ""},
      {kv::proxy::PS_BadVersion, kv::proxy::PS_Idle,
       "Fail to set status to idle, current status is badversion"},
      {kv::proxy::PS_Idle, kv::proxy::PS_MissingPgDb,
       "Fail to set status to missingpgdb, current status is idle"},
      {kv::proxy::PS_MissingPgDb, kv::proxy::PS_MissingPgDb, ""},
      {kv::proxy::PS_Idle, static_cast<ProjectStatus>(6), "unhandled project status ''"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A project per case, proj0, proj1 and so on, keeps one transition from setting the start
    // state of the next.
    const std::string project = "proj" + std::to_string(index++);
    SCOPED_TRACE(project);
    addProject(project, c.from);
    const int modifications = mDb.mModifications;
    std::string error;
    const bool accepted = c.error[0] == '\0';
    EXPECT_EQ(mDb.setProjectStatus(project, c.to, error), accepted);
    EXPECT_EQ(error, c.error);
    // A repeated status counts as a change too: idle to idle is accepted and adds 1, a refused
    // transition adds 0.
    EXPECT_EQ(mDb.mModifications - modifications, accepted ? 1 : 0);
    std::string stamp;
    const ProjectStatus now = mDb.getProjectStatus(project, &stamp);
    EXPECT_EQ(now, accepted ? c.to : c.from);
    // The time stamp moves whenever the statement found the project.
    if (c.to != 6) {
      // This includes refused transitions: proj0 stays lockupdating, yet its stamp no longer reads
      // 'old'. The stamp is thus no proof that the status changed.
      EXPECT_NE(stamp, "old");
    }
  }
  std::string error;
  EXPECT_FALSE(mDb.setProjectStatus("missing", kv::proxy::PS_Idle, error));
  EXPECT_EQ(error, "Fail to update, project is missing");
  qzpgtest::LogCapture log;
  // The form without an error argument reports through the log, joining the project, the wanted
  // status name and the reason.
  EXPECT_FALSE(mDb.setProjectStatus("missing", kv::proxy::PS_Idle));
  EXPECT_NE(log.all().find("Fail to set projectstatus of 'missing' to 'idle' Fail to update, project is missing"),
            std::string::npos)
      << log.all();
}

TEST_F(ProjectsTest, OnlyAGeneratorHasProjects) {
  ASSERT_TRUE(proxytest::MakeProxyDatabase(kv::proxy::PR_Static));
  ASSERT_TRUE(mDb.openProxyConnection());
  std::string error = "kept";
  EXPECT_FALSE(mDb.setProjectStatus("p", kv::proxy::PS_Idle, error));
  // In another role the call fails without touching the error text, so a caller cannot rely on a
  // message here. The stamp below, in contrast, is emptied.
  EXPECT_EQ(error, "kept");
  std::string stamp = "x";
  EXPECT_EQ(mDb.getProjectStatus("p", &stamp), kv::proxy::PS_Unknown);
  EXPECT_EQ(stamp, "");
  // The static form works on any connection with the projects table.
  mDb.closeProxyConnection();
  // This connection is constructed but not opened, and the static form must notice that itself and
  // say so in the error.
  qz::pg::qzPostgreConnection closed(qzpgtest::Params());
  EXPECT_FALSE(ProxyDb::SetProjectStatus(closed, "p", kv::proxy::PS_Idle, error));
  EXPECT_EQ(error, "Connection is not open");
}

TEST(ProjectStatusNames, BothWays) {
  struct Case {
    const char* text;
    int status;
  };
  // The match is exact: a capital letter or a trailing blank gives 0, as an unknown text does. Two
  // texts share status 1, so turning a status into text and back need not return the first text.
  const Case fromText[] = {{"errorfeeding", 1}, {"connectorerror", 1}, {"idle", 2}, {"Idle", 0},
                           {"idle ", 0},        {"unknown", 0},        {"badversion", 14}, {"", 0}};
  for (const Case& c : fromText) EXPECT_EQ(ProxyDb::ProjectStatusFromString(c.text), c.status) << c.text;
  EXPECT_STREQ(ProxyDb::ProjectStatusToString(kv::proxy::PS_LockSyncMetadata), "locksyncmetadata");
  // A number without a name gives an empty string and not null, which is what shows between the
  // quotes of "unhandled project status ''".
  EXPECT_STREQ(ProxyDb::ProjectStatusToString(static_cast<ProjectStatus>(6)), "");
}

TEST(GenerationProjectValue, CopyOfNonPrimaryInformation) {
  ProxyDb::GenerationProject mine, theirs;
  mine.mProjectId = theirs.mProjectId = "p";
  theirs.mProjectProperties = "props";
  // Set on one side alone, so that the equality after the copy proves the footprint is ignored by
  // the comparison.
  theirs.mDiskFootprint = 10;
  EXPECT_NE(mine, theirs);
  EXPECT_TRUE(mine.copyNonPrimarilyPgInformation(theirs));
  EXPECT_EQ(mine, theirs); // the footprint takes no part
  // The result tells whether something changed: the second copy finds equal values and returns
  // false.
  EXPECT_FALSE(mine.copyNonPrimarilyPgInformation(theirs));
  ProxyDb::GenerationProject other;
  other.mProjectId = "q";
  other.mProjectStatus = kv::proxy::PS_Idle;
  // Different project ids block the copy altogether, so the idle status of q does not reach p.
  EXPECT_FALSE(mine.copyNonPrimarilyPgInformation(other));
  EXPECT_EQ(mine.mProjectStatus, kv::proxy::PS_Unknown);
}

TEST_F(ProjectsTest, ProjectDatabases) {
  ASSERT_TRUE(mDb.registerProjectDbInfo("p2", "assetdb", false));
  ASSERT_TRUE(mDb.registerProjectDbInfo("p1", "metadataindex", true));
  ASSERT_TRUE(mDb.registerProjectDbInfo("p1", "assetdb", true));
  ASSERT_TRUE(mDb.registerProjectDbInfo("p3", "metadatastore", true));
  qzpgtest::LogCapture log;
  // Project and type together form the key. p1 may hold several types, but a second p1/assetdb is
  // refused and logged.
  EXPECT_FALSE(mDb.registerProjectDbInfo("p1", "assetdb", true));
  EXPECT_NE(log.all().find("Fail to register project db info "), std::string::npos);

  std::list<kv::proxy::tProxyProjectDbInfo> list;
  ASSERT_TRUE(mDb.getProxyProjectDbInfoList(list, "assetdb", "metadataindex"));
  std::vector<std::string> seen;
  for (const auto& info : list) seen.push_back(info.mProjectId + "/" + info.mDbType);
  // The result comes sorted by project and then type although p2 was registered first. p3 has
  // neither of the requested types and drops out.
  EXPECT_EQ(seen, (std::vector<std::string>{"p1/assetdb", "p1/metadataindex", "p2/assetdb"}));
  ASSERT_TRUE(mDb.getProxyProjectDbInfoList(list));
  EXPECT_EQ(list.size(), 4u);
  // The quote in the type must reach the server as data. The call succeeds with no match and also
  // clears the four entries left from the previous call.
  ASSERT_TRUE(mDb.getProxyProjectDbInfoList(list, "it's"));
  EXPECT_TRUE(list.empty());

  int modifications = mDb.mModifications;
  // Writing the value already stored succeeds but is not counted as a modification; the flip to
  // false just below counts as one.
  EXPECT_TRUE(mDb.updateProjectDbInfo("p1", "assetdb", true));
  EXPECT_EQ(mDb.mModifications, modifications);
  EXPECT_TRUE(mDb.updateProjectDbInfo("p1", "assetdb", false));
  EXPECT_EQ(mDb.mModifications, modifications + 1);
  EXPECT_TRUE(mDb.isProjectDbInfoRegistered("p1", "assetdb"));
  EXPECT_FALSE(mDb.isProjectDbInfoRegistered("p1", "assetindex"));
  EXPECT_TRUE(mDb.unregisterProjectDbInfo("p1", "assetdb"));
  EXPECT_FALSE(mDb.isProjectDbInfoRegistered("p1", "assetdb"));

  // The argument lists the projects to keep. Of p1/metadataindex, p2/assetdb and p3/metadatastore,
  // still registered at this point, p2 alone survives.
  ASSERT_TRUE(mDb.removeDbWhoseProjectIsNotInList({"p2"}));
  ASSERT_TRUE(mDb.getProxyProjectDbInfoList(list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().mProjectId, "p2");
  // An empty keep list removes all registrations; it does not mean "no restriction".
  ASSERT_TRUE(mDb.removeDbWhoseProjectIsNotInList({}));
  ASSERT_TRUE(mDb.getProxyProjectDbInfoList(list));
  EXPECT_TRUE(list.empty());
}

TEST(ProxyProjectDbInfoValue, OrderAndEquality) {
  // The project is compared before the type: c sorts before d because p1 precedes p2, although
  // metadataindex follows assetdb. The flag takes no part, so a and b are equal and neither is
  // less.
  const kv::proxy::tProxyProjectDbInfo a{"assetdb", "p1", true}, b{"assetdb", "p1", false},
      c{"metadataindex", "p1", true}, d{"assetdb", "p2", true};
  EXPECT_EQ(a, b);
  EXPECT_LT(a, c);
  EXPECT_LT(c, d);
  EXPECT_FALSE(a < b);
}

TEST_F(ProjectsTest, EventQueue) {
  std::string data = "stale";
  // Popping from an empty queue returns false and also clears the caller's buffer, so old data
  // cannot pass for an event.
  EXPECT_FALSE(mDb.popEvent(data));
  EXPECT_EQ(data, "");

  // mkstemp writes the final name into this array, so it must be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/proxyeventXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "from file", 9), 9);
  close(fd);
  const int modifications = mDb.mModifications;
  ASSERT_TRUE(mDb.pushEvent("first", ProxyDb::EDT_Text));
  ASSERT_TRUE(mDb.pushEvent("c2Vjb25k", ProxyDb::EDT_Base64));
  ASSERT_TRUE(mDb.pushEvent(path, ProxyDb::EDT_File));
  // A type number outside the named ones is accepted, and its empty text comes back as an empty
  // event. An empty result is therefore told from an empty queue by the return value alone.
  ASSERT_TRUE(mDb.pushEvent("", static_cast<ProxyDb::EventDataType>(7)));
  EXPECT_EQ(mDb.mModifications, modifications);
  // Removed before the event is popped: the content must have been read at push time, since the
  // queue still delivers "from file".
  std::remove(path);

  qzpgtest::LogCapture log;
  EXPECT_FALSE(mDb.pushEvent(path, ProxyDb::EDT_File));
  EXPECT_NE(log.all().find(std::string("Fail to open file ") + path), std::string::npos);
  // Texts that are not Base64 of anything, a lone character among them.
  for (const char* text : {"not base64!", "A", "=", "QUJD\n"})
    EXPECT_FALSE(mDb.pushEvent(text, ProxyDb::EDT_Base64)) << text;
  EXPECT_FALSE(mDb.pushEvent("/tmp", ProxyDb::EDT_File)); // a folder has no content
  // The refused pushes left no row behind; the four accepted ones remain.
  EXPECT_EQ(ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"Events\""), "4");

  // First in, first out, with Base64 and file events delivered as their decoded content. Popping
  // removes the event, so the fifth pop fails.
  for (const char* expected : {"first", "second", "from file", ""}) {
    ASSERT_TRUE(mDb.popEvent(data));
    EXPECT_EQ(data, expected);
  }
  EXPECT_FALSE(mDb.popEvent(data));
}

// Computes the expected digest straight from OpenSSL, so createHash is compared with an
// independent result.
std::vector<char> Sha512(const std::string& bytes) {
  std::vector<char> digest(SHA512_DIGEST_LENGTH);
  SHA512(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

TEST(ProxyDbHash, SaltedSha512) {
  proxytest::TestProxyDb db;
  std::vector<char> hash;
  db.createHash({}, "secret", hash);
  // The hashed bytes are the password followed by a salt field of 128 bytes, filled up with zeros.
  // A salt of two bytes is followed by 126 zeros, an empty one is all zeros.
  EXPECT_EQ(hash, Sha512("secret" + std::string(128, '\0')));
  const std::vector<char> salt(128, 's');
  db.createHash(salt, "secret", hash);
  EXPECT_EQ(hash, Sha512("secret" + std::string(128, 's')));
  db.createHash({'a', 'b'}, "", hash);
  EXPECT_EQ(hash, Sha512("ab" + std::string(126, '\0')));

  qzpgtest::LogCapture log;
  // One byte over the field size is refused, not cut. The hash still holds the previous digest
  // here and must come back empty.
  db.createHash(std::vector<char>(129, 's'), "secret", hash);
  EXPECT_TRUE(hash.empty());
  EXPECT_NE(log.all().find("Fail to create hash"), std::string::npos);

  // The byte ab is negative where char is signed, so it must be widened as unsigned to give two
  // digits.
  EXPECT_EQ(ProxyDb::ByteaToHexString({'\x00', '\xab', '\x7f'}), "00ab7f");
  EXPECT_EQ(ProxyDb::ByteaToHexString({}), "");
}

// A step for the asset database design: versions per project kept in memory,
// as the real step keeps them in each project's asset database.
class AssetDesignStep : public kv::migration::MigrationModuleInterface {
public:
  AssetDesignStep() {
    // One source version, 1.0, and one target, 2.0: a project at 1 needs the step, a project at 2
    // is already done.
    mSources.addVersion(kv::migration::Version("KV_ASSET_DB", 1, 0));
    mTargets.addVersion(kv::migration::Version("KV_ASSET_DB", 2, 0));
  }
  const kv::migration::VersionDescriptor& getTargetVersion() const override { return mTargets; }
  const kv::migration::VersionMultiContainer& getSourceVersions() const override { return mSources; }
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup group,
                         kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& current) override {
    current.clear();
    const auto found = mVersions.find(context.getParameters().mProjectDbName);
    // A project absent from mVersions counts as unreadable. The test below uses this to make a run
    // fail.
    if (group != kv::migration::MigrationManager::DG_AssetDesignCouchDb || found == mVersions.end())
      return false;
    current.addVersion(kv::migration::Version("KV_ASSET_DB", found->second, 0));
    return true;
  }
  bool migrate(kv::migration::MigrationManager::DataGroup, kv::migration::MigrationContext& context) override {
    mMigrated.push_back(context.getParameters().mProjectDbName);
    // Storing the target version makes a later getCurrentVersion report 2, so the project no
    // longer looks outdated.
    mVersions[context.getParameters().mProjectDbName] = 2;
    return true;
  }
  std::map<std::string, int> mVersions;
  std::vector<std::string> mMigrated;

private:
  kv::migration::VersionDescriptor mTargets;
  kv::migration::VersionMultiContainer mSources;
};

TEST_F(ProjectsTest, AssetDesignsAreMigratedPerProject) {
  // The raw pointer goes to the manager and is not deleted here. The test keeps it to set versions
  // and read the record while the manager is in scope.
  auto* step = new AssetDesignStep;
  kv::migration::VersionDescriptor current;
  current.addVersion(kv::migration::Version("KV_ASSET_DB", 2, 0));
  kv::migration::MigrationManager manager(nullptr, nullptr, {step}, nullptr, current);
  kv::migration::MigrationParameters parameters;
  parameters.mPgParameters = qzpgtest::Params("postgres");

  // No asset database registered: nothing to do.
  EXPECT_TRUE(ProxyDb::MigrateDesignOfCouchDbs(manager, parameters));
  ASSERT_TRUE(mDb.registerProjectDbInfo("b", "assetdb", true));
  ASSERT_TRUE(mDb.registerProjectDbInfo("a", "assetdb", false));
  ASSERT_TRUE(mDb.registerProjectDbInfo("c", "metadataindex", true));
  // c has no entry on purpose: it registers a metadataindex, and a run that looked at it would
  // fail on the missing version.
  step->mVersions = {{"a", 1}, {"b", 2}};
  EXPECT_TRUE(ProxyDb::MigrateDesignOfCouchDbs(manager, parameters));
  // b is already at 2 and is left alone. a is migrated although it was registered with the flag
  // false.
  EXPECT_EQ(step->mMigrated, std::vector<std::string>{"a"});

  // A project whose design cannot be read stops the run.
  ASSERT_TRUE(mDb.registerProjectDbInfo("0", "assetdb", true));
  qzpgtest::LogCapture log;
  // Project 0 has no entry in mVersions, so reading its current version fails and the log names
  // it.
  EXPECT_FALSE(ProxyDb::MigrateDesignOfCouchDbs(manager, parameters));
  EXPECT_NE(log.all().find("Fail to migrate design of assetdb 0"), std::string::npos) << log.all();

  // No proxy database: the opening fails.
  mDb.closeProxyConnection();
  // PostgreSQL refuses a plain drop while a session is connected, so mDb is closed first.
  proxytest::DropProxyDatabase();
  EXPECT_FALSE(ProxyDb::MigrateDesignOfCouchDbs(manager, parameters));
}

} // namespace
