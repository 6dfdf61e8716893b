// The store's scripts against the test cluster, the library pair and its version.

#include "DocStoreTestSupport.h"

#include <PgRecordStore/PgRecordStoreInit.h>
#include <PgRecordStore/PgRecordStoreVersion.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <fstream>
#include <sstream>

namespace docstoretest {
namespace {

constexpr const char* kInit = "#/server/pg_proxy_docstore_init.sql";
constexpr const char* kVersionInit = "#/server/pg_project_docstore_version_init.sql";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PgRecordStoreLibrary, RegistersTheScriptsUntilTheLastTermination) {
  // The test environment holds one initialisation already.
  kv::proxy::initializePgRecordStoreLibrary();
  kv::proxy::terminatePgRecordStoreLibrary();
  std::string text;
  for (const char* file : {"pg_proxy_docstore_init.sql", "pg_project_docstore_version_init.sql",
                           "pg_proxy_docindex_init.sql", "pg_project_docindex_version_init.sql"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(qz::rc::GetResource((std::string("#/server/") + file).c_str(), text));
    EXPECT_EQ(text, ReadFile(std::string(QZ_DOCSTORE_SQL_DIR) + "/" + file));
  }

  kv::proxy::terminatePgRecordStoreLibrary();
  EXPECT_FALSE(qz::rc::GetResource(kInit, text));
  EXPECT_FALSE(qz::rc::GetResource(kVersionInit, text));
  kv::proxy::initializePgRecordStoreLibrary();
  EXPECT_TRUE(qz::rc::GetResource(kInit, text));
}

TEST(PgRecordStoreLibrary, Version) {
  using V = PgRecordStore::Version;
  EXPECT_EQ(V::GetMajor(), 3u);
  EXPECT_EQ(V::GetMinor(), 2u);
  EXPECT_EQ(V::GetRelease(), 18u);
  EXPECT_EQ(V::GetRevision(), 237u);
  EXPECT_EQ(V::GetYear(), 2026);
  EXPECT_EQ(V::GetMonth(), 6);
  EXPECT_STREQ(V::GetDescStringMajorMinor(true), "3.2");
  EXPECT_STREQ(V::GetDescStringMajorMinorRelease(false), "3.2.18");
  EXPECT_STREQ(V::GetDescStringMajorMinorReleaseRevision(), "3.2.18.237");
  EXPECT_STREQ(V::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
}

using DocStoreSchema = DocStoreTest;

TEST_F(DocStoreSchema, VersionTableHoldsOneValidRow) {
  EXPECT_EQ(qzpgtest::RawQuery("SELECT major || '.' || minor FROM \"DocStore\".\"Version\"", mDatabase), "7.0");
  struct Case {
    const char* sql;
    const char* why;
  };
  const Case refused[] = {
      {"INSERT INTO \"DocStore\".\"Version\" (major, minor) VALUES (8, 0)", "second row, same key"},
      {"INSERT INTO \"DocStore\".\"Version\" (rowid, major, minor) VALUES (2, 8, 0)", "second row, other key"},
      {"UPDATE \"DocStore\".\"Version\" SET major = 0", "major 0"},
      {"UPDATE \"DocStore\".\"Version\" SET minor = -1", "negative minor"},
  };
  for (const Case& c : refused) EXPECT_NE(RunScript(c.sql, mDatabase), "") << c.why;
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM \"DocStore\".\"Version\"", mDatabase), "1");
}

namespace {
struct Notifications {
  std::vector<std::string> payloads;
  static void Record(const std::string&, const std::string& payload, void* self) {
    static_cast<Notifications*>(self)->payloads.push_back(payload);
  }
};
} // namespace

TEST_F(DocStoreSchema, OneNotificationPerWritingStatement) {
  qz::pg::qzPostgreConnection listener(mParameters);
  Notifications seen;
  ASSERT_TRUE(listener.registerNotifyCallback("DocStore", &Notifications::Record, &seen));
  ASSERT_TRUE(listener.open());
  ASSERT_EQ(RunScript("INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type) "
                      "SELECT 'doc' || i, i, 1 FROM generate_series(1, 100) AS i",
                      mDatabase),
            "");
  ASSERT_EQ(RunScript("UPDATE \"DocStore\".\"CleanupFence\" SET startts = now()", mDatabase), "");
  // A marker statement whose notification comes after the two under test.
  ASSERT_EQ(RunScript("NOTIFY \"DocStore\", 'end'", mDatabase), "");
  ASSERT_TRUE(qzpgtest::WaitFor([&] {
    listener.isOpen();
    return !seen.payloads.empty() && seen.payloads.back() == "end";
  }));
  EXPECT_EQ(seen.payloads, (std::vector<std::string>{"Doc", "Cleanup", "end"}));
}

TEST_F(DocStoreSchema, NamesCompareBytewise) {
  ASSERT_EQ(RunScript("INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type) VALUES "
                      "('a', 1, 1), ('A', 1, 1), ('\xC3\xA9', 1, 1), ('e', 1, 1)",
                      mDatabase),
            "");
  EXPECT_EQ(qzpgtest::RawQuery("SELECT string_agg(docname, ',' ORDER BY docname) FROM \"DocStore\".\"Documents\"",
                               mDatabase),
            "A,a,e,\xC3\xA9");
  EXPECT_NE(RunScript("INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type) VALUES ('a', 2, 1)", mDatabase), "");
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM \"DocStore\".\"ProjectDocuments\"", mDatabase), "4");
}

struct RoleFacts {
  std::int64_t oid = 0;
  bool canLogin = true;
  bool connectAndTemporary = false;
};

RoleFacts Role(const std::string& role, const std::string& database) {
  RoleFacts facts;
  qz::pg::qzPostgreConnection connection(qzpgtest::Params("postgres"));
  EXPECT_TRUE(connection.open());
  qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
  EXPECT_TRUE(query.setStatement("SELECT oid::int8, rolcanlogin, has_database_privilege(oid, $2, 'CONNECT') "
                                 "AND has_database_privilege(oid, $2, 'TEMPORARY') FROM pg_roles WHERE rolname = $1",
                                 {qz::pg::PG_TEXT, qz::pg::PG_TEXT}, false));
  query.setParameterValueAsText(1, role);
  query.setParameterValueAsText(2, database);
  EXPECT_TRUE(query.exec()) << query.getLastErrorMsg();
  if (query.getResult().getRowCount() != 1) return facts;
  facts.oid = query.getResult().getValueAsInt64(0, 0);
  facts.canLogin = query.getResult().getValueAsBool(0, 1);
  facts.connectAndTemporary = query.getResult().getValueAsBool(0, 2);
  return facts;
}

TEST_F(DocStoreSchema, RunningTheInitScriptAgainEmptiesTheStore) {
  // A name that needs quoting everywhere it goes, the role's included.
  const std::string odd = makeStore("x\"Y");
  std::string init;
  ASSERT_TRUE(qz::rc::GetResource(kInit, init));
  for (const std::string& database : {mDatabase, odd}) {
    SCOPED_TRACE(database);
    ASSERT_EQ(RunScript("INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type) VALUES ('a', 1, 1);"
                        "INSERT INTO \"DocStore\".\"PgRiver\" VALUES ('r', 4);"
                        "UPDATE \"DocStore\".\"CleanupFence\" SET startts = now() + interval '1 day';",
                        database),
              "");
    const std::string role = "build_usr_" + database;
    const RoleFacts before = Role(role, database);
    ASSERT_NE(before.oid, 0) << role;
    ASSERT_EQ(RunScript(init, database), "");
    EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM \"DocStore\".\"Documents\"", database), "0");
    EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM \"DocStore\".\"PgRiver\"", database), "0");
    EXPECT_EQ(qzpgtest::RawQuery("SELECT (endts >= startts)::text FROM \"DocStore\".\"CleanupFence\"", database),
              "true");
    const RoleFacts after = Role(role, database);
    EXPECT_NE(after.oid, 0);
    EXPECT_NE(after.oid, before.oid) << "the role is made anew";
    EXPECT_FALSE(after.canLogin);
    EXPECT_TRUE(after.connectAndTemporary);
  }
}

} // namespace
} // namespace docstoretest
