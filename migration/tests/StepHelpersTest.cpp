// The helpers every step module carries that the version readers do not
// already cover: patching a schema with a script resource, writing a build
// version, the JSON PUT and GET of CouchDB documents and timestamps.

#include "MigrationStep_2_1_to_2_2.h"
#include "PackFiles.h"
#include "QzLogCapture.h"
#include "StepHelpers.h"
#include "StepTestServers.h"

#include <qzSystem/qzResourceRegistry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

namespace steps = kv::migration::steps;
using kv::migration::Version;

// Two script resources of the test's own, registered for its duration.
class TestScripts {
public:
  // The destructor must pass the same count and tables, so that what is registered here is also
  // taken out again. The tables are static, so they outlive each registration.
  TestScripts() {
    qz::rc::impl::RegisterResources(2, kBlock, kNames, kSizes, kOffsets);
  }
  ~TestScripts() { qz::rc::impl::UnRegisterResources(2, kBlock, kNames, kSizes, kOffsets); }

  // Both scripts lie in one block with a zero byte between them. The first takes bytes 0 to 32,
  // the zero is byte 33 and the second starts at 34, which gives the sizes 33 and 21 and the
  // offsets 0 and 34 below. A changed script text needs new numbers there. A second text starting
  // with an octal digit would be read as part of the \0 escape.
  static constexpr char kBlock[] = "CREATE TABLE patched(id integer);\0SELECT nonsense FROM;";
  static constexpr const char* kNames[] = {"#/steptest/good.sql", "#/steptest/bad.sql"};
  static constexpr std::uint64_t kSizes[] = {33, 21};
  static constexpr std::uint64_t kOffsets[] = {0, 34};
};

// Puts the database back to a known state: schema version `major`.0 and no `patched` table.
// Dropping that table lets good.sql create it again and makes a later count of 0 mean that no
// script ran.
std::string SchemaAt(const std::string& db, int major) {
  qzpgtest::RawQuery("DROP SCHEMA IF EXISTS \"Directory\" CASCADE; DROP TABLE IF EXISTS patched; "
                     "CREATE SCHEMA \"Directory\"; CREATE TABLE \"Directory\".\"Version\""
                     "(major integer, minor integer); INSERT INTO \"Directory\".\"Version\" VALUES (" +
                         std::to_string(major) + ", 0)",
                     db);
  return db;
}

// The step accepts KV_DIRECTORY_DB at 4.0 and produces 5.0, so schema 4 must be patched and schema
// 5 must be left alone with success.
TEST(StepHelpers, PatchRunsTheScriptOnlyOnAnAcceptedVersion) {
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  TestScripts scripts;
  const std::string db = steptest::FreshPgDb(qzpgtest::Unique("steppatch"));
  // Each call makes a new context from `parts`, so a parameter changed between two calls takes
  // effect in the next one. The context of the call before is destroyed by that.
  const auto patch = [&](const char* resource) {
    return steps::patchDatabaseWithScript(step, parts.context(), db, "KV_DIRECTORY_DB",
                                          "Directory", resource);
  };
  const auto patched = [&] {
    return qzpgtest::RawQuery("SELECT count(*) FROM pg_class WHERE relname = 'patched'", db);
  };

  SchemaAt(db, 4);
  EXPECT_TRUE(patch("#/steptest/good.sql"));
  EXPECT_EQ(patched(), "1");

  // Already produced: nothing runs, not even a missing script.
  SchemaAt(db, 5);
  EXPECT_TRUE(patch("#/steptest/missing.sql"));
  EXPECT_EQ(patched(), "0");

  // Back at 4.0 the script is needed, so the missing resource that passed at 5.0 now fails.
  SchemaAt(db, 4);
  qztest::LogCapture capture;
  EXPECT_FALSE(patch("#/steptest/missing.sql"));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to load resource #/steptest/missing.sql"));
  // This resource is found but is not valid SQL, so the failure comes from running it and has its
  // own message.
  EXPECT_FALSE(patch("#/steptest/bad.sql"));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Error while patching KV_DIRECTORY_DB "));

  // Nothing is expected to listen on port 1, so the patch already fails at reading the version,
  // before any script matters.
  parts.mParameters.mPgParameters.mPort = 1;
  EXPECT_FALSE(patch("#/steptest/good.sql"));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Could not retrieve current version"));
  // FORCE ends sessions still open on the database, such as pooled ones. PostgreSQL refuses to
  // drop a database that is in use.
  qzpgtest::RawQuery("DROP DATABASE \"" + db + "\" WITH (FORCE)");
}

TEST(StepHelpers, SetBuildVersionWritesTheSignedText) {
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  const std::string db = steptest::FreshPgDb(qzpgtest::Unique("stepsetbuild"));
  // The second row, 'other', is there to show that the update touches the buildversion row alone.
  qzpgtest::RawQuery(steptest::ReadFile(QZ_STEP_FIXTURES_DIR "/build_database.sql") +
                         "INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES ('buildversion', "
                         "'4.0'), ('other', 'kept');",
                     db);
  // A copy, so that the database name set on it does not reach the parameters of the context.
  qz::pg::qzPostgreConnectionParameters parameters = parts.mParameters.mPgParameters;
  parameters.mDbName = db;
  const auto property = [&](const char* name) {
    return qzpgtest::RawQuery(std::string("SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" "
                                          "WHERE property_name = '") + name + "'",
                              db);
  };

  // Maintenance is written as a negative major: 4.0 becomes the text "-4.0".
  EXPECT_TRUE(steps::setBuildVersion(step, parameters, Version("KV_PROJECT_DB", 4, 0).withMaintenance(),
                                     parts.context(), false));
  EXPECT_EQ(property("buildversion"), "-4.0");
  EXPECT_EQ(property("other"), "kept");
  // A version without key and numbers is refused.
  EXPECT_FALSE(steps::setBuildVersion(step, parameters, Version(), parts.context(), false));

  // No comment generator in this database: the whole command fails.
  qztest::LogCapture capture;
  EXPECT_FALSE(steps::setBuildVersion(step, parameters, Version("KV_PROJECT_DB", 5, 0),
                                      parts.context(), true));
  EXPECT_TRUE(capture.has(qz::WARNING, "", "Fail to update build version "));
  // The text is still the one written first. Had a part of the failed command been kept, it would
  // read "5.0".
  EXPECT_EQ(property("buildversion"), "-4.0");
  qzpgtest::RawQuery("DROP DATABASE \"" + db + "\" WITH (FORCE)");
}

TEST(StepHelpers, JsonDocumentsRoundTripThroughCouchDb) {
  const std::string db = steptest::FreshCouchDb(qzpgtest::Unique("stepjson"));
  const auto server = steptest::CouchServer();
  qz::http::HttpConnection connection(true);
  qz::qzVariant::qzVariantMapImpl document;
  document["version"] = qz::qzVariant("3.0");
  document["count"] = qz::qzVariant(std::int64_t(7));
  ASSERT_TRUE(steps::putJsonMap(connection, server.toDocumentUrl(db, "doc", {}), document, 201));

  qz::qzVariant::qzVariantMapImpl read;
  // An entry the stored document does not have: it must be gone after the read, which shows that
  // the map is replaced and not merged.
  read["stale"] = qz::qzVariant("x");
  ASSERT_TRUE(steps::getJsonMap(connection, server.toDocumentUrl(db, "doc", {}), read));
  EXPECT_FALSE(read.contains("stale"));
  EXPECT_EQ(steps::getStringValue(read, "version", "none"), "3.0");
  // The count was stored as the integer 7 and is given back as text. The default "none" is for an
  // absent key.
  EXPECT_EQ(steps::getStringValue(read, "count", "none"), "7");
  EXPECT_EQ(steps::getStringValue(read, "absent", "none"), "none");

  EXPECT_FALSE(steps::getJsonMap(connection, server.toDocumentUrl(db, "missing", {}), read));
  // A set cancel flag fails the read whatever the server says.
  const bool cancel = true;
  EXPECT_FALSE(steps::getJsonMap(connection, server.toDocumentUrl(db, "doc", {}), read, &cancel));
}

TEST(StepHelpers, MissingTimestampIsAddedOnce) {
  qz::qzVariant::qzVariantMapImpl document;
  document["_id"] = qz::qzVariant("a");
  ASSERT_TRUE(steps::addMissingTimestamp(document));
  ASSERT_EQ(document["ts"].getType(), qz::qzVariant::INTEGER);
  EXPECT_EQ(document["ts"].toInteger(), 0);
  // A value other than 0 is needed here: with 0, a kept timestamp could not be told from one
  // written again.
  document["ts"] = qz::qzVariant(std::int64_t(99));
  EXPECT_FALSE(steps::addMissingTimestamp(document));
  EXPECT_EQ(document["ts"].toInteger(), 99);
}

} // namespace
