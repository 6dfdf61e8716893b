// The 3.0 to 3.1 step's dispatch over the data groups: what it migrates,
// what it refuses, and its readers of the stored data in the 3.1 form.

#include "QzLogCapture.h"
#include "Step30TestSupport.h"

#include "DocStoreContentCodec.h"

#include <JsonKit/Json2Variant.h>
#include <Step_3_0_to_3_1/Step_3_0_to_3_1Version.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using steptest::Sql;
using steptest::VersionText;

// The test fills the database of this name and the step then looks for its directory there, so the
// two names must agree.
constexpr const char* kDirectory = "LumerisDirectory";

// The tests call the step directly with a context whose parameters they fill in first. A group
// reads just some of these, such as the build id and data folder for a build, or the project name
// for a project.
class Step30 : public ::testing::Test {
protected:
  // Optional so that a test can take the scripts away with reset() and see whether the step tries
  // to load one. It is declared before the step and so is destroyed after it.
  std::optional<steptest::ModuleScripts> mScripts{std::in_place};
  MigrationStep_3_0_to_3_1 mStep;
  steptest::StepContext mParts;
};

TEST_F(Step30, ProjectsNeedNothingAndForeignGroupsAreRefused) {
  // For these groups migrate() succeeds although the context names no project: there is nothing to
  // do.
  for (const int group : {3, 4}) {
    SCOPED_TRACE(group);
    EXPECT_TRUE(mStep.migrate(static_cast<MigrationManager::DataGroup>(group), mParts.context()));
  }
  for (const int group : {8, 9, 10, 0, -1, 11}) {
    SCOPED_TRACE(group);
    EXPECT_FALSE(mStep.migrate(static_cast<MigrationManager::DataGroup>(group), mParts.context()));
    VersionDescriptor current;
    // The descriptor starts with an entry so that the size of 0 below proves a refused read
    // empties it. With an empty one, a reader that left its argument alone would pass too.
    current.addOrReplaceVersion(kv::migration::Version("KV_PROJECT_DB", 1, 0));
    EXPECT_FALSE(mStep.getCurrentVersion(static_cast<MigrationManager::DataGroup>(group),
                                         mParts.context(), current));
    EXPECT_EQ(current.size(), 0u);
  }
}

TEST_F(Step30, ServerBuildsAreRefusedWithTheThreeLinesInOrder) {
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  std::vector<std::string> critical;
  // Only critical lines are gathered, so other log output does not disturb the comparison.
  // Comparing whole vectors checks the number and the order of the lines as well as their text.
  for (const auto& line : capture.lines())
    if (line.type == qz::CRITICAL) critical.push_back(line.message);
  EXPECT_EQ(critical,
            (std::vector<std::string>{
                "There are still some builds and projects left on the server. The migration "
                "cannot be performed.",
                "To avoid data loss, we ask you to explicitly delete these projects, and perform "
                "the migration only afterwards.",
                "If you wish to keep these projects, please export parcelas and import the "
                "parcelas once the migration is done."}));
}

TEST_F(Step30, DirectoryOutsideTheSourcesIsLeftAlone) {
  // Without the module's scripts a patch that ran would fail to load them.
  mScripts.reset();
  // An empty database has no "Directory" schema. Its version reads as 0.0 and not as an error, and
  // migrate() then succeeds without patching.
  steptest::FreshPgDb(kDirectory);
  VersionDescriptor current;
  ASSERT_TRUE(mStep.getCurrentVersion(MigrationManager::DG_Directory, mParts.context(), current));
  EXPECT_EQ(VersionText(current, "KV_DIRECTORY_DB"), "0.0");
  // This capture spans the run on the empty database and the run at 7.0. With the scripts gone, an
  // attempt at the patch would log the load failure, so a count of 0 shows that neither run tried
  // it.
  qztest::LogCapture capture;
  EXPECT_TRUE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
  Sql("CREATE SCHEMA \"Directory\"; CREATE TABLE \"Directory\".\"Version\"(major int, minor int); "
      "INSERT INTO \"Directory\".\"Version\" VALUES (7, 0)",
      kDirectory);
  EXPECT_TRUE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
  EXPECT_EQ(capture.count("Fail to load resource "
                          "#/migration_3.0_3.1/directory/pg_directory_patch.sql"),
            0);
  // At 6.0 the patch is due: without its script that fails.
  Sql("UPDATE \"Directory\".\"Version\" SET major = 6", kDirectory);
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to load resource #/migration_3.0_3.1/"));
}

TEST_F(Step30, AssetDesignIsStampedOrRefused) {
  // The step derives the asset database from the project name by adding "_assets", so the database
  // made next must be called "step30_asset_assets".
  mParts.mParameters.mProjectDbName = "step30_asset";
  const std::string assets = steptest::FreshCouchDb("step30_asset_assets");
  // The design has no "version" field, which reads as 0.0 and makes migrate() refuse it.
  steptest::PutDocument(assets, "_design/global", R"({"language":"javascript"})");
  VersionDescriptor current;
  ASSERT_TRUE(
      mStep.getCurrentVersion(MigrationManager::DG_AssetDesignCouchDb, mParts.context(), current));
  EXPECT_EQ(VersionText(current, "KV_ASSET_DB"), "0.0");
  {
    qztest::LogCapture capture;
    EXPECT_FALSE(mStep.migrate(MigrationManager::DG_AssetDesignCouchDb, mParts.context()));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "",
                            "MigrationStep_2_2_to_2_3::migrateAssetDesignCouchDb Could not update "
                            "document _assets/global unexpected version"));
  }
  // At 2.0 the document is written again, its other fields kept.
  const auto stored = steptest::GetDocument(assets, "_design/global");
  // The copy keeps the "_rev" that CouchDB returned. CouchDB rejects an update of an existing
  // document that does not carry its current revision, so building the design from scratch here
  // would fail.
  qz::qzVariant::qzVariantMapImpl design = stored;
  design["version"] = qz::qzVariant("2.0");
  std::string text;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(design, text, false));
  steptest::PutDocument(assets, "_design/global", text);
  EXPECT_TRUE(mStep.migrate(MigrationManager::DG_AssetDesignCouchDb, mParts.context()));
  const auto after = steptest::GetDocument(assets, "_design/global");
  EXPECT_EQ(steptest::Member(after, "version"), "2.0");
  EXPECT_EQ(steptest::Member(after, "language"), "javascript");
  // CouchDB counts revisions: the first put made 1, the put of version 2.0 made 2, and the step's
  // own write makes 3. A step that returned true without writing would leave 2, and a write during
  // the refused run would give 4.
  EXPECT_EQ(steptest::Member(after, "_rev").substr(0, 2), "3-");
}

TEST_F(Step30, VersionRecordNamesTheRelease) {
  using Step_3_0_to_3_1::Version;
  // These literals must follow the version header at each release. The revision checked below,
  // 237, is the last number of the long form.
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
  EXPECT_STREQ(Version::GetDescStringMajorMinor(true), "3.2");
  EXPECT_EQ(Version::GetRevision(), 237u);
}

// Readers of the 3.1 form.

TEST_F(Step30, BuildDatabaseVersionComesFromItsPropertiesDocument) {
  // The properties document says 7.0 and the database comment 6.0, so the answer tells which of
  // the two was read.
  const std::string db = "step30_build_b7";
  steptest::MakeJsonBuildDb(db, R"({"buildversion":"7.0","compressionlevel":"Zip"})");
  Sql("COMMENT ON DATABASE \"" + db + "\" IS '{\"buildversion\":\"6.0\"}'", db);
  steptest::ScratchFolder folder;
  // A server build's files lie in "builds/" and the build id below the data folder. Here the id is
  // also the name of the build's database.
  std::filesystem::create_directories(folder.file("builds/" + db));
  // The files hold nothing but a 32-bit version number, which is enough for the readers: 3 is
  // reported as "3.0".
  steptest::WriteFile(folder.file("builds/" + db + "/high_0.bin"), steptest::U32(3));
  steptest::WriteFile(folder.file("builds/" + db + "/low_0.bin"), steptest::U32(3));
  steptest::WriteFile(folder.file("builds/" + db + "/a.vis"), steptest::U32(3));
  // The odd number 99 would show up in the result if the dump were read. The version stays
  // "absent" instead.
  steptest::WriteFile(folder.file("builds/" + db + "/dump.pg"), steptest::U32(99));
  mParts.mParameters.mBuildId = db;
  mParts.mParameters.mDataFolder = folder.path();
  VersionDescriptor current;
  ASSERT_TRUE(mStep.getCurrentVersion(MigrationManager::DG_Build, mParts.context(), current));
  // The build reader reports the major version with a minus sign, while the package reader further
  // down gives a plain 7.0 for the same database.
  EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), "-7.0");
  EXPECT_EQ(VersionText(current, "OF_FILE_PACK_VERSION"), "3.0");
  EXPECT_EQ(VersionText(current, "OF_VISIBLERS_FILE_VERSION"), "3.0");
  EXPECT_EQ(VersionText(current, "QZ_PG_DUMP_VERSION"), "absent");

  // The package reader does not consult the comment.
  mParts.mParameters.mPgParameters.mDbName = db;
  // A package is found by other parameters than a build: the database by mPgParameters.mDbName,
  // and "data.cdb" directly in the data folder.
  steptest::WritePack(folder.file("data.cdb"), 3, steptest::kZip, "", {7, 0});
  VersionDescriptor package;
  ASSERT_TRUE(
      mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, mParts.context(), package));
  EXPECT_EQ(VersionText(package, "KV_PROJECT_DB"), "7.0");
}

TEST_F(Step30, KeyValuePropertiesAreNotRead) {
  const std::string db = "step30_build_kv";
  // The same properties are stored here as key and value rows instead of one JSON document. The
  // version and compression level are present, so it is the layout alone that makes both readers
  // fail.
  steptest::MakeKeyValueBuildDb(db, {{"buildversion", "6.0"}, {"compressionlevel", "Zip"}});
  steptest::ScratchFolder folder;
  mParts.mParameters.mBuildId = db;
  mParts.mParameters.mDataFolder = folder.path();
  VersionDescriptor current;
  EXPECT_FALSE(mStep.getCurrentVersion(MigrationManager::DG_Build, mParts.context(), current));
  mParts.mParameters.mPgParameters.mDbName = db;
  EXPECT_FALSE(
      mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, mParts.context(), current));
}

// The header is four 32-bit numbers: pack version 3, compression type, then project version 7 and
// 0. The read succeeds although the bytes after it cannot be decompressed, so a reader that began
// to unpack the documents would break this test.
TEST_F(Step30, PackageAtSevenIsReadFromItsHeaderAlone) {
  const std::string db = "step30_parcela_read";
  steptest::MakeJsonBuildDb(db, R"({"buildversion":"6.0","compressionlevel":"Raw"})");
  steptest::ScratchFolder folder;
  // A header whose body is no compressed stream at all.
  steptest::WriteFile(folder.file("data.cdb"),
                      steptest::U32(3) + steptest::U32(steptest::kZip) + steptest::U32(7) +
                          steptest::U32(0) + "not a stream");
  steptest::WriteFile(folder.file("high_0.bin"), steptest::U32(3));
  mParts.mParameters.mPgParameters.mDbName = db;
  mParts.mParameters.mDataFolder = folder.path();
  VersionDescriptor current;
  ASSERT_TRUE(
      mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, mParts.context(), current));
  // The database's 6.0 is accepted, so it is reported before the pack's 7.0.
  EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), "6.0");
  EXPECT_EQ(VersionText(current, "OF_FILE_PACK_VERSION"), "3.0");
  // The folder has no ".vis" file, and a missing kind of file is reported as 0.0 without failing
  // the read.
  EXPECT_EQ(VersionText(current, "OF_VISIBLERS_FILE_VERSION"), "0.0");
}

} // namespace

namespace {

// Projects: CouchDB once its design is the step's, else the document store.
TEST_F(Step30, ProjectVersionFromCouchDbOrTheDocumentStore) {
  // Encodes a document with the document store's own codec and turns it into an SQL literal. The
  // check is EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot be used in a
  // lambda that returns one.
  const auto stored = [](const std::string& json) {
    std::vector<char> content;
    EXPECT_TRUE(kv::proxy::impl::EncodeDocStoreContent(json.data(), json.size(), content));
    return steptest::SqlBytea(content);
  };
  const std::string project = "step30_project";
  steptest::ScratchFolder folder;
  mParts.mParameters.mProjectDbName = project;
  mParts.mParameters.mDataFolder = folder.path();
  // In the first case the store is empty, so 6.0 can only come from CouchDB. In the last one
  // CouchDB still holds a readable 6.0, but the older design sends the reader to the store, where
  // 7.0 and 6.0 disagree and the read is refused.
  const struct {
    const char* name;
    const char* design;
    std::vector<std::string> store; // versions of the type-1 documents
    bool answer;
    const char* version;
  } cases[] = {
      {"design at 3.0", "3.0", {}, true, "6.0"},
      {"older design, one store version", "2.0", {"6.0"}, true, "6.0"},
      {"older design, two store versions", "2.0", {"7.0", "6.0"}, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both databases are made anew for each case, since documents left by the one before would
    // change which versions are found.
    steptest::FreshCouchDb(project);
    steptest::PutDocument(project, "_design/global",
                          std::string(R"({"version":")") + c.design + R"("})");
    steptest::PutDocument(project, "com.3davavi:projectstatus", R"({"version":"6.0"})");
    // The document store is a PostgreSQL database named after the project with "_docstore" added.
    const std::string db = steptest::FreshPgDb(project + "_docstore");
    std::string sql = "CREATE SCHEMA \"DocStore\"; CREATE TABLE \"DocStore\".\"Documents\"(docname "
                      "text, type smallint, doccontent bytea);";
    for (std::size_t i = 0; i < c.store.size(); ++i)
      sql += "INSERT INTO \"DocStore\".\"Documents\" VALUES ('doc" + std::to_string(i) + "', 1, " +
             stored(R"({"version":")" + c.store[i] + "\"}") + ");";
    Sql(sql, db);
    VersionDescriptor current;
    EXPECT_EQ(mStep.getCurrentVersion(MigrationManager::DG_StaticProject, mParts.context(), current),
              c.answer);
    // A refused case has no version to compare and is marked by a null pointer.
    if (c.version) EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), c.version);
  }
  // Without a project name there is no database to look in. The reader must refuse this and log
  // its line exactly once.
  mParts.mParameters.mProjectDbName.clear();
  qztest::LogCapture capture;
  VersionDescriptor current;
  EXPECT_FALSE(
      mStep.getCurrentVersion(MigrationManager::DG_GenerationProject, mParts.context(), current));
  EXPECT_EQ(capture.count("MigrationStep_3_0_to_3_1 getProjectVersion invalid parameters"), 1);
}

} // namespace
