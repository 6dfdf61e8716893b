// Which versions the 2.2 to 3.0 step finds in the stored data of each data
// group: schema "Version" tables and build databases of the cluster,
// projects in the CouchDB stand-in or in a document store written with the
// store's own codec, build and package folders with their files.

#include "DocStoreContentCodec.h"
#include "MigrationStep_2_2_to_3_0.h"
#include "PackFiles.h"
#include "QzLogCapture.h"
#include "StepTestServers.h"

#include <MigrationEngine/JsonDocumentPackWriter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;
using steptest::VersionText;

// Builds databases, documents and files for a case, lets the 2.2 to 3.0 step read them, and
// compares its answer and the text of the keys concerned in the VersionDescriptor. Answer and
// descriptor are checked apart, because a failed read can still leave a version behind.
// ProjectDetection holds one unique project name behind a CouchDB database and two PostgreSQL
// ones; BuildDetection holds a build database and a folder of the same name. The cases of a test
// share these names, so a case has to replace what the one before it stored. The CouchDumpVersion
// tests need only pack files.
constexpr std::uint32_t kStored = 257;
// Both constants are the second header word of a pack, after its version. In a version 2 pack with
// kStored the records follow as they are, so a test can put the bytes together by hand; a kZip
// pack goes through steptest::WritePack.
constexpr std::uint32_t kZip = 258;

// IF EXISTS lets a test drop a database it may never have made. FORCE ends sessions still
// connected to it, which would otherwise make PostgreSQL refuse the drop.
void Drop(const std::string& db) {
  qzpgtest::RawQuery("DROP DATABASE IF EXISTS \"" + db + "\" WITH (FORCE)");
}

// A missing "Version" table is a valid state and reads as 0.0 with a true answer. Once the table
// exists it must hold exactly one row: none or two answer false.
TEST(StoredVersions, ServerDatabasesReadTheirSchemaVersionRow) {
  MigrationStep_2_2_to_3_0 step;
  steptest::StepContext parts;
  const struct {
    const char* name;
    const char* rows; // null: no "Version" table
    bool answer;
    // Checked for failing cases too, so a refused read must still leave the key in the descriptor,
    // at 0.0.
    const char* version;
  } cases[] = {
      {"no Version table", nullptr, true, "0.0"},
      {"no row", "", false, "0.0"},
      {"two rows", "INSERT INTO %T VALUES (5, 0), (6, 0);", false, "0.0"},
      {"one row", "INSERT INTO %T VALUES (5, 0);", true, "5.0"},
  };
  // Both groups keep the same table layout and differ only in database, schema and reported key,
  // so the four cases run unchanged against each.
  const struct {
    const char* database;
    const char* schema;
    MigrationManager::DataGroup group;
    const char* key;
  } groups[] = {
      {"LumerisDirectory", "Directory", MigrationManager::DG_Directory, "KV_DIRECTORY_DB"},
      {"LumerisProxy", "ProxyAdministration", MigrationManager::DG_ProxyOrServer,
       "KV_PROXYADMINISTRATION_DB"},
  };
  for (const auto& g : groups) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(g.database) + ": " + c.name);
      // Each case needs a new database: the CREATE SCHEMA below has no IF NOT EXISTS and would
      // fail on the schema of the case before.
      steptest::FreshPgDb(g.database);
      const std::string table = std::string("\"") + g.schema + "\".\"Version\"";
      std::string sql = std::string("CREATE SCHEMA \"") + g.schema + "\";";
      if (c.rows) {
        std::string rows = c.rows;
        // Only the first %T is replaced, so a case has to put all its rows into one INSERT, as
        // "two rows" does. The empty text of "no row" has no mark and leaves the table empty.
        if (const auto at = rows.find("%T"); at != std::string::npos) rows.replace(at, 2, table);
        sql += "CREATE TABLE " + table + "(major integer, minor integer);" + rows;
      }
      qzpgtest::RawQuery(sql, g.database);
      VersionDescriptor current;
      EXPECT_EQ(step.getCurrentVersion(g.group, parts.context(), current), c.answer);
      EXPECT_EQ(VersionText(current, g.key), c.version);
    }
    // Cleans up after the cases and at the same time sets up the last check, which needs the
    // database to be gone.
    Drop(g.database);
    // No database: no connection.
    VersionDescriptor current;
    EXPECT_FALSE(step.getCurrentVersion(g.group, parts.context(), current));
  }
}

// A stored content, as the document store keeps it, in SQL hex form.
std::string StoredContent(const std::string& json) {
  // EXPECT_TRUE and not ASSERT_TRUE, because the fatal form returns without a value and compiles
  // only in a void function.
  std::vector<char> content;
  EXPECT_TRUE(kv::proxy::impl::EncodeDocStoreContent(json.data(), json.size(), content));
  // PostgreSQL's hex input for bytea is \x followed by two digits per byte; the backslash is
  // doubled for C++ only.
  std::string hex = "'\\x";
  for (char c : content) {
    static const char digits[] = "0123456789abcdef";
    // The cast gives a value from 0 to 255 whether or not char is signed. Byte 0xAB picks digits
    // 10 and 11 and is written as "ab".
    hex += digits[(static_cast<unsigned char>(c) >> 4) & 15];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  return hex + "'::bytea";
}

// A project: its CouchDB database, its document store and its generation
// database, made per case.
class ProjectDetection : public ::testing::Test {
protected:
  // Only names are set here. One unique name leads to three stores: the CouchDB database, the
  // PostgreSQL database with "_docstore" added, and the PostgreSQL generation database under the
  // plain name. A test makes the ones its case needs.
  void SetUp() override {
    mProject = qzpgtest::Unique("step22proj");
    mParts.mParameters.mProjectDbName = mProject;
    // The project read refuses an empty data folder, so one is given although these tests put no
    // file in it.
    mParts.mParameters.mDataFolder = mScratch.path();
  }
  // Runs after a failed test as well, and Drop accepts a database the test did not make.
  void TearDown() override {
    Drop(mProject + "_docstore");
    Drop(mProject);
  }

  /// `design`: the design document's "version", none when null.
  void couch(const char* design, const char* status) {
    // A new database on each call, so a case that passes null does not find the document left by
    // the case before.
    steptest::FreshCouchDb(mProject);
    if (design)
      steptest::PutDocument(mProject, "_design/global",
                            std::string(R"({"version":")") + design + R"("})");
    // `status` is the whole JSON body, while `design` is only the version text that gets wrapped
    // above. That lets a case store a status document with no "version" in it.
    if (status) steptest::PutDocument(mProject, "com.3davavi:projectstatus", status);
  }
  /// The store's rows of type 1 (SQL values of doccontent) and one of another type.
  void store(const std::vector<std::string>& contents) {
    const std::string db = steptest::FreshPgDb(mProject + "_docstore");
    // The type 3 row is always there. It keeps the INSERT valid when `contents` is empty, and its
    // version 1.0 would show up, or clash with the other rows, if the step did not filter on the
    // type.
    std::string sql = "CREATE SCHEMA \"DocStore\"; CREATE TABLE \"DocStore\".\"Documents\"(docname "
                      "text, type smallint, doccontent bytea); INSERT INTO \"DocStore\".\"Documents\" "
                      "VALUES ('part:1', 3, " +
                      StoredContent(R"({"version":"1.0"})") + ")";
    // Each content is pasted in as an SQL expression without quotes, which is how cases pass NULL
    // or ''::bytea. Rows are named doc0, doc1 and so on.
    for (std::size_t i = 0; i < contents.size(); ++i)
      sql += ", ('doc" + std::to_string(i) + "', 1, " + contents[i] + ")";
    qzpgtest::RawQuery(sql, db);
  }
  bool read(MigrationManager::DataGroup group, VersionDescriptor& current) {
    return mStep.getCurrentVersion(group, mParts.context(), current);
  }

  MigrationStep_2_2_to_3_0 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  std::string mProject;
};

// The design document decides the source. At 3.0, the design version this step produces, the
// status document is read; at 2.0 or with no design the store is read and the status ignored, so a
// status at 4.0 beside a store at 5.0 gives 5.0. All documents of the store must carry the same
// version.
TEST_F(ProjectDetection, CouchDbAtTheProducedDesignElseTheDocumentStore) {
  const std::string v50 = StoredContent(R"({"_id":"com.3davavi:scripts","version":"5.0"})");
  const std::string v60 = StoredContent(R"({"_id":"com.3davavi:scripts","version":"6.0"})");
  // A negative major marks a version as in maintenance. Beside a plain 5.0 it has to count as a
  // disagreement, although the number is the same.
  const std::string marked = StoredContent(R"({"_id":"com.3davavi:effectivities","version":"-5.0"})");
  const struct {
    const char* name;
    const char* design;
    const char* status;
    // No value means there is no store database at all; an empty vector makes a store that holds
    // only its type 3 row.
    std::optional<std::vector<std::string>> store;
    bool answer;
    const char* version;
  } cases[] = {
      // The store disagrees with itself: reading it would fail.
      {"design 3.0: the status, store unread", "3.0", R"({"version":"5.0"})",
       std::vector<std::string>{v50, v60}, true, "5.0"},
      {"status without version", "3.0", R"({"other":1})", std::nullopt, true, "0.0"},
      {"status missing", "3.0", nullptr, std::nullopt, false, "0.0"},
      {"design 2.0: the store", "2.0", R"({"version":"4.0"})", std::vector<std::string>{v50, v50},
       true, "5.0"},
      {"no design: the store", nullptr, nullptr, std::vector<std::string>{v50}, true, "5.0"},
      {"store versions differ in sign", "2.0", nullptr, std::vector<std::string>{v50, marked},
       false, "0.0"},
      {"store versions differ", "2.0", nullptr, std::vector<std::string>{v50, v60}, false, "0.0"},
      {"empty content", "2.0", nullptr, std::vector<std::string>{"''::bytea"}, false, "0.0"},
      {"3-byte content", "2.0", nullptr, std::vector<std::string>{"'\\x0a0000'::bytea"}, false,
       "0.0"},
      {"NULL content", "2.0", nullptr, std::vector<std::string>{"NULL"}, false, "0.0"},
      {"content without version", "2.0", nullptr,
       std::vector<std::string>{StoredContent(R"({"_id":"x"})")}, false, "0.0"},
      {"version that is no text", "2.0", nullptr,
       std::vector<std::string>{StoredContent(R"({"version":5})")}, false, "0.0"},
      {"no project document in the store", "2.0", nullptr, std::vector<std::string>{}, false,
       "0.0"},
      {"no store", "2.0", nullptr, std::nullopt, false, "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    couch(c.design, c.status);
    // Without this a case that has no store would read the one left by the case before.
    Drop(mProject + "_docstore");
    if (c.store) store(*c.store);
    VersionDescriptor current;
    EXPECT_EQ(read(MigrationManager::DG_StaticProject, current), c.answer);
    EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), c.version);
    // "absent" means the key was not added, unlike "0.0", which is a key reported without a
    // version. A static project must not touch the generation key.
    EXPECT_EQ(VersionText(current, "KV_PROJECT_PG_GENERATION_DB"), "absent");
  }
}

// The project version comes from CouchDB as before and has to survive whatever the generation read
// gives. A missing generation database answers false, while a database without the "Version" table
// answers true; both report 0.0.
TEST_F(ProjectDetection, AGenerationProjectAddsItsGenerationSchema) {
  couch("3.0", R"({"version":"5.0"})");
  const struct {
    const char* name;
    const char* sql; // null: no database
    bool answer;
    const char* version;
  } cases[] = {
      {"no database", nullptr, false, "0.0"},
      {"no Version table", "CREATE SCHEMA \"MetadataGeneration\"", true, "0.0"},
      {"at 4.0",
       "CREATE SCHEMA \"MetadataGeneration\"; CREATE TABLE \"MetadataGeneration\".\"Version\"(major "
       "integer, minor integer); INSERT INTO \"MetadataGeneration\".\"Version\" VALUES (4, 0)",
       true, "4.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for the first case, where `sql` is null and no database may exist under the project
    // name.
    Drop(mProject);
    if (c.sql) qzpgtest::RawQuery(c.sql, steptest::FreshPgDb(mProject));
    VersionDescriptor current;
    EXPECT_EQ(read(MigrationManager::DG_GenerationProject, current), c.answer);
    EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), "5.0");
    EXPECT_EQ(VersionText(current, "KV_PROJECT_PG_GENERATION_DB"), c.version);
  }
}

// The status document is complete, so a read that went ahead would put 5.0 into `current`. The
// empty descriptor therefore shows that the refusal came first.
TEST_F(ProjectDetection, MissingParametersAreRefusedBeforeAnythingIsRead) {
  couch("3.0", R"({"version":"5.0"})");
  for (bool emptyFolder : {true, false}) {
    SCOPED_TRACE(emptyFolder ? "no migration folder" : "no project");
    // A context of its own instead of mParts, so that exactly one parameter is missing in each
    // pass.
    steptest::StepContext parts;
    parts.mParameters.mProjectDbName = emptyFolder ? mProject : "";
    parts.mParameters.mDataFolder = emptyFolder ? "" : mScratch.path();
    // A new capture per pass, so the warning of the first pass cannot satisfy the check of the
    // second.
    qztest::LogCapture capture;
    VersionDescriptor current;
    EXPECT_FALSE(mStep.getCurrentVersion(MigrationManager::DG_StaticProject, parts.context(), current));
    EXPECT_TRUE(capture.has(qz::WARNING, "", "MigrationStep_2_2_to_3_0 getProjectVersion invalid parameters"));
    EXPECT_TRUE(current.empty());
  }
}

// The version is the first word of the file; the text after it stands for content the version read
// has no use for.
void WriteVersioned(const std::string& path, std::uint32_t value) {
  steptest::WriteFile(path, steptest::U32(value) + "payload");
}

// A dump starts with the length of its mark, the 8 characters of the mark, then the version. The
// "another header" case keeps the length and changes one character, so the text itself must be
// compared.
std::string DumpHeader(std::uint32_t version) {
  return steptest::U32(8) + "QzPgDump" + steptest::U32(version);
}

// `bytes` through the compressor of `type`, as the steps write compressed files.
void WriteCompressed(const std::string& path, std::uint32_t type, const std::string& bytes) {
  // Declared before the device and the compressor that write through it, so it is destroyed after
  // them. The file is closed on return, and may be read only from then on.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(type, 6, 1u << 20);
  // A failed ASSERT leaves only this helper. The calling test runs on with an incomplete file and
  // reports further failures.
  ASSERT_TRUE(compressor && compressor->beginDelegation(&device));
  compressor->writeBytes(bytes.data(), bytes.size());
  ASSERT_TRUE(compressor->endDelegation());
}

// A build database and a build or package folder.
class BuildDetection : public ::testing::Test {
protected:
  void SetUp() override {
    mBuildId = steptest::FreshPgDb(qzpgtest::Unique("step22build"));
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mBuildId = mBuildId;
    // The path has to match where the step looks for a server build: "builds" and the build id
    // below the data folder.
    mFolder = mScratch.file("builds/" + mBuildId);
    std::filesystem::create_directories(mFolder);
  }
  void TearDown() override { Drop(mBuildId); }

  /// Its "buildversion" and "compressionlevel" properties and its comment;
  /// null leaves one out.
  void database(const char* version, const char* comment, const char* compression = "Zip") {
    // Starting from a new database removes the properties and the comment of the case before, so
    // null really leaves one out. The fixture SQL must come first, since the inserts need its
    // "BuildProperties" table.
    steptest::FreshPgDb(mBuildId);
    std::string sql = steptest::ReadFile(QZ_STEP_FIXTURES_DIR "/build_database.sql");
    if (version)
      sql += std::string("INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES ('buildversion', '") +
             version + "');";
    if (compression)
      sql += std::string("INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES "
                         "('compressionlevel', '") +
             compression + "');";
    if (comment) sql += "COMMENT ON DATABASE \"" + mBuildId + "\" IS '" + comment + "';";
    qzpgtest::RawQuery(sql, mBuildId);
  }
  // Versions are gathered from whatever files lie in the folder, so a file left by an earlier case
  // would change the result of the next.
  void emptyFolder() {
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
  }
  /// The unpacked package is the build folder itself.
  steptest::StepContext& package() {
    // This changes the shared mParts for the rest of the test. A DG_Build read after it would look
    // for "builds" inside the build folder, so a test should stay with one kind of read.
    mParts.mParameters.mDataFolder = mFolder;
    // A package is not looked up by build id; its database is named through the connection
    // parameters.
    mParts.mParameters.mPgParameters.mDbName = mBuildId;
    return mParts;
  }
  bool read(MigrationManager::DataGroup group, VersionDescriptor& current) {
    return mStep.getCurrentVersion(group, mParts.context(), current);
  }

  MigrationStep_2_2_to_3_0 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  std::string mBuildId;
  std::string mFolder;
};

// The property gives the version and the comment only confirms it. Property 5.0 with comment 6.0,
// with no comment or with text that is not JSON still answers true but reports -5.0, the
// maintenance form. Without the property the read fails, whatever the comment says.
TEST_F(BuildDetection, AServerBuildChecksItsPropertyAgainstTheDatabaseComment) {
  const struct {
    const char* property;
    const char* comment;
    bool answer;
    const char* build;
    const char* package;
  } cases[] = {
      {"5.0", R"({"buildversion":"5.0"})", true, "5.0", "5.0"},
      {"5.0", R"({"buildversion":"6.0"})", true, "-5.0", "5.0"},
      {"5.0", nullptr, true, "-5.0", "5.0"},
      {"5.0", "not json", true, "-5.0", "5.0"},
      {nullptr, R"({"buildversion":"5.0"})", false, "0.0", "absent"},
  };
  // The direct call below takes connection parameters that name the database, whereas the group
  // read finds it through mBuildId.
  qz::pg::qzPostgreConnectionParameters build = mParts.mParameters.mPgParameters;
  build.mDbName = mBuildId;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property ? c.property : "no property") + " / " +
                 (c.comment ? c.comment : "no comment"));
    database(c.property, c.comment);
    VersionDescriptor current;
    EXPECT_EQ(read(MigrationManager::DG_Build, current), c.answer);
    EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), c.build);
    // A package's database is read without its comment.
    VersionDescriptor packaged;
    EXPECT_EQ(mStep.getBuildDatabaseVersion(mParts.context(), build, false, packaged), c.answer);
    EXPECT_EQ(VersionText(packaged, "KV_PROJECT_DB"), c.package);
  }
}

// The database stays at 5.0 throughout, and only the files change. A pack version comes from
// "high_0.bin" but not from "geometry.bin", a dump version from "data.pg" but not from "dump.pg".
TEST_F(BuildDetection, TheFilesOfAServerBuildFolderGiveTheirVersions) {
  database("5.0", R"({"buildversion":"5.0"})");
  // The build migration leaves visibility files as they are, so none of
  // them, raw or compressed, gives the build a version.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* packs;
    const char* dump;
  } cases[] = {
      {"visibility 2 then 3", {{"a.vis", steptest::U32(2)}, {"b.vis", steptest::U32(3)}}, "absent",
       "absent"},
      {"visibility 3 then 2", {{"a.vis", steptest::U32(3)}, {"b.vis", steptest::U32(2)}}, "absent",
       "absent"},
      {"visibility both 3", {{"a.vis", steptest::U32(3)}, {"b.vis", steptest::U32(3)}}, "absent",
       "absent"},
      {"no visibility file", {{"high_0.bin", steptest::U32(3)}}, "3.0", "absent"},
      {"other bin files are not packs", {{"geometry.bin", steptest::U32(3)}}, "absent", "absent"},
      {"dump", {{"data.pg", DumpHeader(2)}}, "absent", "2.0"},
      {"dump.pg is never read", {{"dump.pg", DumpHeader(2)}}, "absent", "absent"},
      {"another header", {{"data.pg", steptest::U32(8) + "QzPgDumX" + steptest::U32(2)}}, "absent",
       "absent"},
      {"compressed visibility", {{"a.vis.compressed", steptest::U32(2)}}, "absent", "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emptyFolder();
    for (const auto& [name, bytes] : c.files) steptest::WriteFile(mFolder + "/" + name, bytes);
    VersionDescriptor current;
    // Files that are not recognised, or whose header does not match, must not fail the read; their
    // key just stays absent.
    ASSERT_TRUE(read(MigrationManager::DG_Build, current));
    EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), "5.0");
    EXPECT_EQ(VersionText(current, "OF_VISIBLERS_FILE_VERSION"), "absent");
    EXPECT_EQ(VersionText(current, "OF_FILE_PACK_VERSION"), c.packs);
    EXPECT_EQ(VersionText(current, "QZ_PG_DUMP_VERSION"), c.dump);
  }

  qztest::LogCapture capture;
  // The database and the folder still exist here, so the refusal can come only from the empty
  // build id.
  mParts.mParameters.mBuildId.clear();
  VersionDescriptor current;
  EXPECT_FALSE(read(MigrationManager::DG_Build, current));
  EXPECT_TRUE(capture.has(qz::WARNING, "", "MigrationStep_2_2_to_3_0 getBuildVersion invalid parameters"));
}

// Its id has no project prefix, so its version must be passed over. If a reader took it by
// mistake, 9.0 would appear in the result.
const std::string kPart = R"({"_id":"part:1","version":"9.0"})";
const std::string kScripts50 = R"({"_id":"com.3davavi:scripts","version":"5.0"})";

// Database and pack each offer a candidate, and the step prefers the version it accepts, 5.0, over
// the 6.0 it produces. Database 6.0 with a pack at 5.0 gives 5.0, as does the reverse; when both
// say 6.0, that is reported.
TEST_F(BuildDetection, APackageTakesTheAcceptedVersionOfItsDatabaseOrItsPack) {
  // The complete header of a version 3 pack: pack version, compression type, then major 6 and
  // minor 0. No records follow, as the header alone gives the version.
  const std::string v3at60 = steptest::U32(3) + steptest::U32(kZip) + steptest::U32(6) + steptest::U32(0);
  const struct {
    const char* name;
    const char* database;
    const char* compression;
    // No value writes the usual version 2 pack at 5.0, an empty string writes no file, and other
    // text becomes the file byte for byte.
    std::optional<std::string> pack; // the raw "data.cdb"
    bool answer;
    const char* project;
  } cases[] = {
      {"database 6.0, pack version 2 at 5.0", "6.0", "Zip", std::nullopt, true, "5.0"},
      {"database 6.0, pack version 3 at 6.0", "6.0", "Zip", v3at60, true, "6.0"},
      {"database 5.0, pack version 3 at 6.0", "5.0", "Zip", v3at60, true, "5.0"},
      // What was read before the failure stays.
      {"compression in lower case", "6.0", "lzma", std::nullopt, false, "6.0"},
      {"no compression property", "6.0", nullptr, std::nullopt, false, "6.0"},
      {"pack version 4", "6.0", "Zip", steptest::U32(4) + steptest::U32(kZip), false, "0.0"},
      {"pack header cut", "6.0", "Zip", steptest::U32(3) + steptest::U32(kZip) + steptest::U32(6),
       false, "0.0"},
      {"no pack", "6.0", "Zip", std::string(), false, "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The comment disagrees with the property on purpose. For a package it must not be consulted,
    // or the database version would turn negative.
    database(c.database, R"({"buildversion":"1.0"})", c.compression);
    emptyFolder();
    const std::string pack = mFolder + "/data.cdb";
    if (!c.pack)
      steptest::WritePack(pack, 2, kZip, steptest::Records({kPart, kScripts50}));
    else if (!c.pack->empty())
      steptest::WriteFile(pack, *c.pack);
    VersionDescriptor current;
    EXPECT_EQ(mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, package().context(),
                                      current),
              c.answer);
    // When the compression property is refused, 6.0 is reported although the pack holds 5.0, so
    // the pack had no part in it. A pack that cannot be read leaves 0.0, not the 6.0 of the
    // database.
    EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), c.project);
  }
}

// Unlike a server build, a package does report visibility versions, from raw and compressed files
// together. The accepted 2.0 wins wherever it is found, and 3.0 is reported only when nothing read
// is at 2.
TEST_F(BuildDetection, APackageFolderReadsItsCompressedVisibilityFiles) {
  // Spelled with a capital, since the package read refuses "lzma" in lower case.
  database("5.0", nullptr, "Lzma");
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::uint32_t>> compressed;
    std::vector<std::pair<std::string, std::uint32_t>> raw;
    const char* visibility;
  } cases[] = {
      {"compressed 3, raw 2", {{"a.vis.compressed", 3}}, {{"b.vis", 2}}, "2.0"},
      {"compressed 2, raw 3", {{"a.vis.compressed", 2}}, {{"b.vis", 3}}, "2.0"},
      {"all at 3", {{"a.vis.compressed", 3}, {"b.vis.compressed", 3}}, {}, "3.0"},
      {"other compressed files are not read", {{"a.bin.compressed", 2}}, {{"b.vis", 3}}, "3.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emptyFolder();
    steptest::WritePack(mFolder + "/data.cdb", 2, kZip, steptest::Records({kScripts50}));
    for (const auto& [name, value] : c.compressed)
      WriteCompressed(mFolder + "/" + name, 259, steptest::U32(value) + std::string(100, 'v'));
    for (const auto& [name, value] : c.raw) WriteVersioned(mFolder + "/" + name, value);
    // Gives the pack key its 3.0; the dump written next is there only to show that its key stays
    // absent.
    WriteVersioned(mFolder + "/low_0.bin", 3);
    // Dumps are not read in a package folder.
    steptest::WriteFile(mFolder + "/data.pg", DumpHeader(2));
    VersionDescriptor current;
    ASSERT_TRUE(mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, package().context(),
                                        current));
    EXPECT_EQ(VersionText(current, "OF_VISIBLERS_FILE_VERSION"), c.visibility);
    EXPECT_EQ(VersionText(current, "OF_FILE_PACK_VERSION"), "3.0");
    EXPECT_EQ(VersionText(current, "QZ_PG_DUMP_VERSION"), "absent");
    EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), "5.0");
  }
}

// Records are read in order up to the first project document, which decides. Part documents and
// texts that are no JSON object are skipped, but an object whose "_id" is missing or is no text
// ends the search with false, even when a valid project document follows.
TEST(CouchDumpVersion, TheFirstProjectDocumentOrTheHeaderGivesTheVersion) {
  steptest::ScratchFolder scratch;
  const std::string path = scratch.file("data.cdb");
  const struct {
    const char* name;
    std::uint32_t packVersion;
    std::uint32_t type;
    std::vector<std::string> documents;
    bool found;
    const char* version;
  } cases[] = {
      {"after part documents", 2, kZip, {kPart, kPart, kScripts50}, true, "5.0"},
      {"stops at the first project document", 2, kStored,
       {R"({"_id":"com.3davavi:projectstatus","version":"-5.0"})", kScripts50}, true, "-5.0"},
      {"no project document", 2, kZip, {kPart}, false, ""},
      {"id that is a number", 2, kZip, {R"({"_id":7})", kScripts50}, false, ""},
      {"no id", 2, kZip, {R"({"name":"x"})", kScripts50}, false, ""},
      {"text that is no object skipped", 2, kZip, {"[1]", "not json", kScripts50}, true, "5.0"},
      {"version that is no text", 2, kZip, {R"({"_id":"com.3davavi:scripts","version":5})"}, false, ""},
      {"project document without version", 2, kZip, {R"({"_id":"com.3davavi:scripts"})"}, false, ""},
      {"unknown compression", 2, 300, {kScripts50}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No compressor can be expected for this type, so the header and the plain records are written
    // by hand.
    if (c.type == 300)
      steptest::WriteFile(path, steptest::U32(2) + steptest::U32(300) + steptest::Records({kScripts50}));
    else
      steptest::WritePack(path, c.packVersion, c.type, steptest::Records(c.documents));
    VersionMultiContainer candidates;
    EXPECT_EQ(MigrationStep_2_2_to_3_0::getProjectVersionFromCouchDump(path, candidates), c.found);
    // A failed read must add no candidate. The check is fatal because begin() below may be
    // dereferenced only when there is one.
    ASSERT_EQ(candidates.size(), c.found ? 1u : 0u);
    if (c.found) {
      EXPECT_EQ(candidates.begin()->toSignedVersionString(), c.version);
    }
  }

  // A record of length 0 is refused.
  qztest::LogCapture capture;
  // A valid project document follows the empty record, so the read must stop at the bad length and
  // not step over it.
  steptest::WritePack(path, 2, kStored, steptest::U32(0) + steptest::Records({kScripts50}));
  VersionMultiContainer candidates;
  EXPECT_FALSE(MigrationStep_2_2_to_3_0::getProjectVersionFromCouchDump(path, candidates));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Invalid document size"));

  // A version 3 pack of the engine's own writer: its header only.
  kv::JsonDocumentPackWriter writer;
  ASSERT_TRUE(writer.initJsonDocumentPack(path, kZip, 6));
  ASSERT_TRUE(writer.addDocument(kScripts50.data(), kScripts50.size()));
  ASSERT_TRUE(writer.closeJsonDocumentPack());
  VersionMultiContainer written;
  ASSERT_TRUE(MigrationStep_2_2_to_3_0::getProjectVersionFromCouchDump(path, written));
  // The document inside says 5.0, so 8.0 can come only from the header. It equals the
  // KV_PROJECT_DB version the version tables expect the software to be at, and has to be raised
  // together with it.
  EXPECT_EQ(written.begin()->toSignedVersionString(), "8.0");
  EXPECT_FALSE(MigrationStep_2_2_to_3_0::getProjectVersionFromCouchDump(scratch.file("none"), written));

  // Header words are unsigned: one past the signed range is no maintenance
  // mark of an accepted version, and the step reports it as it is.
  const MigrationStep_2_2_to_3_0 step;
  // Read as a signed number, 0xFFFFFFFB would be -5 and pass for the maintenance form of the
  // accepted 5.0. The reported value is held at 2147483647 instead, for the minor as well.
  const struct {
    std::uint32_t major, minor;
    const char* reported;
  } words[] = {
      {0xFFFFFFFBu, 0, "2147483647.0"},
      {0x80000000u, 0, "2147483647.0"},
      {5, 0xFFFFFFFFu, "5.2147483647"},
  };
  for (const auto& w : words) {
    SCOPED_TRACE(w.reported);
    steptest::WriteFile(path, steptest::U32(3) + steptest::U32(kStored) + steptest::U32(w.major) +
                                  steptest::U32(w.minor));
    VersionMultiContainer candidates;
    ASSERT_TRUE(MigrationStep_2_2_to_3_0::getProjectVersionFromCouchDump(path, candidates));
    VersionDescriptor current;
    step.pickCurrentVersion(candidates, current);
    EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), w.reported);
  }
}

// Tries each shorter length of two packs, one stored and one compressed. The read must return
// normally each time, and may succeed only with the right version.
TEST(CouchDumpVersion, EveryCutOfAVersion2PackFailsCleanly) {
  steptest::ScratchFolder scratch;
  // Built by hand, so the bytes are known: two header words of 4 bytes, then the records with the
  // project document last.
  const std::string stored =
      steptest::U32(2) + steptest::U32(kStored) + steptest::Records({kPart, kScripts50});
  const std::string full = scratch.file("full.cdb");
  steptest::WritePack(full, 2, kZip, steptest::Records({kPart, kPart, kScripts50}));
  const std::string zipped = steptest::ReadFile(full);
  for (const std::string* bytes : {&stored, &zipped}) {
    const bool plain = bytes == &stored;
    // Cuts 0 to 7 end inside the two header words, later ones in the records. The full length is
    // left out, as that read would succeed.
    for (std::size_t cut = 0; cut < bytes->size(); ++cut) {
      SCOPED_TRACE(testing::Message() << (plain ? "stored" : "zlib") << " cut at " << cut);
      const std::string path = scratch.file("cut.cdb");
      steptest::WriteFile(path, bytes->substr(0, cut));
      VersionMultiContainer candidates;
      const bool found = MigrationStep_2_2_to_3_0::getProjectVersionFromCouchDump(path, candidates);
      // The project document is the last record: a stored pack cut anywhere
      // lacks it. A compressed one may lose only its trailer and still hold it.
      if (plain || cut < bytes->size() / 2) {
        // From half of the compressed bytes on, either answer is allowed, since how much can be
        // unpacked there depends on the compressor.
        EXPECT_FALSE(found);
      }
      // A pack that is cut but still readable has to give the version of the project document, not
      // the 9.0 of the parts before it.
      if (found) {
        EXPECT_EQ(candidates.begin()->toSignedVersionString(), "5.0");
      }
    }
  }
}

} // namespace
