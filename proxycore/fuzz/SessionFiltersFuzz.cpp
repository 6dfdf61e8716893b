// The session's filter functions over arbitrary parameters: the bytes are
// the parameter array of filters_3dbox, filters_range or
// filters_partinstanceidmixarray, called as a session role on a fixture
// build. Every call must answer a set or fail with a message, and leave the
// session usable. The cluster is the test run's (or one of its own).
//
// Input: the first byte picks the function; then elements, each a length
// byte (255: a NULL element) and that many bytes.

#include <DaemonRelayCore/DaemonRelayCoreInit.h>
#include <DaemonRelayCore/ServersSwissKnife.h>

#include "PgTestCluster.h"
#include "SessionFixture.h"

#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSystem/qzSystemInit.h>

#include <libpq-fe.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using kv::deployment::ServersSwissKnife;

// Indexed by the first input byte modulo 3, so a first byte of 4 picks filters_range. Reordering
// the names changes what stored inputs exercise.
constexpr const char* kFunctions[] = {"filters_3dbox", "filters_range", "filters_partinstanceidmixarray"};

// Accepts both a plain command and a row-returning one. For text holding several statements,
// PQexec hands back the last result, or the first failure.
bool Run(PGconn* pg, const std::string& sql) {
  PGresult* result = PQexec(pg, sql.c_str());
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
  if (!ok) std::fprintf(stderr, "fixture statement failed: %s\n%s\n", sql.c_str(), PQerrorMessage(pg));
  PQclear(result);
  return ok;
}

// Never returns a failed connection: it aborts instead, so callers do not check. The caller owns
// the result and must PQfinish it. The final 0 makes libpq take the database name literally rather
// than expand it as a connection string.
PGconn* Connect(const std::string& database, const std::string& user, const std::string& password) {
  const qzpgtest::ClusterFacts& facts = qzpgtest::Cluster();
  const std::string port = std::to_string(facts.mPort);
  const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* values[] = {"127.0.0.1", port.c_str(), database.c_str(), user.c_str(), password.c_str(), nullptr};
  PGconn* pg = PQconnectdbParams(keys, values, 0);
  if (PQstatus(pg) != CONNECTION_OK) {
    std::fprintf(stderr, "cannot connect to %s: %s\n", database.c_str(), PQerrorMessage(pg));
    std::abort();
  }
  return pg;
}

// The build, its session and the session's configuration context, made once.
class Fixture {
public:
  // Steps chained on ready stop at the first failure, while the closing and dropping of the source
  // database run regardless; the outcome is tested once, after the role creation.
  Fixture() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    kv::proxy::initializeDaemonRelayCoreLibrary();
    const qzpgtest::ClusterFacts& facts = qzpgtest::Cluster();
    mBuild = qzpgtest::Unique("fzbl");
    mRoot = fs::temp_directory_path() / mBuild;
    const std::string source = mBuild + "_src";
    ServersSwissKnife knife(nullptr);
    const bool cancel = false;
    PGconn* admin = Connect("postgres", facts.mUser, "");
    bool ready = Run(admin, "CREATE DATABASE \"" + source + "\"");
    PGconn* sourceDb = Connect(source, facts.mUser, "");
    ready = ready && Run(sourceDb, qzbuildtest::SessionBuildSchema());
    // Closed before the drop below, since PostgreSQL refuses to drop a database that still has
    // sessions.
    PQfinish(sourceDb);
    ready = ready && knife.createPgDump(qzpgtest::Params(source), (mRoot / mBuild).string()) &&
            knife.restoreBuild(qzpgtest::Params(), (mRoot / mBuild).string(), 1, true, cancel, {});
    Run(admin, "DROP DATABASE IF EXISTS \"" + source + "\"");
    mDocStoreRole = "build_usr_" + mBuild + "_docstore";
    ready = ready && Run(admin, "CREATE ROLE \"" + mDocStoreRole + "\" NOLOGIN");
    PQfinish(admin);
    mLogin = ServersSwissKnife::GenerateRandomLogin("fz");
    const std::string password = ServersSwissKnife::GenerateRandomLogin("");
    if (ready) {
      qz::pg::qzPostgreConnectionLocker locker(mPool, qzpgtest::Params(mBuild),
                                              qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_DESTROY_ON_RELEASE);
      ready = ServersSwissKnife::CreateClientRole(locker, "fuzz", "fuzz", mBuild, mBuild, mLogin, password, 3600);
    }
    if (!ready) {
      std::fprintf(stderr, "the fixture build could not be made\n");
      std::abort();
    }
    // Logged in as the generated client role, not the administrator, so the filter calls run with
    // that role's rights.
    mSession = Connect(mBuild, mLogin, password);
    PGresult* result = PQexec(mSession, "SELECT conf_createconfcontext()");
    // Kept as text because it is later bound as a text parameter and cast to int8 by the server.
    mConf = PQresultStatus(result) == PGRES_TUPLES_OK ? PQgetvalue(result, 0, 0) : "0";
    PQclear(result);
  }
  // Runs at normal process exit, as the fixture is a function static. Connections close before the
  // database is dropped, and the roles go last, because PostgreSQL will not drop a role that still
  // owns objects or holds privileges in a database.
  ~Fixture() {
    PQfinish(mSession);
    mPool.closeAndClearAllConnections();
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mBuild));
    PGconn* admin = Connect("postgres", qzpgtest::Cluster().mUser, "");
    for (const std::string& role : {mLogin, mDocStoreRole, "build_usr_" + mBuild})
      Run(admin, "DROP ROLE IF EXISTS \"" + role + "\"");
    PQfinish(admin);
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would terminate the process.
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
  }

  PGconn* session() const { return mSession; }
  const std::string& conf() const { return mConf; }

private:
  qz::pg::qzPostgreConnectionPool mPool{"SessionFiltersFuzz"};
  std::string mBuild, mLogin, mDocStoreRole, mConf;
  fs::path mRoot;
  PGconn* mSession = nullptr;
};

// The bytes as a bytea[] literal in text form.
std::string ArrayLiteral(const std::uint8_t* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string text = "{";
  std::size_t at = 0;
  while (at < size) {
    // Bytes 02 41 42 FF 00 give {"\\x4142",NULL,"\\x"}: a two-byte element, a NULL and an empty
    // element.
    const std::size_t length = data[at++];
    if (text.size() > 1) text += ',';
    if (length == 255) {
      text += "NULL";
      continue;
    }
    // Writes a quote, two backslashes and x. The array parser consumes one backslash, leaving the
    // \x prefix of bytea's hexadecimal form.
    text += "\"\\\\x";
    // A length running past the input is cut short: length 5 with two bytes left gives a two-byte
    // element, so any input yields a well-formed literal.
    for (std::size_t i = 0; i < length && at < size; ++i, ++at) {
      text += digits[data[at] >> 4];
      text += digits[data[at] & 15];
    }
    text += '"';
  }
  return text + "}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first call, even for an empty input, then shared by the calls that follow;
  // session state therefore carries over from one input to the next.
  static Fixture fixture;
  if (size == 0) return 0;
  const std::string function = kFunctions[data[0] % 3];
  const std::string parameters = ArrayLiteral(data + 1, size - 1);
  const std::string conf = fixture.conf();
  const char* values[] = {conf.c_str(), function.c_str(), parameters.c_str()};
  // Input travels as a bound text parameter, never as SQL text, so failures come from the cast or
  // the function rather than from broken syntax.
  PGresult* result = PQexecParams(fixture.session(), "SELECT filters_getfiltercontent(0, $1::int8, $2, $3::bytea[])",
                                  3, nullptr, values, nullptr, nullptr, 0);
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_TUPLES_OK) {
    // Both pointers belong to the result and die with PQclear. They are null when libpq itself
    // reports the failure, as on a lost connection, which has no server SQLSTATE.
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char* message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    // A refusal names its reason; an internal error or a lost session is a fault.
    if (!state || !message || !*message || std::string(state).rfind("XX", 0) == 0) {
      std::fprintf(stderr, "%s %s: %s\n", function.c_str(), parameters.c_str(), PQerrorMessage(fixture.session()));
      std::abort();
    }
  }
  PQclear(result);
  // Checked after refusals as well as successes: the same session must still answer a plain query,
  // or the next input would be blamed for this one's damage.
  PGresult* alive = PQexec(fixture.session(), "SELECT 1");
  if (PQresultStatus(alive) != PGRES_TUPLES_OK) std::abort();
  PQclear(alive);
  return 0;
}
