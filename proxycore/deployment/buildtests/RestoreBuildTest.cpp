/*
 * Restores dumped builds into a PostgreSQL server and checks what arrives there, together with the
 * dump writer and the HTML report writer that surround a restore. In the fixture tests, makeDump()
 * fills a source database from a schema text and dumps it, restore() loads the resulting folder,
 * and sql() questions the restored database. The link between folder and database is the folder's
 * last component: it names the database to create, so each folder handed to restore() ends in
 * mBuild. The tests at the end work without the fixture and clean up after themselves.
 */
#include <DaemonRelayCore/ServersSwissKnife.h>

#include "BuildFixture.h"
#include "PgTestSupport.h"
#include "QzLogCapture.h"

#include <qzPgDatabase/qzPostgreConnection.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using kv::deployment::ServersSwissKnife;
using qzbuildtest::BuildSchema;

// Compared with indexname by plain equality, so the names are in lower case, as PostgreSQL folds
// unquoted identifiers. The array size must follow the list: with fewer names than 20 the rest
// would be null pointers, which the query text below cannot be built from.
const std::array<const char*, 20> kIndexes = {
    "instancesleaves_subleaves_idx", "instancesleaves_instanceidgist_idx",
    "instancesleaves_geometryinstanceid_idx_gist", "geometries_aabbgist_idx",
    "geometries_obb_diagonal_squared_idx", "instancesnodes_classid_idx", "instancesnodes_subleaves_idx",
    "instancesleaves_parentid_idx", "instancesnodes_parentid_idx", "instancesleaves_partid_idx",
    "instancesnodes_partid_idx", "instancesleaves_linkid_idx", "instancesnodes_linkid_idx",
    "instancesleaves_instancemdid_idx", "instancesnodes_instancemdid_idx", "instancesleaves_classid_idx",
    "instancesleaves_geometryinstanceid_idx", "partschildsxform_partidinstanceindex_idx",
    "annotationdoc2part_partid_idx", "annotationviews_docid_idx"};

// Binary mode keeps the bytes of a dump as they are. A file that cannot be opened gives an empty
// text and no failure here, so it is the caller's comparison that notices.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Asks without naming a database for the connection, so the question can be answered when `name`
// does not exist. The name goes between quotes unescaped and must be a plain one.
bool DatabaseExists(const std::string& name) {
  return qzpgtest::RawQuery("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'") == "1";
}

class RestoreBuildTest : public ::testing::Test {
protected:
  // Makes only the root folder and a name. The build database does not exist yet, which the tests
  // that expect a failed restore to leave none rely on.
  void SetUp() override {
    mRoot = fs::temp_directory_path() / qzpgtest::Unique("restorebuild");
    fs::create_directories(mRoot);
    mBuild = qzpgtest::Unique("bld");
  }
  // Drops the build database whether or not the test got as far as creating it. The error code
  // keeps a failed folder removal from throwing out of the teardown.
  void TearDown() override {
    for (const std::string& name : mDatabases) qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(name));
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mBuild));
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
  }

  /// A source database of `schema` dumped into `folder`/data.pg.
  void makeDump(const fs::path& folder, const std::string& schema) {
    // The number of sources so far ends the name: a test that dumps twice gets one source ending
    // in 0 and one ending in 1.
    const std::string source = qzpgtest::Unique("src") + std::to_string(mDatabases.size());
    // Noted before the database is made, so TearDown() drops it even when an assertion below
    // leaves this function early.
    mDatabases.push_back(source);
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(source));
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(source)));
    qzpgtest::RawQuery(schema, source);
    ASSERT_TRUE(mKnife.createPgDump(qzpgtest::Params(source), folder.string()));
  }
  // The connection parameters name no database; the folder does. A test that wants a cancelled
  // restore sets mCancel before calling.
  bool restore(const fs::path& folder, int threads, bool dropFirst, const std::string& report = {}) {
    return mKnife.restoreBuild(qzpgtest::Params(), folder.string(), threads, dropFirst, mCancel, report);
  }
  // Answers come back as text, so counts and booleans are compared as "1" or "t"; a statement the
  // server refuses reads "ERROR".
  std::string sql(const std::string& text) { return qzpgtest::RawQuery(text, mBuild); }
  // Lets pg_dump describe the database, so two restores can be compared as text. Owners are left
  // out. The program must be on the path of the shell; if it cannot run, the result is empty and
  // the caller's search for an index fails.
  std::string schemaOf(const std::string& database) {
    const qzpgtest::ClusterFacts& facts = qzpgtest::Cluster();
    const std::string command = "pg_dump --schema-only --no-owner -h '" + facts.mHost + "' -p " +
                                std::to_string(facts.mPort) + " -U '" + facts.mUser + "' '" + database + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      std::array<char, 4096> buffer;
      while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
      pclose(pipe);
    }
    // pg_dump fences its output with a key of its own making each run.
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("\\restrict ", 0) != 0 && line.rfind("\\unrestrict ", 0) != 0) kept += line + "\n";
    return kept;
  }

  fs::path mRoot;
  std::string mBuild;
  // Source databases only; the restored one is mBuild and is dropped separately.
  std::vector<std::string> mDatabases;
  bool mCancel = false;
  ServersSwissKnife mKnife{nullptr};
};

TEST_F(RestoreBuildTest, AFolderWithoutDumpCreatesNoDatabase) {
  qztest::LogCapture log;
  const fs::path folder = mRoot / mBuild;
  fs::create_directories(folder);
  // Drop-first is on, so nothing but the missing data.pg can stop this restore, and it must stop
  // before a database is created.
  EXPECT_FALSE(restore(folder, 2, true));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "restoreBuild : invalid dump file " + (folder / "data.pg").string()));
  EXPECT_FALSE(DatabaseExists(mBuild));
}

TEST_F(RestoreBuildTest, ThreadCountsGiveTheSameIndexedBuildWithItsRole) {
  const fs::path folder = mRoot / mBuild;
  makeDump(folder, BuildSchema(""));
  // The length is given because the literal holds zero bytes, at the first of which a plain
  // conversion would end. It adds up as 4 + 8 + 4 = 16.
  ASSERT_EQ(ReadAll(folder / "data.pg").substr(0, 16), std::string("\x08\0\0\0QzPgDump\x02\0\0\0", 16));
  std::string reference;
  // Each pass replaces the database of the one before, as drop-first is on.
  for (int threads : {0, 1, 8}) {
    SCOPED_TRACE(threads);
    qztest::LogCapture log;
    ASSERT_TRUE(restore(folder, threads, true));
    for (const char* index : kIndexes)
      EXPECT_EQ(sql(std::string("SELECT count(*) FROM pg_indexes WHERE indexname = '") + index + "'"), "1")
          << index;
    EXPECT_EQ(sql("SELECT count(*) FROM pg_indexes WHERE schemaname = 'Metadata' AND indexname LIKE "
                  "'json%metadatadocuments_doctype_doc%_idx'"),
              "3");
    EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"PartInstancesLeaves\""), "201");
    // The role may connect to the build's database but cannot log in itself.
    EXPECT_EQ(sql("SELECT rolcanlogin FROM pg_roles WHERE rolname = 'build_usr_" + mBuild + "'"), "f");
    EXPECT_EQ(sql("SELECT has_database_privilege('build_usr_" + mBuild + "', current_database(), 'CONNECT')"),
              "t");
    // The log is captured anew in each pass, so the line found belongs to this restore. The entry
    // with a slash names two indexes of kIndexes as one.
    bool sawReport = false;
    for (const qztest::CapturedLine& line : log.lines()) {
      if (line.message.rfind("build extra index in ", 0) != 0) continue;
      sawReport = line.qualifier == "swissknife" && line.message.find("\"Create\"") != std::string::npos &&
                  line.message.find("\"time\"") != std::string::npos &&
                  line.message.find("\"AnnotationDoc2Part_partid_idx/AnnotationViews_docid_idx\"") !=
                      std::string::npos;
    }
    EXPECT_TRUE(sawReport);
    const std::string schema = schemaOf(mBuild);
    EXPECT_NE(schema.find("CREATE INDEX geometries_aabbgist_idx"), std::string::npos);
    // The pass with 0 threads sets the reference and compares equal to itself; those with 1 and 8
    // are the real comparisons.
    if (reference.empty()) reference = schema;
    // A plain truth check, since EXPECT_EQ would print two whole schemas on a difference.
    EXPECT_TRUE(schema == reference) << "the schema differs from that of thread count 0";
  }
}

TEST_F(RestoreBuildTest, WithoutDropFirstAnExistingDatabaseStaysUntouched) {
  const fs::path folder = mRoot / mBuild;
  makeDump(folder, BuildSchema(""));
  ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(mBuild)));
  // The marker row shows that the old database is still there, not an empty one of the same name.
  sql("CREATE TABLE marker (x int4); INSERT INTO marker VALUES (42);");
  qztest::LogCapture log;
  EXPECT_FALSE(restore(folder, 2, false));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "restoreBuild : fail to create the db " + mBuild));
  EXPECT_EQ(sql("SELECT x FROM marker"), "42");
}

TEST_F(RestoreBuildTest, AFailedIndexGroupKeepsTheDatabaseForTheNextDropFirstCall) {
  // Both dumps lie in a folder called mBuild under different parents, so the second restore
  // targets the database the first one left behind.
  const fs::path broken = mRoot / "broken" / mBuild;
  makeDump(broken, BuildSchema("DROP TABLE \"Metadata\".\"AnnotationViews\";"));
  {
    qztest::LogCapture log;
    EXPECT_FALSE(restore(broken, 4, true));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Sql error : "));
  }
  ASSERT_TRUE(DatabaseExists(mBuild));
  // The index on the table that still exists was built and kept, although its partner on the
  // dropped table could not be.
  EXPECT_EQ(sql("SELECT count(*) FROM pg_indexes WHERE indexname = 'annotationdoc2part_partid_idx'"), "1");

  const fs::path good = mRoot / "good" / mBuild;
  makeDump(good, BuildSchema(""));
  ASSERT_TRUE(restore(good, 4, true));
  EXPECT_EQ(sql("SELECT count(*) FROM pg_indexes WHERE indexname = 'annotationviews_docid_idx'"), "1");
}

// Unlike a failed index, a failure in the script run after the restore takes the database with it.
TEST_F(RestoreBuildTest, AFailedPostRestoreDropsTheDatabase) {
  const fs::path folder = mRoot / mBuild;
  // The rights granted after the restore need the instance id column.
  makeDump(folder, BuildSchema("CREATE TABLE \"Metadata\".\"PartInstances\" (partid int4);"));
  qztest::LogCapture log;
  EXPECT_FALSE(restore(folder, 2, true));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Failed to execute content of file #/server/pg_proxy_postrestore.sql"));
  EXPECT_FALSE(DatabaseExists(mBuild));
}

TEST_F(RestoreBuildTest, AnExistingBuildRoleLosesItsLogin) {
  const fs::path folder = mRoot / mBuild;
  makeDump(folder, BuildSchema(""));
  const std::string role = "build_usr_" + mBuild;
  // Roles belong to the whole server, not to a database, so one of this name can be there before
  // the build is restored.
  qzpgtest::RawQuery("DROP ROLE IF EXISTS \"" + role + "\"; CREATE ROLE \"" + role + "\" LOGIN PASSWORD 'left over'");
  ASSERT_TRUE(restore(folder, 2, true));
  // Read from pg_authid because pg_roles masks the password. The cast to text spells booleans out,
  // hence "false:true" and not "f:t".
  EXPECT_EQ(sql("SELECT rolcanlogin::text || ':' || (rolpassword IS NULL)::text FROM pg_authid WHERE rolname = '" +
                role + "'"),
            "false:true");
  // The database goes first: the role holds a right on it, and PostgreSQL refuses to drop a role
  // while such a right exists.
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mBuild));
  qzpgtest::RawQuery("DROP ROLE \"" + role + "\"");
}

TEST_F(RestoreBuildTest, ACancelledRestoreDropsTheDatabaseQuietly) {
  const fs::path folder = mRoot / mBuild;
  makeDump(folder, BuildSchema(""));
  mCancel = true;
  qztest::LogCapture log;
  EXPECT_FALSE(restore(folder, 2, true));
  // A check for absence also passes when the text matches no message at all, so this spelling has
  // to stay the same as the logged one.
  EXPECT_FALSE(log.has(qz::CRITICAL, "", "postgres restore failled"));
  EXPECT_FALSE(DatabaseExists(mBuild));
}

TEST_F(RestoreBuildTest, TheReportFolderGetsThePageAndTheStatistics) {
  const fs::path folder = mRoot / mBuild;
  makeDump(folder, BuildSchema(""));
  const fs::path report = mRoot / "report";
  fs::create_directories(report);
  ASSERT_TRUE(restore(folder, 2, true, report.string()));
  const std::string stats = ReadAll(report / "stats.json");
  // Not compared with a second generateStatistics(): the object sizes it
  // reports move as soon as autovacuum has visited the fresh tables.
  EXPECT_EQ(stats.find("{\"properties\": {\"projectid\": \"p1\""), 0u) << stats;
  // Matched as raw text, spaces included: a change in how the JSON is laid out fails here even if
  // its values are the same.
  for (const char* member : {"\"general\"", "\"instance leaf count\" : 201", "\"status bits\"",
                             "\"Displayable\"", "\"dbobjsize\"", "\"ZeRirAro.Geometries\""})
    EXPECT_NE(stats.find(member), std::string::npos) << member;
  const std::string page = ReadAll(report / "generation_report.html");
  EXPECT_NE(page.find("<title>Generation Report</title>"), std::string::npos);
  EXPECT_EQ(page.find("%1"), std::string::npos);
  // The statistics carry "</script>" of the build's own texts: escaped, the
  // page has its one closing tag.
  std::string escaped = stats;
  // Two characters become three, so the search resumes 3 further on: "</b>" turns into "<\/b>" and
  // goes on at the "b".
  for (std::size_t at = 0; (at = escaped.find("</", at)) != std::string::npos; at += 3) escaped.replace(at, 2, "<\\/");
  EXPECT_NE(page.find("var stats = " + escaped + ";"), std::string::npos);
  std::size_t closings = 0;
  for (std::size_t at = 0; (at = page.find("</script>", at)) != std::string::npos; ++at) ++closings;
  EXPECT_EQ(closings, 1u);
}

TEST_F(RestoreBuildTest, FailingStatisticsWarnAndTheRestoreSucceeds) {
  const fs::path folder = mRoot / mBuild;
  // Creating the view computes nothing, so dump and restore pass. Reading it divides 1 by 0 for
  // the first row of the series, and that is the error the statistics run into.
  makeDump(folder, BuildSchema("CREATE VIEW \"ZeRirAro\".\"Materials\" AS SELECT x FROM generate_series(0, 1) x WHERE 1 / x = 1;"));
  const fs::path report = mRoot / "report";
  fs::create_directories(report);
  qztest::LogCapture log;
  ASSERT_TRUE(restore(folder, 2, true, report.string()));
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to generate build statistics "));
  EXPECT_FALSE(fs::exists(report / "stats.json"));
  EXPECT_FALSE(fs::exists(report / "generation_report.html"));
}

TEST_F(RestoreBuildTest, PostRestoreFunctionsServePublication) {
  const fs::path folder = mRoot / mBuild;
  makeDump(folder, BuildSchema(""));
  ASSERT_TRUE(restore(folder, 2, true));

  // Ports travel as the 16-bit pattern of the unsigned port.
  for (const char* port : {"9200", "40000"}) {
    SCOPED_TRACE(port);
    // An int2 ends at 32767, so 40000 is sent as 40000 - 65536 = -25536 and must come out as 40000
    // again, while 9200 travels unchanged. The parentheses make the cast apply to the difference
    // and not to the CASE alone.
    EXPECT_EQ(sql(std::string("SELECT \"Metadata\".createForeignDataWrapper('p1', (") + port +
                  " - CASE WHEN " + port + " > 32767 THEN 65536 ELSE 0 END)::int2)"),
              "t");
    for (const char* table : {"elasticsearch", "elasticsearchscroll"})
      EXPECT_EQ(sql(std::string("SELECT option_value FROM pg_options_to_table((SELECT ftoptions FROM "
                                "pg_foreign_table WHERE ftrelid = '\"Metadata\".") +
                    table + "'::regclass)) WHERE option_name = 'port'"),
                port);
  }
  // An empty index name is refused with an SQL error.
  EXPECT_EQ(sql("SELECT \"Metadata\".createForeignDataWrapper('', 9200::int2)"), "ERROR");

  const std::string comment = sql("SELECT \"Metadata\".generateDbComment()");
  EXPECT_EQ(comment, "{\"projectid\": \"p1\", \"note\": \"</script><b>\"}");
  // The function does two things: it returns the text and also sets it as the comment of the
  // current database.
  EXPECT_EQ(sql("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = current_database()"),
            comment);

  // A definition is inserted, left alone while equal, replaced (its cached
  // ranges cleared) when any of its four values moves.
  const auto define = [&](const std::string& json, int seq) {
    return sql("SELECT \"Metadata\".confs_createOrUpdateDefinition(true, 'c1', 'q', '" + json + "', " +
               std::to_string(seq) + ", 7)");
  };
  EXPECT_EQ(define("{}", 1), "t");
  // Both outcomes answer "t", so a planted range tells them apart: it survives an equal definition
  // and is gone after a replacement.
  sql("UPDATE \"MetadataCache\".\"Confs\" SET partinstancesleavesrangecache = '{1,2}'");
  EXPECT_EQ(define("{}", 1), "t");
  EXPECT_EQ(sql("SELECT partinstancesleavesrangecache FROM \"MetadataCache\".\"Confs\""), "{1,2}");
  EXPECT_EQ(define("{}", 2), "t");
  // One row, no range, sequence 2. Without the coalesce, the cleared range would make the whole
  // concatenation NULL.
  EXPECT_EQ(sql("SELECT count(*) || ':' || coalesce(max(partinstancesleavesrangecache)::text, 'none') || ':' || "
                "max(confdocseq) FROM \"MetadataCache\".\"Confs\""),
            "1:none:2");
}

TEST(SaveHtmlGenerationReportTest, HostileTextsStayInsideTheScriptAndFailedWritesWarn) {
  const fs::path root = fs::temp_directory_path() / qzpgtest::Unique("report");
  fs::create_directories(root);
  // "<!--<script>" would put the parser where the page's own closing tag no
  // longer ends the element: the rest of the page would become script.
  const std::string json = R"({"properties": {"note": "<!--<script></script>"}})";
  ServersSwissKnife::SaveHtmlGenerationReport((root / "generation_report.html").string(), json);
  const std::string page = ReadAll(root / "generation_report.html");
  // Only the "<" of "<!--" and the slash of "</script>" are escaped; the opening "<script>" stays.
  // In a script string both escapes read back as the original characters.
  EXPECT_NE(page.find(R"(var stats = {"properties": {"note": "\u003c!--<script><\/script>"}};)"), std::string::npos)
      << page;
  EXPECT_EQ(page.find("<!--"), std::string::npos);

  struct Case {
    std::string path;
    const char* warning;
  };
  // The first path fails on opening, as its folder is never made. /dev/full, a Linux device, opens
  // normally and refuses the data, so a write error has to be noticed too.
  for (const Case& c : {Case{(root / "missing" / "generation_report.html").string(), "Fail to create generation_report.html"},
                        Case{"/dev/full", "Fail to write generation_report.html"}}) {
    SCOPED_TRACE(c.path);
    qztest::LogCapture log;
    ServersSwissKnife::SaveHtmlGenerationReport(c.path, json);
    EXPECT_TRUE(log.has(qz::WARNING, "", c.warning));
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

TEST(CreatePgDumpTest, AMissingFolderIsCreatedAndAFailedDumpReported) {
  const fs::path root = fs::temp_directory_path() / qzpgtest::Unique("pgdump");
  const std::string source = qzpgtest::Unique("dumpsrc");
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(source));
  ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(source)));
  qzpgtest::RawQuery(BuildSchema(""), source);
  ServersSwissKnife knife(nullptr);
  // Neither the root nor the two levels below it exist yet, so the dump has to create the whole
  // path.
  EXPECT_TRUE(knife.createPgDump(qzpgtest::Params(source), (root / "a" / "b").string()));
  EXPECT_TRUE(fs::exists(root / "a" / "b" / "data.pg"));
  qztest::LogCapture log;
  // No database of this name was created, so the dump has nothing to connect to and must both
  // return false and log it.
  EXPECT_FALSE(knife.createPgDump(qzpgtest::Params(source + "_missing"), (root / "c").string()));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "dump of pg schema failed"));
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(source));
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

} // namespace
