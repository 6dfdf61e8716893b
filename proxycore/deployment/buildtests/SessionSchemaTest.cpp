// Client sessions on a restored build: the role and schema that
// CreateClientRole makes, and the query functions the session's role calls
// over TCP, with the search tables answering from a database of canned hits
// (CannedSearchHits.h).

#include <DaemonRelayCore/DaemonRelayCoreInit.h>
#include <DaemonRelayCore/ServersSwissKnife.h>

#include "CannedSearchHits.h"
#include "PgTestSupport.h"
#include "QzLogCapture.h"
#include "SessionFixture.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzOpenSSL/qzBase64.h>

#include <libpq-fe.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::deployment::ServersSwissKnife;

// The bytes of the values as a bytea literal (little-endian int4 or float4).
template <class T> std::string Bytes(const std::vector<T>& values) {
  // High nibble first, and bytes in the host's memory order, which is little-endian on the
  // platforms the tests expect: Bytes<int>({2}) gives '\x02000000'::bytea. An empty vector gives
  // '\x'::bytea, an empty value and not NULL.
  static const char* digits = "0123456789abcdef";
  std::string text = "'\\x";
  for (T value : values) {
    unsigned char raw[4];
    // Copies exactly four bytes, so T has to be a 4-byte type; a wider one would be cut without a
    // warning.
    std::memcpy(raw, &value, 4);
    for (unsigned char c : raw) {
      text += digits[c >> 4];
      text += digits[c & 15];
    }
  }
  return text + "'::bytea";
}

// Three minima, then three maxima. Y and z are fixed at [0, 1], the span of the leaves' own boxes,
// so x alone decides which leaves match.
std::string Box(float x0, float x1) { return Bytes<float>({x0, 0, 0, x1, 1, 1}); }

// One session's own connection, as its role, over TCP.
class Session {
public:
  Session(const std::string& database, const std::string& login, const std::string& password) {
    const qzpgtest::ClusterFacts& facts = qzpgtest::Cluster();
    // Named so that the text outlives the connect call; values holds bare pointers into it.
    const std::string port = std::to_string(facts.mPort);
    // libpq reads both arrays in step up to the nullptr, so a new key needs its value at the same
    // index.
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {"127.0.0.1", port.c_str(), database.c_str(), login.c_str(), password.c_str(), nullptr};
    // The last argument 0 keeps dbname a plain database name that libpq does not expand as a
    // connection string. A failed connect does not throw; callers find out from open().
    mPg = PQconnectdbParams(keys, values, 0);
  }
  // libpq needs PQfinish for a failed connection too, since the object is allocated either way.
  ~Session() { PQfinish(mPg); }
  // The object owns the PGconn; a copy would finish the same connection twice.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool open() const { return PQstatus(mPg) == CONNECTION_OK; }
  /// The first cell, "" for no row, or "ERROR: " and the primary message.
  std::string q(const std::string& sql) const {
    // PQexec waits for the answer, and outside BEGIN the statement is its own transaction.
    PGresult* result = PQexec(mPg, sql.c_str());
    std::string answer;
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_TUPLES_OK) {
      // A NULL cell also reads as "", so an empty answer can mean no row, NULL, empty text, or a
      // command that returns no rows. Tests that must tell these apart ask with IS NULL or
      // count(*).
      if (PQntuples(result) > 0) answer = PQgetvalue(result, 0, 0);
    } else if (status != PGRES_COMMAND_OK) {
      // The field is null when the error comes from libpq and not from the server, such as a lost
      // connection; the connection's own message is used then.
      const char* message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
      answer = std::string("ERROR: ") + (message ? message : PQerrorMessage(mPg));
    }
    PQclear(result);
    return answer;
  }
  /// Every row, cells joined by "|", rows by ";".
  std::string rows(const std::string& sql) const {
    PGresult* result = PQexec(mPg, sql.c_str());
    std::string answer;
    // Stricter than q(): a command without a result set counts as failed here and answers "ERROR:
    // " with no message.
    const bool failed = PQresultStatus(result) != PGRES_TUPLES_OK;
    if (failed) {
      const char* message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
      answer = std::string("ERROR: ") + (message ? message : "");
    }
    // Two rows of two columns become "a|b;c|d". NULL gives an empty cell, and separators inside
    // values are not escaped, so expected texts must count the bars.
    for (int row = 0; !failed && row < PQntuples(result); ++row)
      for (int column = 0; column < PQnfields(result); ++column)
        answer += std::string(column ? "|" : (row ? ";" : "")) + PQgetvalue(result, row, column);
    PQclear(result);
    return answer;
  }

private:
  PGconn* mPg = nullptr;
};

// One restored build of the fixture, shared by the suite; each test makes
// the sessions it needs.
class SessionSchemaTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The four names are made before the first ASSERT because an ASSERT leaves this function
    // early, and TearDownTestSuite still runs and dereferences all of them.
    sRoot = new fs::path(fs::temp_directory_path() / qzpgtest::Unique("session"));
    sBuild = new std::string(qzpgtest::Unique("sbl"));
    sHits = new std::string(qzpgtest::Unique("shits"));
    sProject = new std::string(qzpgtest::Unique("sprj"));
    // The fixture goes into a source database that is only dumped. The sessions work on what
    // restoreBuild makes of the dump, under the name *sBuild.
    const std::string source = *sBuild + "_src";
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(source));
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(source)));
    ASSERT_NE(qzpgtest::RawQuery(qzbuildtest::SessionBuildSchema(), source), "ERROR");
    ServersSwissKnife knife(nullptr);
    const bool cancel = false;
    ASSERT_TRUE(knife.createPgDump(qzpgtest::Params(source), (*sRoot / *sBuild).string()));
    // Params() names no build here; the dump's directory is called *sBuild, the database name that
    // sql() and the sessions use afterwards.
    ASSERT_TRUE(knife.restoreBuild(qzpgtest::Params(), (*sRoot / *sBuild).string(), 2, true, cancel, {}));
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(source));

    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(*sHits)));
    ASSERT_NE(qzpgtest::RawQuery(qzbuildtest::SessionSearchHits(), *sHits), "ERROR");
    // The fixture's SQL does not define this function, so the call can only work after the
    // restore.
    ASSERT_NE(sql("SELECT \"Metadata\".createForeignDataWrapper('idx', 9200::int2)"), "ERROR");
    // Comes after the wrapper has been made, and carries the name of the hits database so that the
    // search tables answer from there.
    ASSERT_NE(sql(qzpgtest::CannedSearchHitsSql(*sHits)), "ERROR");
    // Has to precede the first session, whose own Confs table is filled from this one. The query
    // conf1 has canned hits, links 21 and 22; the query none has no hits.
    ASSERT_NE(sql("INSERT INTO \"MetadataCache\".\"Confs\" (confid, json, query) VALUES ('c1', '{}', 'conf1'), "
                  "('c2', '{}', 'none')"),
              "ERROR");
    // One of the group roles that a new login becomes a member of; the suite makes it itself
    // because its project name is invented.
    ASSERT_NE(qzpgtest::RawQuery("CREATE ROLE " + docStoreRole() + " NOLOGIN"), "ERROR");
  }
  static void TearDownTestSuite() {
    // Databases go before roles: PostgreSQL refuses to drop a role while a database still holds
    // its objects or privileges.
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(*sBuild));
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(*sHits));
    for (const std::string& role : {"build_usr_" + *sBuild, "build_usr_" + *sProject + "_docstore"})
      qzpgtest::RawQuery("DO $$ BEGIN EXECUTE format('DROP ROLE IF EXISTS %I', '" + role + "'); END $$");
    // With an error_code, remove_all reports a failure without throwing, so the deletes below
    // still run.
    std::error_code ignored;
    fs::remove_all(*sRoot, ignored);
    delete sRoot;
    delete sBuild;
    delete sHits;
    delete sProject;
  }
  void TearDown() override {
    // Connections are closed first, so that no open transaction of a session holds a lock on what
    // is dropped next.
    mPool.closeAndClearAllConnections();
    mSessions.clear();
    // Runs for refused logins too; their statements may fail, and the results are ignored on
    // purpose of cleanup only.
    for (const auto& [login, schema] : mCreated) {
      sql("DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE");
      // DROP OWNED removes the login's objects and its privileges in this database. Without it the
      // DROP ROLE that follows would be refused.
      sql("DO $$ BEGIN EXECUTE format('DROP OWNED BY %I CASCADE', '" + login + "'); END $$");
      qzpgtest::RawQuery("DROP ROLE IF EXISTS \"" + login + "\"");
    }
  }

  static std::string sql(const std::string& text) { return qzpgtest::RawQuery(text, *sBuild); }
  // Already double-quoted, for use as an identifier in SQL text; TearDownTestSuite needs the bare
  // name and builds its own.
  static std::string docStoreRole() { return "\"build_usr_" + *sProject + "_docstore\""; }

  bool createRole(const std::string& sessionId, const std::string& user, const std::string& login,
                  const std::string& password, std::uint32_t validity = 2147483647u) {
    // Noted before the attempt, so that createdRoles() can also look for logins whose creation
    // failed and TearDown can remove whatever they left.
    mCreated.emplace_back(login, "UserData_" + sessionId);
    qz::pg::qzPostgreConnectionLocker locker(mPool, qzpgtest::Params(*sBuild),
                                            qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    return ServersSwissKnife::CreateClientRole(locker, sessionId, user, *sBuild, *sProject, login, password,
                                               validity);
  }
  /// How many of the logins this test asked for exist.
  std::string createdRoles() const {
    // The list starts with an empty name because IN () is a syntax error in SQL; with one login it
    // reads IN ('', 'tst...').
    std::string names = "''";
    for (const auto& entry : mCreated) names += ", '" + entry.first + "'";
    return sql("SELECT count(*) FROM pg_roles WHERE rolname IN (" + names + ")");
  }
  /// A new session and its connection; "" schema on failure.
  const Session& session(const std::string& sessionId = qzpgtest::Unique("sid")) {
    const std::string login = ServersSwissKnife::GenerateRandomLogin("tst");
    const std::string password = ServersSwissKnife::GenerateRandomLogin("");
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function must return a
    // reference. After a failure the caller gets a session whose queries answer with errors.
    EXPECT_TRUE(createRole(sessionId, "u", login, password));
    // The vector holds pointers, so a reference returned earlier stays valid when a later call
    // makes the vector grow. It ends with TearDown.
    mSessions.push_back(std::make_unique<Session>(*sBuild, login, password));
    EXPECT_TRUE(mSessions.back()->open());
    return *mSessions.back();
  }

  // Pointers, so that the suite's set-up and tear-down decide when the values exist and not static
  // initialisation.
  static fs::path* sRoot;
  static std::string* sBuild;
  static std::string* sHits;
  static std::string* sProject;
  // One pool per test; createRole takes its connections from it and TearDown closes them.
  qz::pg::qzPostgreConnectionPool mPool{"SessionSchemaTest"};
  // Login and schema name of each creation tried by this test, including failed ones.
  std::vector<std::pair<std::string, std::string>> mCreated;
  std::vector<std::unique_ptr<Session>> mSessions;
};

fs::path* SessionSchemaTest::sRoot = nullptr;
std::string* SessionSchemaTest::sBuild = nullptr;
std::string* SessionSchemaTest::sHits = nullptr;
std::string* SessionSchemaTest::sProject = nullptr;

// SCRAM-SHA-256 verifier check: "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>".
bool VerifierMatches(const std::string& verifier, const std::string& password) {
  // The search for the dollar starts at the colon and so passes over the one in the prefix. If a
  // separator is missing, the searches after it start at npos and give npos too, which the check
  // below catches.
  const std::size_t colon = verifier.find(':'), dollar = verifier.find('$', colon), colon2 = verifier.find(':', dollar);
  if (verifier.rfind("SCRAM-SHA-256$", 0) != 0 || colon == std::string::npos || dollar == std::string::npos ||
      colon2 == std::string::npos)
    return false;
  // 14 is the length of "SCRAM-SHA-256$". In "SCRAM-SHA-256$4096:..." the colon is at 18, so four
  // characters are taken and the count is 4096.
  const int iterations = std::stoi(verifier.substr(14, colon - 14));
  std::vector<std::uint8_t> salt, stored;
  if (!qz::base64Decode(verifier.substr(colon + 1, dollar - colon - 1), salt, qz::BASE64_STANDARD) ||
      !qz::base64Decode(verifier.substr(dollar + 1, colon2 - dollar - 1), stored, qz::BASE64_STANDARD))
    return false;
  // 32 bytes is the length of a SHA-256 digest, the size of each value in the chain.
  unsigned char salted[32], client[32], storedKey[32];
  unsigned int length = 0;
  // The SCRAM derivation: PBKDF2 over password and salt gives the salted password, an HMAC with it
  // as key over "Client Key" gives the client key, and the SHA-256 of that is StoredKey. The
  // password is used as it is, without SCRAM's normalisation, which changes nothing for the ASCII
  // passwords used here.
  PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()), iterations, EVP_sha256(),
                    32, salted);
  // 10 is the length of "Client Key" without its terminating zero, which must not enter the HMAC.
  HMAC(EVP_sha256(), salted, 32, reinterpret_cast<const unsigned char*>("Client Key"), 10, client, &length);
  SHA256(client, 32, storedKey);
  // Comparing vectors also compares lengths, so a shorter or longer StoredKey does not match. The
  // ServerKey part is not compared.
  return stored == std::vector<std::uint8_t>(storedKey, storedKey + 32);
}

TEST_F(SessionSchemaTest, TheRoleAndSchemaKeepEveryQuoteAndTheRoleWorksOnlyWhereItMay) {
  // The session id and the password each hold both quotes: a single one would end an SQL literal,
  // a double one a quoted identifier.
  const std::string sessionId = "a'b\"c", login = ServersSwissKnife::GenerateRandomLogin("tst"), password = "p'w\"x";
  ASSERT_TRUE(createRole(sessionId, "u", login, password));
  EXPECT_EQ(sql("SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = 'UserData_a''b\"c'"),
            "u a'b\"c");
  EXPECT_EQ(sql("SELECT shobj_description(oid, 'pg_authid') FROM pg_roles WHERE rolname = '" + login + "'"),
            "u a'b\"c");
  // The schema belongs to the login itself, not to the role that ran the creation.
  EXPECT_EQ(sql("SELECT r.rolname FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner WHERE n.nspname = "
                "'UserData_a''b\"c'"),
            login);
  // 2147483647 s is 596523:14:07 from the creation.
  EXPECT_EQ(sql("SELECT rolvaliduntil - now() BETWEEN '596523:14:06'::interval AND '596523:14:08'::interval "
                "FROM pg_roles WHERE rolname = '" + login + "'"),
            "t");
  // ORDER BY fixes the sequence of the three groups; the expected text relies on the build's name
  // sorting before the project's.
  EXPECT_EQ(sql("SELECT string_agg(b.rolname, ',' ORDER BY b.rolname) FROM pg_auth_members m JOIN pg_roles b ON "
                "b.oid = m.roleid JOIN pg_roles r ON r.oid = m.member WHERE r.rolname = '" + login + "'"),
            "build_usr_" + *sBuild + ",build_usr_" + *sProject + "_docstore,directoryusers");
  // The server holds the verifier, made from the password; not the password.
  const std::string stored = sql("SELECT rolpassword FROM pg_authid WHERE rolname = '" + login + "'");
  EXPECT_TRUE(VerifierMatches(stored, password)) << stored;
  // Guards the check itself: a VerifierMatches that accepted everything would pass the line above.
  EXPECT_FALSE(VerifierMatches(stored, "other"));

  Session role(*sBuild, login, password);
  ASSERT_TRUE(role.open());
  // The test sets no search_path, so the login must start with its own schema in front. The
  // unqualified table names below depend on that.
  EXPECT_EQ(role.q("SELECT current_schema()"), "UserData_a'b\"c");
  EXPECT_EQ(role.q("SELECT count(*) FROM \"Metadata\".\"PartInstancesLeaves\""), "6");
  EXPECT_EQ(role.q("SELECT count(*) FROM \"Confs\""), "2");  // copied from the shared cache
  // q() answers "" for a command that worked; a refusal would read "ERROR: ...".
  EXPECT_EQ(role.q("INSERT INTO \"Filters\" (filterid) VALUES (99)"), "");
  // No row has the confid none, so nothing changes and only the right to update this column is
  // tried. The json column of the same table is refused below.
  EXPECT_EQ(role.q("UPDATE \"MetadataCache\".\"Confs\" SET cachetimestamp = now() WHERE confid = 'none'"), "");
  // The third statement is refused although the login owns that schema: it may change rows there
  // but not add tables. Only the start of the message is compared, because the rest names the
  // object.
  for (const char* denied : {"UPDATE \"MetadataCache\".\"Confs\" SET json = '' WHERE confid = 'c1'",
                             "UPDATE \"Metadata\".\"PartInstancesLeaves\" SET depth = 0",
                             "CREATE TABLE \"UserData_a'b\"\"c\".extra (x int)", "CREATE TABLE public.extra (x int)"})
    EXPECT_EQ(role.q(denied).rfind("ERROR: permission denied", 0), 0u) << denied;
}

TEST_F(SessionSchemaTest, SessionsAreSeparateAndMarkersInValuesStayValues) {
  const Session& first = session("one");
  // The schema's marker, in the session id and so in the comment before it.
  const Session& second = session("${USER_SCHEMA}'two");
  EXPECT_EQ(first.q("SELECT current_schema()"), "UserData_one");
  EXPECT_EQ(second.q("SELECT current_schema()"), "UserData_${USER_SCHEMA}'two");
  EXPECT_EQ(second.q("SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = current_schema()"),
            "u ${USER_SCHEMA}'two");
  // Solver ids are counted per schema, so the first one of a new session is 1.
  EXPECT_EQ(first.q("SELECT filters_createsolver()"), "1");
  // Both logins belong to the same groups, so this refusal shows that membership gives no way into
  // another session's schema.
  EXPECT_EQ(second.q("SELECT count(*) FROM \"UserData_one\".\"Solvers\"").rfind("ERROR: permission denied", 0), 0u);
  EXPECT_EQ(createdRoles(), "2");
}

TEST_F(SessionSchemaTest, FailuresLeaveNothingAndNameWhatFailed) {
  qztest::LogCapture log;
  const std::string login = ServersSwissKnife::GenerateRandomLogin("tst");
  // The same schema twice: the second creation fails whole.
  ASSERT_TRUE(createRole("twice", "u", login, "pw"));
  // A new login with the old session id, so that it is the schema name that collides and not the
  // role.
  EXPECT_FALSE(createRole("twice", "u", ServersSwissKnife::GenerateRandomLogin("tst"), "pw"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to create user schema "));
  // Two logins were asked for and one exists: the refused creation did not leave its role behind.
  EXPECT_EQ(createdRoles(), "1");

  kv::proxy::terminateDaemonRelayCoreLibrary();
  // The result is kept and the library started again before anything is checked, so that later
  // tests find the schema file again whatever the outcome.
  const bool created = createRole("late", "u", ServersSwissKnife::GenerateRandomLogin("tst"), "pw");
  kv::proxy::initializeDaemonRelayCoreLibrary();
  EXPECT_FALSE(created);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Failed to open file #/server/pg_proxy_init_user_schema.sql"));
}

// One statement and the exact text q() must give for it; the name only labels a failure.
struct Case {
  const char* name;
  std::string statement;
  std::string expected;
};

TEST_F(SessionSchemaTest, FunctionsAnswerAndRefuseWithTheirTexts) {
  const Session& s = session();
  const std::string conf = s.q("SELECT conf_createconfcontext()");
  const std::string vis = s.q("SELECT filters_createvisibilitycontext()");
  const std::string solver = s.q("SELECT filters_createsolver()");
  const std::string all = s.q("SELECT filters_createfilter('filters_allpartinstances')");
  // The filter gets its content before the solver and the visibility context that build on it;
  // filters_update answers "" when it worked.
  ASSERT_EQ(s.q("SELECT filters_update(" + all + ", '{}', false)"), "");
  ASSERT_EQ(s.q("SELECT filters_searchcontextupdate(" + vis + ", ARRAY[" + solver + "]::int8[], '{1}', '{1}', " +
                conf + ", true)"),
            "t");
  // An open call that the cases complete with function name, parameters and closing bracket. Its
  // answers start with the number of leaves; a value with the high bit set opens a range that the
  // next value closes. {4,-2147483647,3,5} is four leaves: -2147483647 is 0x80000001, so 1 to 3,
  // then 5.
  const std::string content = "SELECT filters_getfiltercontent(0, " + conf + ", ";
  // Intervals come as four floats: low, high, and a flag for each end that includes it. {4,16,0,1}
  // leaves out 4 and takes 16, {100,200,1,0} takes 100. With squared diagonals 4, 16, 36, 64, 100
  // and 144 this keeps leaves 2, 5 and 6, written {3,2,-2147483643,6}.
  const std::vector<Case> cases = {
      {"upper case", "SELECT filters_createfilter('filters_Range')", "ERROR: Sql injection detected"},
      {"semicolon", "SELECT filters_createfilter('filters_a;b')", "ERROR: Sql injection detected"},
      {"unknown", "SELECT filters_createfilter('filters_nope')", "ERROR: Fail to find function \"filters_nope\""},
      {"not a filter", content + "'filters_createsolver', '{}')", "ERROR: Fail to find function \"filters_createsolver\""},
      {"unequal lists", "SELECT filters_solve(" + solver + ", '{1,2}', '{1}', " + conf + ", 0)",
       "ERROR: Invalid parameters input lists should have the same size"},
      {"both contexts", "SELECT filters_solve(" + solver + ", '{}', '{}', " + conf + ", " + vis + ")",
       "ERROR: Could not use conf context with visibility context"},
      {"unknown visibility", "SELECT filters_solve(" + solver + ", '{}', '{}', 0, 9999)",
       "ERROR: Invalid visibility context id"},
      {"unknown conf", "SELECT filters_solve(" + solver + ", '{}', '{}', 9999, 0)", "ERROR: Invalid conf context id"},
      {"search without context", "SELECT count(*) FROM searchInMetadata('q1', '{}', 0, 9999, 0, true)",
       "ERROR: Need a valid filter context"},
      {"search without conf", "SELECT count(*) FROM searchInMetadata('q1', '{}', 0, " + vis + ", 9999, false)",
       "ERROR: Need a valid conf context"},
      {"instances without context", "SELECT count(*) FROM getInstancesFromMetadataDocIds('{11}', 0, 0)",
       "ERROR: need visibilityctx or confctx"},
      {"instances of unknown context", "SELECT count(*) FROM getInstancesFromMetadataDocIds('{11}', 9999, 0)",
       "ERROR: invalid filter ctx content"},
      {"two precisions", content + "'filters_3dbox', ARRAY[" + Box(2, 3) + ", '\\x00', " + Bytes<float>({1, 1}) + "])",
       "ERROR: Need 1 float4 to represent numeric precision, got 2"},
      {"cut box", content + "'filters_3dbox', ARRAY['\\x0000'::bytea, '\\x00', " + Bytes<float>({1}) + "])",
       "ERROR: Invalid aabb"},
      {"unknown range", content + "'filters_range', ARRAY[convert_to('volume', 'UTF8'), '\\x']::bytea[])",
       "ERROR: Not implemented"},
      {"range without name", content + "'filters_range', ARRAY[NULL]::bytea[])",
       "ERROR: Internal error in filters_range"},
      // Answers, in mixed encoding (count, then ids and high-bit ranges).
      {"whole build", content + "'filters_allpartinstances', '{}')", "{6,-2147483647,6}"},
      {"box overlap", content + "'filters_3dbox', ARRAY[" + Box(2.2f, 3.2f) + ", '\\x00', " + Bytes<float>({0}) + "])",
       "{2,-2147483646,3}"},
      {"box inside", content + "'filters_3dbox', ARRAY[" + Box(1.9f, 3.6f) + ", '\\x01', " + Bytes<float>({0.1f}) +
       "])", "{2,-2147483646,3}"},
      {"any other box array", content + "'filters_3dbox', '{}')", "{6,-2147483647,6}"},
      {"diagonal intervals", content + "'filters_range', ARRAY[convert_to('obbdiagonalsquared', 'UTF8'), " +
       Bytes<float>({4, 16, 0, 1, 100, 200, 1, 0}) + "])", "{3,2,-2147483643,6}"},
      {"no interval", content + "'filters_range', ARRAY[convert_to('obbdiagonalsquared', 'UTF8'), '\\x'])", "{}"},
      {"search leaves", content + "'filters_range', ARRAY[convert_to('q1', 'UTF8')])", "{4,-2147483647,3,5}"},
      {"empty search", content + "'filters_metadataelasticsearch', ARRAY[''::bytea])", "{}"},
      {"instance ids", content + "'filters_partinstanceidmixarray', ARRAY[" + Bytes<int>({2, 101, 5}) + "])",
       "{4,-2147483647,3,5}"},
      // The leaves of the whole build with no configuration.
      {"no configuration", "SELECT rpiids FROM conf_contextupdate(" + conf + ", '{}')", "{1,6}"},
      {"one configuration", "SELECT rpiids FROM conf_contextupdate(" + conf + ", '{c1}')", "{1,1}"},
      {"unknown configuration", "SELECT rpiids FROM conf_contextupdate(" + conf + ", '{nope}')", "{}"},
      {"no configuration again", "SELECT rpiids FROM conf_contextupdate(" + conf + ", '{}')", "{1,6}"},
      {"shared cache filled", "SELECT partinstancesleavesrangecache FROM \"MetadataCache\".\"Confs\" WHERE confid = 'c1'",
       "{1,1}"},
  };
  // The order of the cases matters: "shared cache filled" reads what "one configuration" stored.
  // The query of c1 finds links 21 and 22, yet the answer is leaf 1 alone, since group 21 is found
  // whole but of group 22-23 only link 22.
  for (const Case& c : cases) EXPECT_EQ(s.q(c.statement), c.expected) << c.name;
  // An error after the shared cache's update leaves the session on its own
  // schema, inside its transaction and after.
  EXPECT_EQ(s.q("BEGIN"), "");
  EXPECT_EQ(s.q("SELECT count(*) FROM conf_contextupdate(9999, '{c2}')"), "ERROR: Invalid conf context id");
  // The error has aborted the transaction, and the server refuses further queries until this
  // ROLLBACK, so the schema can only be asked for after it.
  EXPECT_EQ(s.q("ROLLBACK"), "");
  EXPECT_EQ(s.q("SELECT current_schema()").rfind("UserData_", 0), 0u);
  // Again without BEGIN, where the failed statement ends its own transaction.
  EXPECT_EQ(s.q("SELECT count(*) FROM conf_contextupdate(9999, '{c2}')"), "ERROR: Invalid conf context id");
  EXPECT_EQ(s.q("SELECT current_schema()").rfind("UserData_", 0), 0u);
}

TEST_F(SessionSchemaTest, FiltersAndSolversReuseWhatDidNotChange) {
  const Session& s = session();
  // A filter function that counts its evaluations, in the session schema.
  const std::string schema = s.q("SELECT current_schema()");
  const std::string quoted = "\"" + schema + "\"";
  // Made through sql(), because the session's role may not create objects in its schema. The grant
  // lets that role call nextval and read last_value. The condition is true on each call, so the
  // function returns the range 1 to 6 and moves the sequence once per evaluation.
  ASSERT_EQ(sql("CREATE SEQUENCE " + quoted + ".evaluations; GRANT SELECT, USAGE ON SEQUENCE " + quoted +
                ".evaluations TO PUBLIC; CREATE FUNCTION " + quoted +
                ".filters_counted(p bytea[]) RETURNS int4[] LANGUAGE sql AS $$ SELECT CASE WHEN nextval('" + quoted +
                ".evaluations') > 0 THEN ARRAY[1, 6] END $$"),
            "");
  const std::string first = s.q("SELECT filters_createfilter('filters_counted')");
  const std::string second = s.q("SELECT filters_createfilter('filters_counted')");
  const std::string parameters = "ARRAY['\\x01'::bytea]";
  EXPECT_EQ(s.q("SELECT filters_update(" + first + ", " + parameters + ", false)"), "");
  EXPECT_EQ(s.q("SELECT filters_update(" + second + ", " + parameters + ", false)"), "");
  // Two filters with the same function and parameters share one evaluation; a second one would
  // have moved the sequence to 2.
  EXPECT_EQ(s.q("SELECT last_value FROM evaluations"), "1");
  const std::string stamp = "SELECT cachetimestamp FROM \"Filters\" WHERE filterid = " + first;
  const std::string before = s.q(stamp);
  EXPECT_EQ(s.q("SELECT filters_update(" + first + ", " + parameters + ", false)"), "");
  // An update that changes nothing does not write the row, so its time stamp stays.
  EXPECT_EQ(s.q(stamp), before);
  // Inverting the whole build leaves nothing.
  EXPECT_EQ(s.q("SELECT filters_update(" + first + ", " + parameters + ", true)"), "");
  EXPECT_EQ(s.q("SELECT partinstancesleavesrangecache FROM \"Filters\" WHERE filterid = " + first), "{}");
  // Inverting works on the stored result of the function, without a new evaluation.
  EXPECT_EQ(s.q("SELECT last_value FROM evaluations"), "1");

  const std::string conf = s.q("SELECT conf_createconfcontext()");
  const std::string solver = s.q("SELECT filters_createsolver()");
  // The second filter holds the whole build and the first, now inverted, is empty. With operators
  // {1,1} all six leaves remain, as in a union; with {1,2} further down none do, as when
  // intersecting with the empty filter.
  const std::string solve = "SELECT filters_solve(" + solver + ", ARRAY[" + second + ", " + first + "]::int8[], '{1,1}', " +
                            conf + ", 0)";
  EXPECT_EQ(s.q(solve), "{6,-2147483647,6}");
  const std::string solved = "SELECT cachetimestamp FROM \"Solvers\" WHERE solverid = " + solver;
  const std::string once = s.q(solved);
  EXPECT_EQ(s.q(solve), "{6,-2147483647,6}");
  // The same filters, operators and configuration: the solver answers from its stored result and
  // keeps its stamp.
  EXPECT_EQ(s.q(solved), once);
  // Intersection, then exclusion of the inverted (empty) first filter.
  EXPECT_EQ(s.q("SELECT filters_solve(" + solver + ", ARRAY[" + second + ", " + first + "]::int8[], '{1,2}', " + conf +
                ", 0)"),
            "{}");
  // Another operator is enough to make the stored result stale, so the solver is worked out and
  // stamped anew.
  EXPECT_NE(s.q(solved), once);

  // An evaluation error is the filter's answer, and resets it.
  const std::string box = s.q("SELECT filters_createfilter('filters_3dbox')");
  // The aabb is one byte and not 24. The error comes back as a value and the statement succeeds,
  // so the reset of the row checked next is kept; P0001 is PostgreSQL's code for RAISE EXCEPTION.
  EXPECT_EQ(s.q("SELECT filters_update(" + box + ", ARRAY['\\x00'::bytea, '\\x00', '\\x00'], false)"),
            "Error P0001 (Invalid aabb)");
  EXPECT_EQ(s.rows("SELECT functionparameters IS NULL, functionresultcache IS NULL, partinstancesleavesrangecache "
                   "IS NULL, cachetimestamp IS NOT NULL FROM \"Filters\" WHERE filterid = " + box),
            "t|t|t|t");
}

TEST_F(SessionSchemaTest, SearchKeepsTheEnginesOrderAndEndsWithTheSummary) {
  const Session& s = session();
  const std::string conf = s.q("SELECT conf_createconfcontext()");
  const std::string vis = s.q("SELECT filters_createvisibilitycontext()");
  const std::string solver = s.q("SELECT filters_createsolver()");
  const std::string box = s.q("SELECT filters_createfilter('filters_3dbox')");
  // The visibility context holds leaves 1 to 3.
  ASSERT_EQ(s.q("SELECT filters_update(" + box + ", ARRAY[" + Box(0, 3.6f) + ", '\\x01', " + Bytes<float>({0}) +
                "], false)"),
            "");
  // Leaf 3 ends at 3.5 and lies inside the box up to 3.6, leaf 4 starts at 4: leaves 1 to 3.
  ASSERT_EQ(s.q("SELECT filters_solve(" + solver + ", ARRAY[" + box + "]::int8[], '{1}', " + conf + ", 0)"),
            "{3,-2147483647,3}");
  ASSERT_EQ(s.q("SELECT filters_searchcontextupdate(" + vis + ", ARRAY[" + solver + "]::int8[], '{1}', '{1}', 0, false)"),
            "t");
  // The last row of each answer has only the leaves filled, hence its five bars. For q1 instance
  // 45 gives leaf 5, part 11 leaves 1 to 3 and link 22 leaf 2, together {1,3,5,5}; the document
  // unknown to the build gets no row.
  const std::string columns = "SELECT rdocid, rdocname, rdoctypeid, rscore, rinvisibilityctx, rallleavesrangearray FROM ";
  // Limited to the visibility context: instance 45 (leaf 5) is left out.
  EXPECT_EQ(s.rows(columns + "searchInMetadata('q1', '{}', 0, " + vis + ", " + conf + ", true)"),
            "11|part11|3|2|t|;22|link22|4|1|t|;|||||{1,3}");
  // Kept by the whole build, in the engine's order, with the in-context flag.
  EXPECT_EQ(s.rows(columns + "searchInMetadata('q1', '{}', 0, " + vis + ", " + conf + ", false)"),
            "45|inst45|6|3|f|;11|part11|3|2|t|;22|link22|4|1|t|;|||||{1,3,5,5}");
  // The third argument limits the rows to one, where 0 above set no limit; the summary still
  // covers every hit.
  EXPECT_EQ(s.rows(columns + "searchInMetadata('q1', '{}', 1, " + vis + ", " + conf + ", false)"),
            "45|inst45|6|3|f|;|||||{1,3,5,5}");
  // The extra parameters narrow the hits, not the summary.
  EXPECT_EQ(s.rows(columns + "searchInMetadata('q1', '{size=1}', 0, " + vis + ", " + conf + ", false)"),
            "11|part11|3|2|t|;|||||{1,3,5,5}");
  // Part 12 lies on leaves 4 to 6, outside the context, and gives no row. Link 22 is on leaf 2:
  // {1,2} is one leaf, number 2. The instance picked for a row may be any leaf of the context, so
  // only its range is checked.
  EXPECT_EQ(s.rows("SELECT rinstanceclassid, rpartorlinkid, rinstanceidmixarray, rsubleafmin BETWEEN 1 AND 3, "
                   "rsubleafmax BETWEEN 1 AND 3 FROM getInstancesFromMetadataDocIds('{11,12,22}', " + vis + ", 0)"),
            "5|11|{3,-2147483647,3}|t|t;5|22|{1,2}|t|t");
  // 99 is no document of the build and is left out without an error.
  EXPECT_EQ(s.rows("SELECT rids, rmddocid FROM getidcardsfromids('{11,12,99}', 3, 'partmetadata')"
                   " ORDER BY 1"),
            "11|part11;12|part12");
  EXPECT_EQ(s.rows("SELECT count(*) FROM getidcardsfromids('{99}', 3, 'partmetadata')"), "0");
}

// Every column of a card: the documents compared with the canned contents
// of their names, the attached documents as their texts.
TEST_F(SessionSchemaTest, IdentityCardsRunFromTheRootToTheInstance) {
  const Session& s = session();
  // The canned content of a document is the md5 of its name, so each comparison gives t for the
  // right document and an empty cell where there is none. The transform is found by the parent's
  // part and the own link: leaf 1 has parent part 13 and link 21, so \x0221; the root has none.
  const std::string columns =
      "SELECT rinstanceid, rsubleafminid, rsubleafmaxid, rinstanceclassid, rdepth, "
      "rpartmd = decode(md5('part' || rpartmdid), 'hex'), rlinkmd = decode(md5(rlinkmdid), 'hex'), "
      "rinstancemd = decode(md5(rinstancemdid), 'hex'), rpartmdid, rlinkmdid, rinstancemdid, rstatusbitfield, "
      "rannotviewids, rannoviewnames, rannotscount, rannotstype, rannotsrasters, risinstanceleaf, "
      "array_to_string(ARRAY(SELECT convert_from(d, 'UTF8') FROM unnest(rattacheddocs) d), ' '), rxform FROM ";
  // Node 101 holds two documents (in id order), the leaf one known and
  // two left out; part 11 has a view but is not marked annotated.
  EXPECT_EQ(s.rows(columns + "getCompleteIdCardFromPartInstanceId(1, true)"),
            "100|1|6|7|0|t|||10|||1||||||f||;"
            "101|1|3|8|1|t|t||13|link31||1||||||f|{\"id\":\"ad1\"} {\"id\":\"ad2\"}|\\x0131;"
            "1|1|1|5|2|t|t|t|11|link21|inst41|1||||||t|{\"id\":\"ad3\"}|\\x0221");
  // Node 102 is marked annotated (its part has no document): its part's
  // views when asked for, and not otherwise.
  const std::string annotated = "102|4|6|8|1||||14|||257|{71,72,81}|{Front,Side,Top}|{3,1,2}|{2,0,1}|"
                                "{\"{5,12}\",\"{}\",\"{5}\"}|f|{\"id\":\"ad1\"}|\\x0132";
  // The path to leaf 4 is 100, 102, 4, and depth 1 picks node 102. Views are sorted by id across
  // both documents, and view 72, which has no type, reports type 0.
  EXPECT_EQ(s.rows(columns + "getCompleteIdCardFromPartInstanceId(4, true) WHERE rdepth = 1"), annotated);
  // Without the views the status bits stay 257, so a client can still see that there are
  // annotations.
  EXPECT_EQ(s.rows(columns + "getCompleteIdCardFromPartInstanceId(4, false) WHERE rdepth = 1"),
            "102|4|6|8|1||||14|||257||||||f|{\"id\":\"ad1\"}|\\x0132");
  EXPECT_EQ(s.rows(columns + "getCompleteIdCardFromPartInstanceIds('{4}', true) WHERE rdepth = 1"), annotated);
  // One path per requested id, in the order asked, each from the root down to that id, which also
  // serves as the group id.
  EXPECT_EQ(s.rows("SELECT rinstancegrpid, rinstanceid FROM getCompleteIdCardFromPartInstanceIds('{102,1}', false)"),
            "102|100;102|102;1|100;1|101;1|1");
  // Node 102 hangs under part 10 by link 32. The answer is an array, whose text form doubles the
  // backslash.
  EXPECT_EQ(s.q("SELECT getXFormOfInstance(102)"), "{\"\\\\x0132\"}");
  // No rows and no error: a failure would read "ERROR: ...".
  EXPECT_EQ(s.rows("SELECT * FROM getCompleteIdCardFromPartInstanceId(9999, false)"), "");
}

// Cut, odd or NULL parameters end in an exception or an empty answer, and
// the session goes on.
TEST_F(SessionSchemaTest, MalformedParametersFailCleanly) {
  const Session& s = session();
  const std::string conf = s.q("SELECT conf_createconfcontext()");
  // Among these are a box whose x minimum lies above its maximum, three floats where an interval
  // takes four, a name that is not valid UTF-8, and a two-dimensional array.
  std::vector<std::string> parameters = {"NULL", "'{}'", "ARRAY[NULL]::bytea[]", "ARRAY['\\x01'::bytea]",
                                         "ARRAY[" + Box(0, 1) + ", NULL, NULL]",
                                         "ARRAY[" + Box(0, 1) + ", '\\x', '\\x0102']",
                                         "ARRAY[" + Bytes<float>({1, 0, 0, 0, 1, 1}) + ", '\\x00', " +
                                             Bytes<float>({0}) + "]",
                                         "ARRAY[convert_to('obbdiagonalsquared', 'UTF8'), " + Bytes<float>({1, 2, 3}) +
                                             "]",
                                         "ARRAY['\\xff'::bytea, '\\x']", "ARRAY[ARRAY['\\x'::bytea]]"};
  // A valid mixed array: five leaves, the range 3 to 5, then 7 and 9.
  const std::vector<int> mix = {5, int(0x80000003), 5, 7, 9};
  // Cuts at every length from none to whole. Two values end on an open range, four promise five
  // leaves but hold four.
  for (std::size_t cut = 0; cut <= mix.size(); ++cut)
    parameters.push_back("ARRAY[" + Bytes<int>(std::vector<int>(mix.begin(), mix.begin() + cut)) + "]");
  // Six bytes: one whole int4 and half of the next.
  parameters.push_back("ARRAY['\\x050000000300'::bytea]");
  // Each function gets the whole list, so also the parameters shaped for the other two.
  for (const char* function : {"filters_3dbox", "filters_range", "filters_partinstanceidmixarray"})
    for (const std::string& p : parameters) {
      const std::string answer =
          s.q("SELECT filters_getfiltercontent(0, " + conf + ", '" + function + "', " + p + ")");
      // Either an error or an array will do, as the point is how the call ends. A NULL answer
      // reads as "" and fails here.
      EXPECT_TRUE(answer.rfind("ERROR: ", 0) == 0 || answer.rfind("{", 0) == 0) << function << " " << p << " " << answer;
      // An error without a message would pass the check above, so it is caught on its own.
      if (answer == "ERROR: ") ADD_FAILURE() << "no message for " << function << " " << p;
      // Asked on the same connection, which would be gone if the call had brought down its server
      // process.
      EXPECT_EQ(s.q("SELECT 1"), "1");
    }
}

} // namespace
