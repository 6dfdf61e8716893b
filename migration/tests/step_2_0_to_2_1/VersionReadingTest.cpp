// Which versions the 2.0 to 2.1 step finds in the stored data of projects
// and builds: CouchDB documents of the stand-in, the generation schema and
// build databases of the test cluster, build folders on disk.

#include "MigrationStep_2_0_to_2_1.h"
#include "QzLogCapture.h"
#include "Step20Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using steptest::VersionText;

constexpr const char* kProject = "project_2021_read";

TEST(VersionReading20, GroupsOutsideTheFiveAnswerFalseAndTouchNothing) {
  MigrationStep_2_0_to_2_1 step;
  steptest::StepContext parts;
  parts.mParameters.mDataFolder = "/nonexistent";
  parts.mParameters.mProjectDbName = steptest::FreshCouchDb(kProject);
  steptest::PutDocument(kProject, "com.3davavi:projectstatus", R"({"version":"3.0"})");
  for (int group : {0, 6, 7, 8, 9, 10, 11}) {
    SCOPED_TRACE(group);
    VersionDescriptor versions;
    versions.addVersion(kv::migration::Version("KV_PROJECT_DB", 3, 0));
    const auto dataGroup = static_cast<MigrationManager::DataGroup>(group);
    EXPECT_FALSE(step.getCurrentVersion(dataGroup, parts.context(), versions));
    EXPECT_TRUE(versions.empty());
    EXPECT_FALSE(step.migrate(dataGroup, parts.context()));
  }
  EXPECT_EQ(steptest::Member(steptest::GetDocument(kProject, "com.3davavi:projectstatus"), "version"),
            "3.0");
}

TEST(VersionReading20, ProjectsReadTheirStatusAndGenerationSchema) {
  MigrationStep_2_0_to_2_1 step;
  steptest::StepContext parts;
  parts.mParameters.mDataFolder = "/nonexistent";
  parts.mParameters.mProjectDbName = steptest::FreshCouchDb(kProject);
  qzpgtest::RawQuery(std::string("DROP DATABASE IF EXISTS \"") + kProject + "\" WITH (FORCE)");
  const auto read = [&](MigrationManager::DataGroup group, VersionDescriptor& versions) {
    return step.getCurrentVersion(group, parts.context(), versions);
  };

  // No status document: the GET fails.
  VersionDescriptor versions;
  EXPECT_FALSE(read(MigrationManager::DG_StaticProject, versions));

  // A static project never reaches PostgreSQL: its database does not exist.
  steptest::PutDocument(kProject, "com.3davavi:projectstatus", R"({"version":"-3.0"})");
  ASSERT_TRUE(read(MigrationManager::DG_StaticProject, versions));
  EXPECT_EQ(VersionText(versions, "KV_PROJECT_DB"), "-3.0");
  EXPECT_EQ(VersionText(versions, "KV_PROJECT_PG_GENERATION_DB"), "absent");
  EXPECT_FALSE(read(MigrationManager::DG_GenerationProject, versions));

  // A generation database without the generation "Version" table reads 0.0.
  steptest::FreshPgDb(kProject);
  ASSERT_TRUE(read(MigrationManager::DG_GenerationProject, versions));
  EXPECT_EQ(VersionText(versions, "KV_PROJECT_DB"), "-3.0");
  EXPECT_EQ(VersionText(versions, "KV_PROJECT_PG_GENERATION_DB"), "0.0");
  steptest::RunFixture("generation_2_0.sql", kProject);
  ASSERT_TRUE(read(MigrationManager::DG_GenerationProject, versions));
  EXPECT_EQ(VersionText(versions, "KV_PROJECT_PG_GENERATION_DB"), "2.2");
  qzpgtest::RawQuery(std::string("DROP DATABASE \"") + kProject + "\" WITH (FORCE)");

  qztest::LogCapture capture;
  parts.mParameters.mDataFolder.clear();
  EXPECT_FALSE(read(MigrationManager::DG_StaticProject, versions));
  EXPECT_TRUE(capture.has(qz::WARNING, "", "MigrationStep_2_0_to_2_1 getProjectVersion invalid parameters"));
}

class BuildReading20 : public ::testing::Test {
protected:
  void SetUp() override {
    mBuildId = qzpgtest::Unique("build_2021_read");
    mFolder = mScratch.file("builds/" + mBuildId);
    std::filesystem::create_directories(mFolder);
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mBuildId = mBuildId;
  }
  void TearDown() override {
    qzpgtest::RawQuery("DROP DATABASE IF EXISTS \"" + mBuildId + "\" WITH (FORCE)");
  }
  bool read(VersionDescriptor& versions) {
    return mStep.getCurrentVersion(MigrationManager::DG_Build, mParts.context(), versions);
  }
  void makeDb(const char* property, const char* comment) {
    steptest::FreshPgDb(mBuildId);
    steptest::RunFixture("build_database.sql", mBuildId);
    if (property)
      steptest::Sql(std::string("INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES "
                                "('buildversion', '") + property + "')",
                    mBuildId);
    if (comment)
      steptest::Sql("COMMENT ON DATABASE \"" + mBuildId + "\" IS '" + comment + "'", mBuildId);
  }

  MigrationStep_2_0_to_2_1 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  std::string mBuildId;
  std::string mFolder;
};

TEST_F(BuildReading20, PropertyAndCommentMustBothBeKnownVersions) {
  const struct {
    const char* property;
    const char* comment;
    const char* expected; // null: the versions cannot be read
  } cases[] = {
      {"3.0", R"({"buildversion":"3.0"})", "3.0"},
      {"4.0", R"({"buildversion":"4.0"})", "4.0"},
      {"3.0", R"({"buildversion":"4.0"})", "-3.0"},
      {"-3.0", R"({"buildversion":"3.0"})", "-3.0"},
      {"3.0", nullptr, nullptr},
      {"3.0", R"({"other":"3.0"})", nullptr},
      {"3.0", "not json", nullptr},
      {"3.0", R"({"buildversion":"5.0"})", nullptr},
      {"5.0", R"({"buildversion":"5.0"})", nullptr},
      {nullptr, R"({"buildversion":"3.0"})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property ? c.property : "no property") + " / " +
                 (c.comment ? c.comment : "no comment"));
    makeDb(c.property, c.comment);
    VersionDescriptor versions;
    ASSERT_EQ(read(versions), c.expected != nullptr);
    if (!c.expected) continue;
    EXPECT_EQ(VersionText(versions, "KV_PROJECT_DB"), c.expected);
    EXPECT_EQ(VersionText(versions, "OF_VISIBLERS_FILE_VERSION"), "absent");
    EXPECT_EQ(VersionText(versions, "OF_FILE_PACK_VERSION"), "absent");
    EXPECT_EQ(VersionText(versions, "QZ_PG_DUMP_VERSION"), "absent");
  }
  // The server gone: no connection.
  mParts.mParameters.mPgParameters.mPort = 1;
  VersionDescriptor versions;
  EXPECT_FALSE(read(versions));
}

TEST_F(BuildReading20, FolderFilesGiveTheirVersions) {
  makeDb("3.0", R"({"buildversion":"3.0"})");
  const std::string dump = steptest::U32(8) + "QzPgDump" + steptest::U32(2);
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* dump;
    const char* packs;
  } cases[] = {
      // Visibility files give the build no version: no step changes them.
      {"packs 3.0 and 4.0 give the accepted one",
       {{"high_0.bin", steptest::U32(4)}, {"low_0.bin", steptest::U32(3)}, {"a.vis", steptest::U32(2)},
        {"data.pg", dump}},
       "2.0", "3.0"},
      {"no data.pg, dump.pg never read", {{"dump.pg", dump}}, "absent", "absent"},
      {"a header that is not QzPgDump of length 8",
       {{"data.pg", steptest::U32(8) + "QzPgDumX" + steptest::U32(2)}}, "absent", "absent"},
      {"a header of another length",
       {{"data.pg", steptest::U32(9) + "QzPgDump!" + steptest::U32(2)}}, "absent", "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
    for (const auto& [name, bytes] : c.files) steptest::WriteFile(mFolder + "/" + name, bytes + "rest");
    VersionDescriptor versions;
    ASSERT_TRUE(read(versions));
    EXPECT_EQ(VersionText(versions, "QZ_PG_DUMP_VERSION"), c.dump);
    EXPECT_EQ(VersionText(versions, "OF_FILE_PACK_VERSION"), c.packs);
    EXPECT_EQ(VersionText(versions, "OF_VISIBLERS_FILE_VERSION"), "absent");
  }

  qztest::LogCapture capture;
  mParts.mParameters.mBuildId.clear();
  VersionDescriptor versions;
  EXPECT_FALSE(read(versions));
  EXPECT_TRUE(capture.has(qz::WARNING, "", "MigrationStep_2_0_to_2_1 getBuildVersion invalid parameters"));
}

} // namespace
