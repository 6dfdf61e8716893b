// Which versions the 2.1 to 2.2 step finds in the stored data of each data
// group: PostgreSQL "Version" tables and build databases of the test
// cluster, CouchDB documents of the stand-in, build and package folders.

#include "MigrationStep_2_1_to_2_2.h"
#include "PackFiles.h"
#include "QzLogCapture.h"
#include "StepTestServers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using steptest::VersionText;

// The descriptor starts with an entry to show that a refused group also empties it, so a caller
// finds no versions from an earlier read.
TEST(VersionDetection, GroupsTheStepDoesNotReadAnswerFalseAndNothing) {
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  for (int group : {0, 8, 10, 11}) {
    SCOPED_TRACE(group);
    VersionDescriptor versions;
    versions.addVersion(kv::migration::Version("KV_PROJECT_DB", 4, 0));
    EXPECT_FALSE(step.getCurrentVersion(static_cast<MigrationManager::DataGroup>(group),
                                        parts.context(), versions));
    EXPECT_TRUE(versions.empty());
  }
}

// Follows one database through three states: no version table gives success and 0.0, one row (4,
// 0) gives 4.0, and two rows give a failure. The same descriptor is used for the first two reads,
// so the second must replace the 0.0 of the first.
TEST(VersionDetection, ServerDatabasesReadTheirSchemaVersionTable) {
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  struct Case {
    const char* database;
    const char* schema;
    MigrationManager::DataGroup group;
    const char* key;
  } const cases[] = {
      {"LumerisDirectory", "Directory", MigrationManager::DG_Directory, "KV_DIRECTORY_DB"},
      {"LumerisProxy", "ProxyAdministration", MigrationManager::DG_ProxyOrServer,
       "KV_PROXYADMINISTRATION_DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    // These names are fixed, not made by Unique, because the call passes just a group and a
    // context and the step must find the database by itself. Two runs on one cluster at the same
    // time would therefore drop each other's databases.
    steptest::FreshPgDb(c.database);
    VersionDescriptor versions;
    ASSERT_TRUE(step.getCurrentVersion(c.group, parts.context(), versions));
    EXPECT_EQ(VersionText(versions, c.key), "0.0");

    const std::string schema = std::string("\"") + c.schema + "\"";
    qzpgtest::RawQuery("CREATE SCHEMA " + schema + "; CREATE TABLE " + schema +
                           ".\"Version\"(major integer, minor integer); INSERT INTO " + schema +
                           ".\"Version\" VALUES (4, 0)",
                       c.database);
    ASSERT_TRUE(step.getCurrentVersion(c.group, parts.context(), versions));
    EXPECT_EQ(VersionText(versions, c.key), "4.0");

    // Two rows: the version cannot be told.
    qzpgtest::RawQuery("INSERT INTO " + schema + ".\"Version\" VALUES (5, 0)", c.database);
    EXPECT_FALSE(step.getCurrentVersion(c.group, parts.context(), versions));
    qzpgtest::RawQuery("DROP DATABASE \"" + std::string(c.database) + "\" WITH (FORCE)");
  }
  // The server gone: no connection.
  parts.mParameters.mPgParameters.mPort = 1;
  VersionDescriptor versions;
  EXPECT_FALSE(step.getCurrentVersion(MigrationManager::DG_Directory, parts.context(), versions));
}

// A build database with its "buildversion" property and database comment.
std::string MakeBuildDb(const std::string& name, const char* property, const char* comment) {
  // Starts from an empty database on each call, so a test can call this in a loop with the same
  // name. A null `property` leaves the table without a buildversion row, and a null `comment`
  // leaves the database without a comment. Both texts are put between single quotes as they are,
  // so they must not contain one.
  steptest::FreshPgDb(name);
  std::string sql = steptest::ReadFile(QZ_STEP_FIXTURES_DIR "/build_database.sql");
  if (property)
    sql += std::string(" INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES ('buildversion', '") +
           property + "');";
  if (comment) sql += " COMMENT ON DATABASE \"" + name + "\" IS '" + comment + "';";
  qzpgtest::RawQuery(sql, name);
  return name;
}

// The version is the first four bytes, lowest byte first: 3 gives 03 00 00 00, followed by the
// payload.
void WriteVersioned(const std::string& path, std::uint32_t value) {
  steptest::WriteFile(path, steptest::U32(value) + "payload");
}

// Sixteen bytes: the length word 8, the eight characters it counts, then the version word.
std::string DumpHeader(std::uint32_t version) {
  return steptest::U32(8) + "QzPgDump" + steptest::U32(version);
}

// Gives each test an empty build database and a build folder that share one name. The folder is
// builds/<id> under the scratch folder, which is set as the data folder, so the step finds both
// from the build id.
class BuildDetection : public ::testing::Test {
protected:
  void SetUp() override {
    mBuildId = steptest::FreshPgDb(qzpgtest::Unique("stepbuild"));
    mFolder = mScratch.file("builds/" + mBuildId);
    std::filesystem::create_directories(mFolder);
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mBuildId = mBuildId;
  }
  void TearDown() override {
    // Uses the fixture's own copy of the id, as a test may clear the one in the parameters.
    qzpgtest::RawQuery("DROP DATABASE IF EXISTS \"" + mBuildId + "\" WITH (FORCE)");
  }
  bool read(VersionDescriptor& versions) {
    return mStep.getCurrentVersion(MigrationManager::DG_Build, mParts.context(), versions);
  }

  MigrationStep_2_1_to_2_2 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  std::string mBuildId;
  std::string mFolder;
};

// The property gives the number and the comment confirms it. Unless the comment is JSON with the
// same buildversion, the major turns negative: property 5.0 with comment 4.0 reads as -5.0. A
// property that is already negative stays so, even beside a comment of 4.0.
TEST_F(BuildDetection, DatabaseVersionIsInMaintenanceWhenTheCommentDiffers) {
  const struct {
    const char* property;
    const char* comment;
    const char* expected;
  } cases[] = {
      {"4.0", R"({"buildversion":"4.0"})", "4.0"},
      {"5.0", R"({"buildversion":"4.0"})", "-5.0"},
      {"4.0", "not json", "-4.0"},
      {"4.0", nullptr, "-4.0"},
      {"-4.0", R"({"buildversion":"4.0"})", "-4.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property + std::string(" / ") + (c.comment ? c.comment : "no comment"));
    MakeBuildDb(mBuildId, c.property, c.comment);
    VersionDescriptor versions;
    ASSERT_TRUE(read(versions));
    EXPECT_EQ(VersionText(versions, "KV_PROJECT_DB"), c.expected);
    // The build folder is empty here, so no file adds a version of its own.
    EXPECT_EQ(VersionText(versions, "OF_VISIBLERS_FILE_VERSION"), "absent");
    EXPECT_EQ(VersionText(versions, "OF_FILE_PACK_VERSION"), "absent");
    EXPECT_EQ(VersionText(versions, "QZ_PG_DUMP_VERSION"), "absent");
  }
  // Without a buildversion row there is no version to report, and the read fails.
  MakeBuildDb(mBuildId, nullptr, nullptr);
  VersionDescriptor versions;
  EXPECT_FALSE(read(versions));
}

TEST_F(BuildDetection, FilesOfTheBuildFolderGiveTheirVersions) {
  MakeBuildDb(mBuildId, "4.0", R"({"buildversion":"4.0"})");
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::uint32_t>> files;
    const char* packs;
  } cases[] = {
      {"accepted pack version first in listing", {{"high_a.bin", 3}, {"low_b.bin", 2}}, "3.0"},
      {"accepted pack version last in listing", {{"high_a.bin", 2}, {"low_b.bin", 3}}, "3.0"},
      {"all packs at 2", {{"high_a.bin", 2}, {"low_b.bin", 2}}, "2.0"},
      {"other bin files and cases ignored", {{"geometry.bin", 7}, {"high_a.BIN", 7}, {"x.vis", 2}},
       "absent"},
      // No step changes them: they give the build no version.
      {"visibility files", {{"a.vis", 5}, {"b.vis", 2}}, "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied for each case, as files left from the case before would be counted
    // too. The database stays the same throughout.
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
    for (const auto& [name, value] : c.files) WriteVersioned(mFolder + "/" + name, value);
    VersionDescriptor versions;
    ASSERT_TRUE(read(versions));
    EXPECT_EQ(VersionText(versions, "OF_FILE_PACK_VERSION"), c.packs);
    EXPECT_EQ(VersionText(versions, "OF_VISIBLERS_FILE_VERSION"), "absent");
  }

  // A pack file shorter than its version word counts the missing bytes as 0.
  std::filesystem::remove_all(mFolder);
  std::filesystem::create_directories(mFolder);
  // The explicit length makes this a file of the single byte 03. With three zero bytes added it
  // reads as 3.
  steptest::WriteFile(mFolder + "/low_z.bin", std::string("\x03", 1));
  VersionDescriptor versions;
  ASSERT_TRUE(read(versions));
  EXPECT_EQ(VersionText(versions, "OF_FILE_PACK_VERSION"), "3.0");
}

// A dump that is not recognised is no error: the read succeeds and the key is just absent. The
// short file has 12 bytes, the length word and the magic, and gives no version, unlike a short
// pack file, whose missing bytes count as 0.
TEST_F(BuildDetection, OnlyDataPgIsReadAsTheDump) {
  MakeBuildDb(mBuildId, "4.0", R"({"buildversion":"4.0"})");
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"dump file", "data.pg", DumpHeader(2), "2.0"},
      {"dump.pg is never read", "dump.pg", DumpHeader(2), "absent"},
      {"wrong magic", "data.pg", steptest::U32(8) + "QzPgDumX" + steptest::U32(2), "absent"},
      {"wrong length word", "data.pg", steptest::U32(9) + "QzPgDump" + steptest::U32(2), "absent"},
      {"short file", "data.pg", steptest::U32(8) + "QzPgDump", "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
    steptest::WriteFile(mFolder + "/" + c.file, c.bytes);
    VersionDescriptor versions;
    ASSERT_TRUE(read(versions));
    EXPECT_EQ(VersionText(versions, "QZ_PG_DUMP_VERSION"), c.expected);
  }
}

TEST_F(BuildDetection, MissingParametersAreRefused) {
  // The capture must exist before the read to receive its warning.
  qztest::LogCapture capture;
  mParts.mParameters.mBuildId.clear();
  VersionDescriptor versions;
  EXPECT_FALSE(read(versions));
  EXPECT_TRUE(capture.has(qz::WARNING, "", "MigrationStep_2_1_to_2_2 getBuildVersion invalid parameters"));
}

// A package has its version in two places, the database and the scripts document of data.cdb. If
// either is at 4.0, which the step accepts, the package counts as 4.0, so 5.0 is reported only
// when both have it. Without a pack the answer is false and the project version is 0.0.
TEST_F(BuildDetection, APackageFolderTakesTheAcceptedVersionOfDatabaseOrPack) {
  const std::string scripts40 = R"({"_id":"com.3davavi:scripts","version":"4.0"})";
  const std::string scripts50 = R"({"_id":"com.3davavi:scripts","version":"5.0"})";
  const struct {
    const char* name;
    const char* database;
    std::vector<std::string> pack; // empty: no pack file
    bool answer;
    const char* expected;
  } cases[] = {
      {"database 5.0, pack 4.0", "5.0", {scripts40}, true, "4.0"},
      {"database 4.0, pack 5.0", "4.0", {scripts50}, true, "4.0"},
      {"both 5.0", "5.0", {scripts50}, true, "5.0"},
      {"no pack", "4.0", {}, false, "0.0"},
  };
  // A package is found directly through the data folder and the database name, not through
  // builds/<id> as a build is.
  mParts.mParameters.mDataFolder = mFolder;
  mParts.mParameters.mPgParameters.mDbName = mBuildId;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The package database's comment is not read: it may say anything.
    MakeBuildDb(mBuildId, c.database, R"({"buildversion":"1.0"})");
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
    WriteVersioned(mFolder + "/high_0.bin", 3);
    WriteVersioned(mFolder + "/v.vis", 2);
    // Dumps are not read in a package folder.
    steptest::WriteFile(mFolder + "/data.pg", DumpHeader(2));
    // The header words are pack version 2 and code 258, which is kZip. An empty list leaves the
    // folder without data.cdb.
    if (!c.pack.empty())
      steptest::WritePack(mFolder + "/data.cdb", 2, 258, steptest::Records(c.pack));
    VersionDescriptor versions;
    // The check does not stop the case, because the versions below are expected even when the
    // answer is false.
    EXPECT_EQ(mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, mParts.context(),
                                      versions),
              c.answer);
    // No case expects a negative major, although the comment says 1.0. In a build that difference
    // would mean maintenance.
    EXPECT_EQ(VersionText(versions, "KV_PROJECT_DB"), c.expected);
    EXPECT_EQ(VersionText(versions, "OF_FILE_PACK_VERSION"), "3.0");
    // Here the .vis file does count, while in a build folder it gives no version.
    EXPECT_EQ(VersionText(versions, "OF_VISIBLERS_FILE_VERSION"), "2.0");
    EXPECT_EQ(VersionText(versions, "QZ_PG_DUMP_VERSION"), "absent");
  }
}

} // namespace
