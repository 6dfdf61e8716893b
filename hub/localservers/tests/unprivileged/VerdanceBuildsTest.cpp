// The operations of the local VAZ manager on builds of the local store:
// packed-build installation, renewal, removal and local sessions, each run
// through the manager on a real local cluster. Packed builds are written by
// the migration engine's test packer.

#include "VerdanceBuildFixture.h"

#include "ParcelaTestPacker.h"
#include "QzLogCapture.h"
#include "SessionFixture.h"
#include "SampleAssembly.h"
#include "SampleBuildWriter.h"
#include "SampleShapes.h"
#include "SchedulingFiles.h"
#include "SynthBuildFiles.h"

#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ProxyDbTypes.h>
#include <DaemonRelayCore/ServersSwissKnife.h>
#include <MigrationEngine/JsonDocumentPackWriter.h>
#include <MigrationEngine/MigrationEngineInit.h>
#include <TaskCore/ConfInformation.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofGeometricDbClient.h>
#include <LiveGenGraphics/GeometricDataRetrieverPoolImplementation.h>
#include <LiveGenGraphics/ofLowDefModelBuilder.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <array>
#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace {

using verdancetest::End;
using verdancetest::SearchStandIn;
namespace fs = std::filesystem;

class VerdanceBuildsTest : public verdancetest::VerdanceBuildStoreTest {
protected:
  void SetUp() override {
    VerdanceBuildStoreTest::SetUp();
    initializeOrFail();
  }

  /// A build record of `type`, optionally with a credential, a database
  /// and a folder holding one file.
  void addBuild(const std::string& id, int type, bool withCredential = false) {
    ASSERT_NE(sql("INSERT INTO \"ProxyAdministration\".\"Builds\" (dbnameorbuildid, projectid, sourcedescriptor, "
                  "verdtype) VALUES ('" + id + "', 'p1', '', " + std::to_string(type) + ")"),
              "ERROR");
    if (withCredential) {
      ASSERT_NE(sql("SELECT \"ProxyAdministration\".add_credentials('" + id + "', 4102444800000)"), "ERROR");
    }
  }
  void addDatabaseAndFolder(const std::string& id) {
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(connection(id)));
    fs::create_directories(workingFolder() + "/" + id);
    std::ofstream(workingFolder() + "/" + id + "/ld.ofgeom") << "geometry";
  }
  static bool hasDatabase(const std::string& id) {
    return sql("SELECT count(*) FROM pg_database WHERE datname = '" + id + "'", "postgres") == "1";
  }
  static std::string recordOf(const std::string& id) {
    return sql("SELECT verdtype::text || ' ' || status::text FROM \"ProxyAdministration\".\"Builds\" WHERE "
               "dbnameorbuildid = '" + id + "'");
  }
  static std::string credentials(const std::string& id) {
    return sql("SELECT count(*) FROM \"ProxyAdministration\".\"BuildCredentials\" WHERE dbnameorbuildid = '" + id +
               "'");
  }
};

TEST_F(VerdanceBuildsTest, RenewalTakesDownloadedBuildsOnly) {
  addBuild("{downloaded}", 1, true);
  addBuild("{packed}", 2);
  const struct {
    const char* mId;
    bool mSuccess;
    const char* mMessage;
  } cases[] = {
      {"{downloaded}", true, ""},
      {"{packed}", false, "Failed to renew build, cannot renew this particular database"},
      {"{unknown}", false, "Failed to renew build, database is not installed"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mId);
    const End end = ended(manager().renewBuild(row.mId, 4200000000000));
    EXPECT_EQ(end.mOperation, kv::VerdanceProxy::RenewBuild);
    EXPECT_EQ(end.mSuccess, row.mSuccess);
    EXPECT_EQ(end.mMessage, row.mMessage);
  }
  EXPECT_EQ(sql("SELECT exptime::text FROM \"ProxyAdministration\".\"BuildCredentials\" "
                "WHERE dbnameorbuildid = '{downloaded}'"),
            "4200000000000");
}

TEST_F(VerdanceBuildsTest, RemovalDropsRecordDatabaseAndFolder) {
  addBuild("{both}", 3, true);
  addDatabaseAndFolder("{both}");
  addBuild("{downloaded}", 1, true);
  addDatabaseAndFolder("{downloaded}");

  End end = ended(manager().removeBuild("{both}"));
  EXPECT_TRUE(end.mSuccess) << end.mMessage;
  EXPECT_EQ(recordOf("{both}"), "");
  EXPECT_FALSE(hasDatabase("{both}"));
  EXPECT_FALSE(fs::exists(workingFolder() + "/{both}"));

  end = ended(manager().removeBuild("{downloaded}"));
  EXPECT_TRUE(end.mSuccess) << end.mMessage;
  EXPECT_EQ(credentials("{downloaded}"), "0");
  EXPECT_FALSE(hasDatabase("{downloaded}"));

  // What a failed removal left goes at the next call, which still says so.
  addDatabaseAndFolder("{left}");
  end = ended(manager().removeBuild("{left}"));
  EXPECT_FALSE(end.mSuccess);
  EXPECT_EQ(end.mMessage, "Build {left} appears not to be installed");
  EXPECT_FALSE(hasDatabase("{left}"));
  EXPECT_FALSE(fs::exists(workingFolder() + "/{left}"));
}

// What an installation killed before its own clean-up left: a temporary
// package database, and a restore role with its password that owns what it
// restored into a build database nobody registered. The full clean-up takes
// them (the role after the build database); names only like them stay.
TEST_F(VerdanceBuildsTest, TheFullCleanUpSweepsWhatAKilledInstallationLeft) {
  const std::string parcela = "qz_parcela_0123456789abcdef01234567";
  const std::string role = "qz_restore_0123456789abcdef";
  const std::string build = "{00000000-0000-4000-8000-0000000000f1}";
  for (const std::string& name : {parcela, std::string("qz_parcela_keep"), build})
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(connection(name))) << name;
  for (const std::string& statement : {"CREATE ROLE " + role + " LOGIN PASSWORD 'left'",
                                       std::string("CREATE ROLE qz_restore_keep")})
    ASSERT_NE(sql(statement, "postgres"), "ERROR") << statement;
  for (const std::string& statement :
       {std::string("CREATE TABLE restored (id int)"), "ALTER TABLE restored OWNER TO " + role})
    ASSERT_NE(sql(statement, build), "ERROR") << statement;

  const End end = ended(manager().cleanUp());
  EXPECT_TRUE(end.mSuccess) << end.mMessage;
  EXPECT_FALSE(hasDatabase(parcela));
  EXPECT_FALSE(hasDatabase(build));
  EXPECT_TRUE(hasDatabase("qz_parcela_keep"));
  EXPECT_EQ(
      sql("SELECT string_agg(rolname, ',') FROM pg_roles WHERE rolname LIKE 'qz\\_restore\\_%'",
          "postgres"),
      "qz_restore_keep");
  qz::pg::qzPostgreConnection::DropPgDb(connection("qz_parcela_keep"));
  sql("DROP ROLE qz_restore_keep", "postgres");
}

TEST_F(VerdanceBuildsTest, RemovalRefusesIdsReachingOutsideTheWorkingFolder) {
  const std::string outside = dataFolder() + "/keep.txt";
  std::ofstream(outside) << "kept";
  for (const char* id : {"..", ".", "../builds", "a/b", "a\\b", "a\nb"}) {
    SCOPED_TRACE(id);
    const End end = ended(manager().removeBuild(id));
    EXPECT_FALSE(end.mSuccess);
    EXPECT_EQ(end.mMessage, "Invalid build id");
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(workingFolder()));
}

/// Builds a local session can be opened on: the build's database with its
/// comment and its role, and the project's document-store role.
class VerdanceSessionTest : public VerdanceBuildsTest {
protected:
  // The build is made by hand with what a session reads, quicker than
  // packing and installing one (ParcelaInstallTest opens an installed one).
  void makeSessionBuild(const std::string& id, const char* comment) {
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(connection(id)));
    ASSERT_TRUE(script(qzbuildtest::SessionBuildSchema(), id));
    ASSERT_TRUE(script("CREATE SCHEMA \"MetadataCache\"; CREATE TABLE \"MetadataCache\".\"Confs\" (confid text "
                       "PRIMARY KEY, json text, query text, confdocseq int8 DEFAULT 0, lastconforlinkmdseq int8 "
                       "DEFAULT 0, partinstancesleavesrangecache int4[], cachetimestamp timestamp);",
                       id));
    ASSERT_TRUE(script("DO $$ BEGIN EXECUTE format('CREATE ROLE %I NOLOGIN', 'build_usr_" + id +
                           "'); IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'build_usr_p1_docstore') "
                           "THEN CREATE ROLE build_usr_p1_docstore NOLOGIN; END IF; END $$",
                       "postgres"));
    if (comment && *comment) {
      ASSERT_NE(sql("COMMENT ON DATABASE \"" + id + "\" IS '" + comment + "'", "postgres"), "ERROR");
    }
    // The server takes an empty comment for none: an empty one is written
    // into the catalog itself, as an older server or a restored cluster
    // may hold it.
    if (comment && !*comment) {
      ASSERT_TRUE(script("SET allow_system_table_mods = on; INSERT INTO pg_shdescription SELECT oid, "
                         "'pg_database'::regclass, '' FROM pg_database WHERE datname = '" + id + "'",
                         "postgres"));
    }
  }
  static std::set<std::string> rows(const std::string& statement, const std::string& database) {
    qz::pg::qzPostgreConnection session(connection(database));
    std::set<std::string> values;
    if (!session.open()) return values;
    qz::pg::qzPostgreSynchronousBinaryQuery query(session);
    if (!query.execSynchronous(statement)) return values;
    for (int row = 0; row < query.getResult().getRowCount(); ++row)
      values.insert(query.getResult().getValueAsText(row, 0));
    return values;
  }
  static std::set<std::string> sessionRoles() {
    return rows("SELECT rolname FROM pg_roles WHERE rolname LIKE 'tmp\\_%'", "postgres");
  }
  static std::set<std::string> sessionSchemas(const std::string& database) {
    return rows("SELECT nspname FROM pg_namespace WHERE nspname LIKE 'UserData\\_%'", database);
  }
};

TEST_F(VerdanceSessionTest, SecondSessionReplacesTheFirstAndItsRoleLogsIn) {
  makeSessionBuild("{s1}", "{\"buildid\": \"{s1}\"}");
  makeSessionBuild("{s2}", "second");
  // A schema a restored dump could hold, whose name would break a quoted
  // statement, and one that only matches "_" taken as a wildcard.
  ASSERT_TRUE(script("CREATE SCHEMA \"UserData_x\"\", \"\"public\"; CREATE SCHEMA \"UserDataXkept\"", "{s1}"));

  End end = ended(manager().openLocalSession("{s1}", "p1"));
  ASSERT_TRUE(end.mSuccess) << end.mMessage;
  const kv::LocalSession first = manager().getLocalSession();
  EXPECT_EQ(first.mDatabaseName.toStdString(), "{s1}");
  EXPECT_EQ(first.mBuildComment.toStdString(), "{\"buildid\": \"{s1}\"}");
  EXPECT_EQ(first.mBuildFolder.toStdString(), workingFolder() + "/{s1}");
  EXPECT_FALSE(first.mUserName.isEmpty());
  EXPECT_EQ(first.mRolePassword.size(), 32);
  EXPECT_EQ(first.mRolePassword.toStdString().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sessionRoles(), std::set<std::string>{first.mRoleLogin.toStdString()});

  end = ended(manager().openLocalSession("{s2}", "p1"));
  ASSERT_TRUE(end.mSuccess) << end.mMessage;
  const kv::LocalSession second = manager().getLocalSession();
  EXPECT_NE(second.mRolePassword, first.mRolePassword);
  EXPECT_EQ(sessionRoles(), std::set<std::string>{second.mRoleLogin.toStdString()});
  EXPECT_EQ(sessionSchemas("{s1}"), std::set<std::string>{});
  EXPECT_EQ(sessionSchemas("{s2}"), std::set<std::string>{"UserData_" + second.mSessionId.toStdString()});
  EXPECT_EQ(rows("SELECT nspname FROM pg_namespace WHERE nspname = 'UserDataXkept'", "{s1}").size(), 1u);
  EXPECT_EQ(rows("SELECT nspname FROM pg_namespace WHERE nspname = 'public'", "{s1}").size(), 1u);

  qz::pg::qzPostgreConnectionParameters asRole = connection("{s2}");
  asRole.mUser = second.mRoleLogin.toStdString();
  asRole.mPassword = second.mRolePassword.toStdString();
  qz::pg::qzPostgreConnection session(asRole);
  EXPECT_TRUE(session.open()) << session.getLastError();
}

TEST_F(VerdanceSessionTest, BuildCommentMustBeThere) {
  makeSessionBuild("{empty}", "");
  makeSessionBuild("{none}", nullptr);
  const struct {
    const char* mId;
    const char* mMessage;
  } cases[] = {{"{empty}", "Db comment is empty"}, {"{none}", "Failed to retrieve build comment"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mId);
    const End end = ended(manager().openLocalSession(row.mId, "p1"));
    EXPECT_FALSE(end.mSuccess);
    EXPECT_EQ(end.mMessage, row.mMessage);
  }
  EXPECT_FALSE(ended(manager().openLocalSession("", "p1")).mSuccess);
}

/// Packed builds of a real build: its dump (restorable on the cluster's
/// extension stand-ins), two source models in a geometry pack, the
/// low-definition geometry, a visibility file, a compressed build file and
/// three metadata documents, enciphered with "pass phrase": at the current
/// data version when `buildVersion` is "8.0", as the real steps read it.
/// The search stand-in answers on the settings' "elasticport".
class ParcelaInstallTest : public VerdanceBuildsTest {
protected:
  ParcelaInstallTest() { mElasticPort = std::to_string(sSearch->port()); }

  static void SetUpTestSuite() {
    VerdanceBuildsTest::SetUpTestSuite();
    qz::initializeQzSceneGraph();
    kv::migration::initializeMigrationEngine();
    sSearch = new SearchStandIn();
  }
  static void TearDownTestSuite() {
    delete sSearch;
    sSearch = nullptr;
    kv::migration::terminateMigrationEngine();
    qz::terminateQzSceneGraph();
    VerdanceBuildsTest::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(sSearch->listens()) << "the search stand-in did not start";
    VerdanceBuildsTest::SetUp();
  }

  /// `extra`: statements run on the build database before its dump.
  std::string pack(const std::string& buildId, const std::string& buildVersion,
                   const std::string& name = "build.parcela", const std::string& extra = std::string()) {
    const std::string folder = dataFolder() + "/dumps/" + name;
    fs::create_directories(folder);
    dumpBuild(buildId, buildVersion, mModels, folder, extra);
    EXPECT_TRUE(livegentest::writeHighPack(folder, mModels));
    EXPECT_TRUE(livegentest::writeLowDefinition(folder, mModels));
    std::ofstream(folder + "/DynamicLowDef.bin.compressed", std::ios::binary) << "low definition";
    EXPECT_TRUE(schedtest::writeVisiblers(folder + "/" + kVisiblers, of::ofBuildProperties::CL_Lzma,
                                          {{{0, 0, 0}, 1, {1, 2}}}));
    kv::JsonDocumentPackWriter documents;
    // The documents are stamped with the build's version.
    const std::size_t dot = buildVersion.find('.');
    EXPECT_TRUE(documents.initJsonDocumentPack(folder + "/data.cdb", 259, 5,
                                               std::uint32_t(std::stoul(buildVersion.substr(0, dot))),
                                               std::uint32_t(std::stoul(buildVersion.substr(dot + 1)))));
    for (const std::string json : {"{\"id\":\"prj\",\"type\":\"projectdocument\",\"ts\":1}",
                                    "{\"id\":\"part10\",\"type\":\"partmetadata\",\"ts\":10}",
                                    "{\"id\":\"inst41\",\"type\":\"instancemetadata\",\"ts\":41}"})
      EXPECT_TRUE(documents.addDocument(json.data(), json.size()));
    EXPECT_TRUE(documents.closeJsonDocumentPack());

    qz::qzVariant::qzVariantMapImpl properties;
    properties["buildid"] = buildId;
    properties["projectid"] = std::string("p1");
    properties["buildversion"] = buildVersion;
    std::vector<parcelatest::Entry> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      entries.push_back(parcelatest::Entry::Bytes(file, parcelatest::ReadFile(entry.path().string())));
    }
    const std::string path = dataFolder() + "/" + name;
    EXPECT_TRUE(parcelatest::WriteParcela(path, "pass phrase", properties, entries));
    return path;
  }
  /// What the working folder holds besides the builds' own folders.
  std::vector<std::string> leftInWorkingFolder() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(workingFolder())) left.push_back(entry.path().string());
    return left;
  }
  /// The geometry files of the project's pool, by relative path.
  std::set<std::string> poolFiles() {
    std::set<std::string> files;
    const fs::path pool = dataFolder() + "/sourcemodels";
    if (!fs::exists(pool)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(pool)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name.rfind("data.", 0) != 0) files.insert(fs::relative(entry.path(), pool));
    }
    return files;
  }
  static std::string store() { return kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName("p1"); }
  static std::string storeDocuments() { return sql("SELECT count(*) FROM \"DocStore\".\"Documents\"", store()); }

  static constexpr const char* kVisiblers = "visiblers_1.vis.compressed";
  static SearchStandIn* sSearch;
  std::vector<livegentest::SynthModel> mModels = livegentest::synthModels(2);
};

SearchStandIn* ParcelaInstallTest::sSearch = nullptr;

TEST_F(ParcelaInstallTest, UnreadableAndKnownPackages) {
  const std::string path = pack("{p}", "8.0");
  End end = ended(manager().installParcela(path, "wrong pass phrase"));
  EXPECT_FALSE(end.mSuccess);
  EXPECT_EQ(end.mMessage, "Parcela is unreadable, either the password you entered is wrong or the version is "
                          "incorrect");
  EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});

  // Installed from a package already: left as it is.
  addBuild("{p}", 2);
  end = ended(manager().installParcela(path, "pass phrase"));
  EXPECT_FALSE(end.mSuccess);
  EXPECT_EQ(end.mMessage, "Database is already installed");
  EXPECT_EQ(recordOf("{p}").substr(0, 2), "2 ");

  // Downloaded: becomes installed, without expiry; the package's data is not used.
  ASSERT_NE(sql("DELETE FROM \"ProxyAdministration\".\"Builds\""), "ERROR");
  addBuild("{p}", 1, true);
  end = ended(manager().installParcela(path, "pass phrase"));
  EXPECT_TRUE(end.mSuccess) << end.mMessage;
  EXPECT_EQ(recordOf("{p}").substr(0, 2), "2 ");
  EXPECT_EQ(credentials("{p}"), "0");
  EXPECT_FALSE(hasDatabase("{p}"));
  EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
}

// A package of a data version newer than the software's: no step leads
// from it, and it is refused before anything is installed.
TEST_F(ParcelaInstallTest, APackageNewerThanTheSoftwareIsRefused) {
  qztest::LogCapture log;
  const End end = ended(manager().installParcela(pack("{newer}", "9.0"), "pass phrase"));
  EXPECT_FALSE(end.mSuccess);
  EXPECT_EQ(end.mMessage, "This parcela is not up to date and thus cannot be installed");
  EXPECT_TRUE(log.has(qz::CRITICAL, "",
                      "Migration of DG_ParcelaDirectory impossible (no path found) : found versions "));
  EXPECT_FALSE(hasDatabase("{newer}"));
  EXPECT_EQ(recordOf("{newer}"), "");
  EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
}

// A package of the previous data version (build version 7.0, its
// documents stamped 7.0, the hierarchy groups not yet configured, boxes
// without orientation) is migrated by the loaded steps, then installed. Its
// dump, as every package's, holds no server extension: the unpack gives
// them to the database that the steps' scripts run in.
TEST_F(ParcelaInstallTest, AnOlderPackageIsMigratedAndInstalled) {
  const std::string id = "{00000000-0000-4000-8000-0000000000b1}";
  const std::string path =
      pack(id, "7.0", "older.parcela",
           "ALTER TABLE \"Metadata\".\"ConfiguredLinkIdHierarchyGroups\" RENAME TO \"LinkIdHierarchyGroups\";"
           "ALTER TABLE \"ZeRirAro\".\"Geometries\" DROP COLUMN obb;"
           "ALTER TABLE \"Metadata\".\"JsonExistingMetadataDocuments\" ALTER COLUMN docid TYPE int4;"
           "CREATE TABLE \"Metadata\".\"JsonAllMetadataDocuments\" (doctypeid int2, docid int4, docname text, "
           "CONSTRAINT \"JsonAllMetadataDocuments_check\" CHECK (doctypeid = ANY (ARRAY[3, 4]) AND docname IS NOT NULL));"
           "ALTER TABLE \"Metadata\".\"PartInstancesLeaves\" ADD CONSTRAINT \"PartInstancesLeaves_instanceid_unique\" "
           "UNIQUE (instanceid);"
           "ALTER TABLE \"Metadata\".\"PartInstancesNodes\" ADD CONSTRAINT \"PartInstancesNodes_instanceid_unique\" "
           "UNIQUE (instanceid);"
           "ALTER TABLE \"Metadata\".\"PartInstances\" ADD CONSTRAINT \"PartInstances_parentid_check\" "
           "CHECK (parentid = 0 OR parentid BETWEEN 100 AND 102);");
  qztest::LogCapture log;
  const End end = ended(manager().installParcela(path, "pass phrase"));
  ASSERT_TRUE(end.mSuccess) << end.mMessage;
  EXPECT_TRUE(log.has(qz::INFO, "", "migration of DG_ParcelaDirectory done in "));
  EXPECT_EQ(sql("SELECT (jsondata->>'buildversion') || ' ' || (jsondata->>'normalformat') FROM "
                "\"ZeRirAro\".\"BuildProperties\"",
                id),
            "8.0 xyz32");
  EXPECT_EQ(sql("SELECT count(*) FROM \"ZeRirAro\".\"Geometries\" WHERE length(obb) = 60", id), "6");
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"ConfiguredLinkIdHierarchyGroups\"", id), "3");
  EXPECT_EQ(storeDocuments(), "3");
  EXPECT_EQ(recordOf(id), "2 5");
}

TEST_F(ParcelaInstallTest, PackageIdsReachingOutsideAreRefused) {
  const End end = ended(manager().installParcela(pack("../x", "8.0"), "pass phrase"));
  EXPECT_FALSE(end.mSuccess);
  EXPECT_EQ(end.mMessage, "Invalid build id");
  EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
  EXPECT_FALSE(hasDatabase("../x"));
}

// The whole installation, then what a viewer does with the build: a local
// session on it, and its removal.
TEST_F(ParcelaInstallTest, InstalledBuildOpensAndIsRemoved) {
  const std::string kId = "{00000000-0000-4000-8000-00000000f011}";
  const std::string path = pack(kId, "8.0");
  qztest::LogCapture log;
  End end = ended(manager().installParcela(path, "pass phrase"));
  ASSERT_TRUE(end.mSuccess) << end.mMessage;
  EXPECT_EQ(recordOf(kId), "2 5");
  EXPECT_EQ(credentials(kId), "0");
  EXPECT_TRUE(hasDatabase(kId));
  // Only the build's folder is left, with its compressed files.
  EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{workingFolder() + "/" + kId});
  std::set<std::string> copied;
  for (const auto& entry : fs::directory_iterator(workingFolder() + "/" + kId))
    copied.insert(entry.path().filename().string());
  EXPECT_EQ(copied, (std::set<std::string>{"DynamicLowDef.bin.compressed", "ld.ofgeom", kVisiblers}));
  EXPECT_EQ(poolFiles().size(), mModels.size());
  EXPECT_EQ(storeDocuments(), "3");
  for (const char* phase : {"Migrate/unpack build in ", "Restore pg db in ", "Restore build files in ",
                            "Restore metadata in ", "Publish build in "})
    EXPECT_TRUE(log.has(qz::INFO, "", phase)) << phase;
  EXPECT_TRUE(log.has(qz::INFO, "", "Build " + kId + " installed from file " + path));
  for (const qztest::CapturedLine& line : log.lines())
    EXPECT_EQ(line.message.find("pass phrase"), std::string::npos) << line.message;

  end = ended(manager().installParcela(path, "pass phrase"));
  EXPECT_FALSE(end.mSuccess);
  EXPECT_EQ(end.mMessage, "Database is already installed");

  end = ended(manager().openLocalSession(kId, "p1"));
  ASSERT_TRUE(end.mSuccess) << end.mMessage;
  const kv::LocalSession session = manager().getLocalSession();
  EXPECT_EQ(session.mDatabaseName.toStdString(), kId);
  EXPECT_EQ(session.mBuildFolder.toStdString(), workingFolder() + "/" + kId);
  EXPECT_NE(session.mBuildComment.toStdString().find("p1"), std::string::npos);
  qz::pg::qzPostgreConnectionParameters asRole = connection(kId);
  asRole.mUser = session.mRoleLogin.toStdString();
  asRole.mPassword = session.mRolePassword.toStdString();
  qz::pg::qzPostgreConnection viewer(asRole);
  EXPECT_TRUE(viewer.open()) << viewer.getLastError();
  viewer.close();

  end = ended(manager().removeBuild(kId));
  EXPECT_TRUE(end.mSuccess) << end.mMessage;
  EXPECT_EQ(recordOf(kId), "");
  EXPECT_FALSE(hasDatabase(kId));
  EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
}

// Failures after the restore, two at the check of the restored build's
// properties (a build without a project, one whose version text differs)
// and one by a cancel where the copy of the build files starts (76 % of the
// whole, after the documents went into the store): the full clean-up takes
// back the database, the pool and, with the project left without builds,
// its store.
TEST_F(ParcelaInstallTest, FailureAfterTheRestoreCleansUpEverything) {
  std::atomic<int> cancelAt{101};
  QObject::connect(&manager(), &kv::VerdanceProxy::proxyProgressChanged, &manager(), [&](int percent) {
    if (percent >= cancelAt) mManager->cancel();
  }, Qt::DirectConnection);
  const struct {
    const char* mId;
    const char* mExtra; // statements on the build database before its dump
    int mCancelAt;
    const char* mMessage;
  } cases[] = {
      {"{00000000-0000-4000-8000-0000000000d1}",
       "UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = (jsondata::jsonb - 'projectid')::json;", 101,
       "Error project id is empty"},
      // A build database whose version text reads as 8.0 to the migration
      // but is not the text that the check compares.
      {"{00000000-0000-4000-8000-0000000000d2}",
       "UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = jsonb_set(jsondata::jsonb, '{buildversion}', "
       "'\"8.00\"')::json;",
       101, "Error bad project db version, got 8.00 expect 8.0"},
      {"{00000000-0000-4000-8000-0000000000c1}", "", 76, "cancelled by user"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mId);
    const std::string path = pack(row.mId, "8.0", "build.parcela", row.mExtra);
    cancelAt = row.mCancelAt;
    const End end = ended(manager().installParcela(path, "pass phrase"));
    EXPECT_FALSE(end.mSuccess);
    EXPECT_EQ(end.mMessage, row.mMessage);
    EXPECT_FALSE(hasDatabase(row.mId));
    EXPECT_EQ(recordOf(row.mId), "");
    EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
    EXPECT_EQ(poolFiles(), std::set<std::string>{});
  }
  EXPECT_FALSE(hasDatabase(store()));
}

// The server restarts once the build database is restored: the installation
// fails, and its clean-up, on a new administration session, takes back what
// it made instead of leaving it to a later clean-up.
TEST_F(ParcelaInstallTest, ARestartDuringTheInstallationLeavesNoHalfMadeBuild) {
  const std::string id = "{00000000-0000-4000-8000-0000000000e1}";
  const std::string path = pack(id, "8.0");
  std::atomic<int> restarts{0};
  std::atomic<bool> restarted{false};
  QObject::connect(
      &manager(), &kv::VerdanceProxy::proxyProgressChanged, &manager(),
      [&](int percent) {
        if (percent >= 76 && restarts++ == 0)
          restarted = sCluster->stopPg(true) && sCluster->startPg();
      },
      Qt::DirectConnection);
  const End end = ended(manager().installParcela(path, "pass phrase"));
  ASSERT_TRUE(restarted);
  EXPECT_FALSE(end.mSuccess);
  EXPECT_FALSE(hasDatabase(id));
  EXPECT_EQ(recordOf(id), "");
  EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
  EXPECT_EQ(poolFiles(), std::set<std::string>{});
}

TEST_F(ParcelaInstallTest, EveryCutOfAPackageFailsCleanly) {
  const std::string path = pack("{cut}", "8.0");
  const std::string whole = parcelatest::ReadFile(path);
  const std::size_t step = std::max<std::size_t>(1, whole.size() / 6);
  for (std::size_t size = 0; size < whole.size(); size += step) {
    SCOPED_TRACE(size);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(whole.data(), static_cast<std::streamsize>(size));
    const End end = ended(manager().installParcela(path, "pass phrase"));
    EXPECT_FALSE(end.mSuccess);
    EXPECT_FALSE(end.mMessage.empty());
    EXPECT_FALSE(hasDatabase("{cut}"));
    EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
  }
}


// The header of these packages gives no mirror version: the pool folder is
// named from the build database's, as the viewer names it, and an unsafe
// one there is refused.
TEST_F(ParcelaInstallTest, ThePoolFolderIsNamedAsTheViewerNamesIt) {
  const struct {
    const char* mId;
    const char* mMirror; // null: the build has none, and both take the default
    const char* mPool;
    bool mInstalled;
    const char* mMessage;
  } cases[] = {{"{mirror7}", "7", "p1-7/", true, ""},
               {"{mirrorup}", "../up", "", false, "Invalid source model mirror version"},
               {"{mirrornone}", nullptr, "p1-0~00000000000000000000000000000000/", true, ""}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mMirror ? row.mMirror : "none");
    const std::string mirror =
        row.mMirror ? "jsonb_set(jsondata::jsonb, '{sourcemodelmirrorversion}', to_jsonb('" + std::string(row.mMirror) +
                          "'::text))"
                    : std::string("jsondata::jsonb - 'sourcemodelmirrorversion'");
    const std::string path = pack(row.mId, "8.0", std::string(row.mId) + ".parcela",
                                  "UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = (" + mirror + ")::json;");
    const End end = ended(manager().installParcela(path, "pass phrase"));
    EXPECT_EQ(end.mSuccess, row.mInstalled) << end.mMessage;
    if (!row.mInstalled) {
      EXPECT_EQ(end.mMessage, row.mMessage);
    }
    const std::set<std::string> files = poolFiles();
    EXPECT_EQ(files.size(), row.mInstalled ? mModels.size() : 0u);
    for (const std::string& file : files) EXPECT_EQ(file.rfind(row.mPool, 0), 0u) << file;
    if (row.mInstalled) {
      EXPECT_TRUE(ended(manager().removeBuild(row.mId)).mSuccess);
    }
  }
  EXPECT_FALSE(fs::exists(dataFolder() + "/up"));
}

// The sample build of tools/samplebuild through the whole installation, then
// read back as the viewer's loader reads a local build: the geometric cache
// dumped from the build database, the source models from the pool, the
// visiblers and the dynamic low definition from the build's folder.
TEST_F(ParcelaInstallTest, TheSampleBuildInstallsAndReadsBack) {
  const qz::sample::SampleAssembly assembly;
  const std::string path = dataFolder() + "/sample.parcela";
  std::string error;
  ASSERT_TRUE(qz::sample::SampleBuildWriter(assembly).writePackage(connection("postgres"), path, "pass phrase", error))
      << error;
  EXPECT_EQ(sql("SELECT count(*) FROM pg_database WHERE datname LIKE 'qz_samplebuild_%'", "postgres"), "0")
      << "the scratch database is dropped";
  const End end = ended(manager().installParcela(path, "pass phrase"));
  ASSERT_TRUE(end.mSuccess) << end.mMessage;

  const std::string id = qz::sample::SampleBuildWriter::kBuildId;
  const std::string project = qz::sample::SampleBuildWriter::kProjectId;
  // Listed with the name, project and date that the package holds.
  EXPECT_EQ(sql("SELECT status || ' ' || statusinfo || ' ' || (buildproperties->>'buildid') FROM "
                "\"ProxyAdministration\".\"Builds\""),
            std::to_string(kv::proxy::BS_Published) + " Published " + id);
  const std::vector<kv::LocalProjectBuilds> listed = manager().getLocalBuilds();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front().mProjectId.toStdString(), project);
  EXPECT_EQ(listed.front().mProjectName.toStdString(), "Sample project");
  ASSERT_EQ(listed.front().mBuilds.size(), 1u);
  const kv::LocalBuild& entry = listed.front().mBuilds.front();
  EXPECT_EQ(entry.mProperties.getBuildComment(), "Sample machine");
  EXPECT_EQ(entry.mGenerationDate.toString(Qt::ISODate).toStdString(), "2026-01-01T00:00:00");
  const std::uint32_t leaves = assembly.leafCount();
  EXPECT_GE(leaves, 2000u);
  const qz::sample::SampleInstance& root = assembly.root();
  ASSERT_EQ(root.mParentId, 0u);
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"PartInstancesLeaves\"", id), std::to_string(leaves));
  EXPECT_EQ(sql("SELECT max(depth) FROM \"Metadata\".\"PartInstances\"", id), "4");
  EXPECT_EQ(sql("SELECT count(DISTINCT source_model_id) FROM \"ZeRirAro\".\"Geometries\"", id),
            std::to_string(assembly.shapes().size()));
  EXPECT_GE(assembly.shapes().size(), 50u);
  // Every instance's leaves lie inside its parent's, and a node's range is
  // exactly the leaves below it.
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"PartInstances\" c JOIN \"Metadata\".\"PartInstancesNodes\" p "
                "ON p.instanceid = c.parentid WHERE c.subleafmin < p.subleafmin OR c.subleafmax > p.subleafmax",
                id),
            "0");
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"PartInstancesNodes\" n WHERE n.subleafmax - n.subleafmin + 1 <> "
                "(SELECT count(*) FROM \"Metadata\".\"PartInstancesLeaves\" l WHERE l.instanceid BETWEEN "
                "n.subleafmin AND n.subleafmax)",
                id),
            "0");
  // Every part, every link (a child's placement) and every assembly
  // instance has its metadata document, in the project's store and listed
  // by the build with the leaves below it.
  std::size_t links = 0;
  for (const qz::sample::SamplePart& part : assembly.parts()) links += part.mChildren.size();
  const std::size_t nodes = assembly.instances().size() - leaves;
  EXPECT_GE(links, 20u);
  const std::string store = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(project);
  const std::size_t configurations = assembly.configurations().size();
  EXPECT_EQ(configurations, 3u);
  EXPECT_EQ(sql("SELECT count(*) FROM \"DocStore\".\"Documents\"", store),
            std::to_string(assembly.parts().size() + links + nodes + 2 + configurations + 1));
  // The configurations, as the viewer's database adapter lists them: by
  // name, each read by the definition reader, accepting one line.
  {
    qz::pg::qzPostgreConnection build(connection(id));
    ASSERT_TRUE(build.open());
    qz::pg::qzPostgreSynchronousBinaryQuery query(build);
    ASSERT_TRUE(query.execSynchronous("SELECT json FROM \"MetadataCache\".\"Confs\"")) << query.getLastErrorMsg();
    std::map<std::string, kv::conf::ConfInformation> listed;
    for (int row = 0; row < query.getResult().getRowCount(); ++row) {
      kv::conf::ConfInformation conf;
      ASSERT_TRUE(conf.fromJson(query.getResult().getValueAsText(row, 0))) << query.getResult().getValueAsText(row, 0);
      listed.insert_or_assign(conf.name, std::move(conf));
    }
    build.close();
    std::string names;
    for (const auto& [name, conf] : listed)
      names += name + "=" + conf.id + ":" + *conf.conf.effectivity.at("Line").begin() + " ";
    EXPECT_EQ(names, "Compact line=compact-line:Compact Drive end=drive-end:Drive Full line=full-line:Full ");
  }
  // Two attached texts: one on the machine, one on each of its 6 stations.
  EXPECT_EQ(sql("SELECT string_agg(a.attacheddocname || ':' || (SELECT count(*) FROM "
                "\"Metadata\".\"PartInstances2AttachedDocuments\" l WHERE l.attacheddocid = a.attacheddocid) || ':' || "
                "j.subleavesmixedrange[1], ' ' ORDER BY a.attacheddocid) FROM \"Metadata\".\"AttachedDocuments\" a "
                "JOIN \"Metadata\".\"JsonAttachedDocuments\" j ON j.docname = a.attacheddocname",
                id),
            "attached1:1:" + std::to_string(leaves) + " attached2:6:" + std::to_string(leaves));
  EXPECT_EQ(sql("SELECT string_agg(doctypeid || ':' || n, ' ' ORDER BY doctypeid) FROM (SELECT doctypeid, count(*) n "
                "FROM \"Metadata\".\"JsonExistingMetadataDocuments\" GROUP BY doctypeid) t",
                id),
            "3:" + std::to_string(assembly.parts().size()) + " 4:" + std::to_string(links) + " 6:" +
                std::to_string(nodes));
  // An assembly instance names its document; a link's leaves are those of
  // the instances it places.
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"PartInstancesNodes\" n LEFT JOIN "
                "\"Metadata\".\"JsonExistingMetadataDocuments\" d ON d.doctypeid = 6 AND d.docid = n.instancemdid "
                "WHERE d.docname IS DISTINCT FROM 'instance' || n.instanceid",
                id),
            "0");
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"JsonExistingMetadataDocuments\" d WHERE d.doctypeid = 4 AND "
                "d.subleavesmixedrange[1] <> (SELECT count(*) FROM \"Metadata\".\"PartInstancesLeaves\" l WHERE EXISTS "
                "(SELECT 1 FROM \"Metadata\".\"PartInstances\" i WHERE i.linkid = d.docid AND l.instanceid BETWEEN "
                "i.subleafmin AND i.subleafmax))",
                id),
            "0");
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"JsonExistingMetadataDocuments\" WHERE doctypeid = 3", id),
            std::to_string(assembly.parts().size()));
  EXPECT_EQ(sql("SELECT subleavesmixedrange[1:3]::text FROM \"Metadata\".\"JsonExistingMetadataDocuments\" WHERE "
                "docname = 'part" + std::to_string(root.mPartId) + "'",
                id),
            "{" + std::to_string(leaves) + "," + std::to_string(1 - 2147483648ll) + "," + std::to_string(leaves) + "}")
      << "the root holds every leaf as one run";

  // The loader's tables, from the build database as the local cache builds them.
  qz::pg::qzPostgreConnection build(connection(id));
  ASSERT_TRUE(build.open());
  const std::string tables = dataFolder() + "/tables";
  fs::create_directories(tables);
  const bool noCancel = false;
  ASSERT_TRUE(of::ofGeometricDbCache::DumpDBTablesUtf8(build, tables, noCancel));
  build.close();
  of::ofGeometricDbCache cache;
  ASSERT_TRUE(cache.loadGeometricDbCache(tables));
  EXPECT_EQ(cache.getMaxGeomId(), leaves);
  EXPECT_EQ(cache.getMaxSourceModelBuildId(), assembly.shapes().size());
  EXPECT_EQ(cache.getMaxMaterialBuildId(), assembly.materials().size());
  for (std::uint32_t model = 1; model <= assembly.shapes().size(); ++model) {
    std::vector<std::uint32_t> materials;
    cache.getMaterialBuildIdOfSourceModel(model, materials);
    EXPECT_EQ(materials.size(), 1u) << model;
  }

  // The viewer's pool retriever on the installed build's folder: each
  // source model decodes to its high-definition mesh.
  of::ofGeometricDbClient client(connection(id));
  of::ofBuildProperties properties;
  ASSERT_TRUE(client.isValid() && client.getAllBuildProperties(properties));
  EXPECT_EQ(properties.getBuildId(), id);
  const std::string folder = workingFolder() + "/" + id;
  const of::ofDMUInfo dmu({}, of::ofDMUInfo::GDL_Local, "7.0", "", 0, {}, properties, folder, "", {}, {});
  std::vector<of::SourceModelBuildIdInfo> sourceModels;
  ASSERT_TRUE(cache.getSourceModelTableData(sourceModels));
  ofLoader::GeometricDataRetrieverPoolImplementation pool;
  pool.onNewDMU(sourceModels, dmu, {});
  std::uint64_t coarseTriangles = 0;
  for (std::uint32_t model = 1; model <= assembly.shapes().size(); ++model) {
    ofLoader::GeometricDataRetrieverInterface::tBuffers buffers;
    qz::qzPointer<qz::qzSpatial> scene;
    ASSERT_EQ(pool.getGeometricData(model, buffers, &scene, of::ofBuildProperties::NF_Invalid),
              ofLoader::GeometricDataRetrieverInterface::GDR_Success)
        << model << " in " << pool.getPoolFolderUtf8();
    std::vector<qz::qzTriMesh*> meshes;
    qz::qzMeshUtils::GetMeshes(meshes, scene.get(), false);
    ASSERT_EQ(meshes.size(), 1u) << model;
    std::uint32_t vertices = 0, indices = 0;
    cache.getSourceModel_Vertex_Index_Count(model, vertices, indices);
    EXPECT_EQ(std::uint32_t(meshes.front()->getIndexBuffer()->GetIndexQuantity()), indices) << model;
    EXPECT_EQ(std::uint32_t(meshes.front()->getVertexBuffer()->GetVertexQuantity()), vertices) << model;
  }
  for (const qz::sample::SampleInstance& instance : assembly.instances()) {
    if (!instance.mLeaf) continue;
    const qz::qzPointer<qz::qzTriMesh> coarse(qz::sample::SampleShapes::Mesh(assembly.shapeOf(instance), true, "0_c"));
    coarseTriangles += std::uint64_t(coarse->getIndexBuffer()->GetIndexQuantity() / 3);
  }

  // The local cache's low-definition model, baked from the build's
  // "ld.ofgeom" with every instance placed.
  of::ofLowDefModelBuilder builder(cache, properties);
  of::UniversalQebDriver lowDefWriter(of::UniversalQebDriver::Compressors);
  lowDefWriter.configureUniversalDriver(of::ofBuildProperties::CL_Zip, {}, {});
  const bool noCancelBake = false;
  ASSERT_TRUE(builder.buildLowDefGemetricModelUtf8(folder + "/ld.ofgeom", lowDefWriter.editMeshDriver(),
                                                   tables + "/lowDef.qub", 0, noCancelBake))
      << builder.getLastError();
  of::UniversalQebDriver lowDefReader(of::UniversalQebDriver::DeCompressors);
  lowDefReader.configureUniversalDriver(of::ofBuildProperties::CL_Zip, {}, {});
  qz::qzCoreMeshDriver::tObjects baked;
  qz::qzCatalog<qz::qzImage> images("images");
  ASSERT_TRUE(lowDefReader.editMeshDriver()->loadMeshes(baked, tables + "/lowDef.qub", nullptr, {}, images));
  std::uint64_t bakedTriangles = 0;
  for (const auto& object : baked) {
    std::vector<qz::qzTriMesh*> meshes;
    qz::qzMeshUtils::GetMeshes(meshes, dynamic_cast<qz::qzSpatial*>(object.get()), false);
    for (const qz::qzTriMesh* mesh : meshes) bakedTriangles += std::uint64_t(mesh->getIndexBuffer()->GetIndexQuantity() / 3);
  }
  EXPECT_EQ(bakedTriangles, coarseTriangles);

  // The build's folder: visiblers naming only known geometry, one dynamic
  // low-definition group per source model.
  std::set<std::string> copied;
  for (const auto& entry : fs::directory_iterator(folder)) copied.insert(entry.path().filename().string());
  EXPECT_TRUE(copied.count("ld.ofgeom")) << folder;
  std::string visiblersFile;
  for (const std::string& name : copied)
    if (name.rfind("visiblers_", 0) == 0) visiblersFile = folder + "/" + name;
  ofVisibler::ofVisiblerIdTranslator translator;
  std::vector<Wm4::Box3<float>> boxes;
  ASSERT_TRUE(ofVisibler::FileStreaming::LoadVisiblersUtf8(visiblersFile, of::ofBuildProperties::CL_Lzma, &translator,
                                                           &boxes))
      << visiblersFile;
  ASSERT_TRUE(translator.isValid());
  EXPECT_EQ(boxes.size(), translator.getVisiblerQuantity());
  std::set<std::uint32_t> seen;
  for (std::uint32_t v = 0; v < translator.getVisiblerQuantity(); ++v) {
    std::vector<std::uint32_t> ids;
    translator.getGeomIdOfVisibler(v, ids);
    for (const std::uint32_t g : ids) EXPECT_TRUE(g >= 1 && g <= cache.getMaxGeomId()) << g;
    seen.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(seen.size(), leaves) << "every geometry in some visibler";
  std::vector<of::DynamicLowDef::ClientConnexityData> groups;
  ASSERT_TRUE(of::DynamicLowDef::FileStreaming::LoadDynamicLowDefUtf8(folder + "/DynamicLowDef.bin.compressed",
                                                                      of::ofBuildProperties::CL_Lzma, groups));
  EXPECT_EQ(groups.size(), assembly.shapes().size());
  // A group's material is an index into its source model's list, as the
  // viewer looks it up.
  for (const of::DynamicLowDef::ClientConnexityData& group : groups) {
    std::vector<std::uint32_t> materials;
    cache.getMaterialBuildIdOfSourceModel(group.getSourceModelId(), materials);
    EXPECT_LT(group.getMaterialId(), materials.size()) << "source model " << group.getSourceModelId();
  }

  // A viewer's session on it: the box filter over the first group finds
  // exactly the components whose boxes meet the group's box.
  End opened = ended(manager().openLocalSession(id, project));
  ASSERT_TRUE(opened.mSuccess) << opened.mMessage;
  const kv::LocalSession session = manager().getLocalSession();
  qz::pg::qzPostgreConnectionParameters asRole = connection(id);
  asRole.mUser = session.mRoleLogin.toStdString();
  asRole.mPassword = session.mRolePassword.toStdString();
  qz::pg::qzPostgreConnection viewer(asRole);
  ASSERT_TRUE(viewer.open()) << viewer.getLastError();
  const auto first = [&](const std::string& statement) {
    qz::pg::qzPostgreSynchronousBinaryQuery query(viewer);
    if (!query.execSynchronous(statement)) return "ERROR " + query.getLastErrorMsg();
    return query.getResult().getRowCount() > 0 ? query.getResult().getValueAsText(0, 0) : std::string();
  };
  const auto floats = [](const std::vector<float>& values) {
    std::string text = "'\\x";
    for (const float value : values) {
      unsigned char raw[4];
      std::memcpy(raw, &value, 4);
      for (const unsigned char c : raw) text += "0123456789abcdef"[c >> 4], text += "0123456789abcdef"[c & 15];
    }
    return text + "'::bytea";
  };
  const qz::sample::SampleInstance& group = assembly.instances().at(leaves + 3); // machine, station, unit, group
  ASSERT_EQ(group.mDepth, 3u);
  std::array<float, 6> box = assembly.leafBox(assembly.instances().at(group.mSubLeafMin - 1));
  for (std::uint32_t leaf = group.mSubLeafMin; leaf <= group.mSubLeafMax; ++leaf) {
    const std::array<float, 6> one = assembly.leafBox(assembly.instances().at(leaf - 1));
    for (std::size_t k = 0; k < 3; ++k) box[k] = std::min(box[k], one[k]), box[k + 3] = std::max(box[k + 3], one[k + 3]);
  }
  std::uint32_t meeting = 0;
  for (std::uint32_t leaf = 1; leaf <= leaves; ++leaf) {
    const std::array<float, 6> one = assembly.leafBox(assembly.instances().at(leaf - 1));
    bool meets = true;
    for (std::size_t k = 0; k < 3; ++k) meets = meets && one[k] <= box[k + 3] && box[k] <= one[k + 3];
    meeting += meets ? 1 : 0;
  }
  EXPECT_EQ(meeting, group.mSubLeafMax - group.mSubLeafMin + 1) << "the groups stand apart";
  const std::string conf = first("SELECT conf_createconfcontext()");
  const std::string found =
      first("SELECT (filters_getfiltercontent(0, " + conf + ", 'filters_3dbox', ARRAY[" +
            floats(std::vector<float>(box.begin(), box.end())) + ", '\\x00', " + floats({0}) + "]))[1]");
  EXPECT_EQ(found, std::to_string(meeting));

  // Each configuration keeps its rows of stations (384 components each):
  // the bottom row, the two lower rows, all three; a list without
  // configurations keeps the whole build.
  const std::uint32_t perStation = leaves / 6;
  for (const auto& [names, kept] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"'drive-end'", 2 * perStation}, {"'compact-line'", 4 * perStation}, {"'full-line'", leaves},
           {"'drive-end', 'full-line'", leaves}, {"", leaves}}) {
    EXPECT_EQ(first("SELECT coalesce(sum(upper(r) - lower(r)), 0) FROM unnest(kv_int4_decode('r', (SELECT rpiids FROM "
                    "conf_contextupdate(" + conf + ", ARRAY[" + names + "]::text[])))) r"),
              std::to_string(kept))
        << names;
  }

  // The hierarchy reader takes depths and status bits as 16-bit columns.
  EXPECT_EQ(first("SELECT pg_typeof(depth) || ' ' || pg_typeof(statusbitfield) FROM \"Metadata\".\"PartInstances\" "
                  "LIMIT 1"),
            "smallint smallint");

  // The annotation views: listed on the identity card of a station's
  // instance, level by level (the machine's, then the station's), and
  // loaded as the viewer's annotation loader decodes them.
  const qz::sample::SampleInstance& station = assembly.instances().at(leaves + 1);
  ASSERT_EQ(station.mDepth, 1u);
  EXPECT_EQ(first("SELECT string_agg(typeid || ':' || typename, ' ') FROM \"Metadata\".\"AnnotationViewTypes\""),
            "1:3D");
  // The annotation loader asks for the views' rasters in the statement
  // that fetches the views: the session reads the table, empty here.
  EXPECT_EQ(first("SELECT count(*) FROM \"Metadata\".\"Rasters\""), "0");
  EXPECT_EQ(first("SELECT string_agg(rdepth || ':' || coalesce(rannoviewnames::text, '-') || ':' || "
                  "coalesce(rannotscount::text, '-'), ' ' ORDER BY rdepth) FROM "
                  "getCompleteIdCardFromPartInstanceIds(ARRAY[" + std::to_string(station.mInstanceId) + "], true)"),
            "0:{Overview}:{1} 1:{Inspection}:{1}");
  EXPECT_EQ(first("SELECT count(*) FROM getCompleteIdCardFromPartInstanceIds(ARRAY[" +
                  std::to_string(station.mSubLeafMin) + "], true) WHERE rannotviewids IS NOT NULL"),
            "2")
      << "a component shows the views of the station and the machine above it, none of its own";
  {
    qz::pg::qzPostgreSynchronousBinaryQuery views(viewer);
    ASSERT_TRUE(views.execSynchronous("SELECT v.annotationviewid, v.viewdata, p.partid FROM \"Metadata\".\"AnnotationViews\" v "
                                      "JOIN \"Metadata\".\"AnnotationDoc2Part\" p USING (annotationdocid) ORDER BY 1"))
        << views.getLastErrorMsg();
    ASSERT_EQ(std::size_t(views.getResult().getRowCount()), assembly.annotations().size());
    of::UniversalQebDriver reader(of::UniversalQebDriver::DeCompressors | of::UniversalQebDriver::LzmaSingleThread);
    qz::qzVariant::qzVariantMapImpl options;
    options[qz::qzMeshManager::sOptionLoadAnnotations] = qz::qzVariant(true);
    for (int row = 0; row < views.getResult().getRowCount(); ++row) {
      const qz::sample::SampleAnnotation& expected = assembly.annotations()[std::size_t(row)];
      EXPECT_EQ(views.getResult().getValueAsText(row, 2), std::to_string(expected.mPartId));
      int length = 0;
      const char* bytes = views.getResult().getValueAsByteaConstRef(row, 1, length);
      qz::qzIoDeviceByteContainerReadOnly device(bytes, std::size_t(length));
      qz::qzCatalog<qz::qzImage> images("images");
      qz::qzCoreMeshDriver::tObjects objects;
      reader.editMeshDriver()->loadMeshes(objects, device, nullptr, options, images);
      ASSERT_EQ(objects.size(), 1u) << "view " << row;
      const auto* view = dynamic_cast<const qz::qzAnnotationView*>(objects.front().get());
      ASSERT_NE(view, nullptr) << "view " << row;
      EXPECT_EQ(view->GetName(), expected.mViewName);
      ASSERT_EQ(view->mAnnotations.size(), 1u);
      const auto* text = dynamic_cast<const qz::qzAnnotationText*>(view->mAnnotations.front().get());
      ASSERT_NE(text, nullptr);
      std::string written;
      text->toString(written);
      EXPECT_EQ(written, expected.mText);
      EXPECT_EQ(text->mLeaders.size(), 1u);
    }
  }
  viewer.close();
}

} // namespace
