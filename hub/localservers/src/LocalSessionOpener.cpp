/*
 * Opens a viewer session on an installed build. Open resolves the build's folder, has
 * dropEarlierSessions clear the schemas and roles of former sessions, creates a new login role in
 * the build's database and reads that database's comment. The job's session record is filled only
 * at the end, once these steps have succeeded. Connections come from the job's pool, with the
 * job's local connection parameters and just the database name changed. A failing step puts a
 * translated text in message, while SQL errors go to the log.
 */
#include "LocalSessionOpener.h"

#include "LocalBuildId.h"
#include "VerdanceJob.h"

#include <DaemonRelayCore/ServersSwissKnife.h>
#include <HttpKit/Jwt.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

#include <QCoreApplication>

#include <vector>

namespace kv {

namespace {

// 2^31 - 1, about 68 years in seconds: here it is the next Open that removes the role, not its
// expiry.
constexpr std::uint32_t kRoleValiditySec = 2147483647u;
constexpr const char* kRoleComment = "Local VAZ Manager";

QString sessionText(const char* text) { return QCoreApplication::translate("VerdanceProxy", text); }

qz::qzLogObject logLine(qz::qzLogType type) { return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr()); }

/// The databases in which members of 'directoryusers' own objects.
constexpr const char* kSessionDatabases =
    "WITH userroles AS (SELECT b.oid FROM(pg_auth_members INNER JOIN pg_roles ON(pg_roles.oid = "
    "pg_auth_members.roleid)) AS a INNER JOIN pg_roles AS b ON(b.oid = a.member) WHERE a.rolname = "
    "'directoryusers') SELECT pg_database.datname FROM userroles INNER JOIN pg_shdepend ON "
    "pg_shdepend.refobjid = userroles.oid INNER JOIN pg_database ON pg_shdepend.dbid = pg_database.oid GROUP "
    "BY pg_database.datname;";

// A restored dump may hold any schema or role name: the names are quoted by
// the server (%I), and the "_" of the prefix is taken literally.
constexpr const char* kDropSessionSchemas =
    "DO $$\nDECLARE\nlRecord RECORD;\nBEGIN\n"
    "FOR lRecord IN (SELECT nspname FROM pg_namespace WHERE nspname LIKE 'UserData\\_%') LOOP "
    "EXECUTE format('DROP SCHEMA %I CASCADE', lRecord.nspname);END LOOP;\n"
    "END;\n$$;";

// Run once for the cluster, since roles do not belong to a single database. In the query, a is the
// group and b its member. The block is one statement, so a role that cannot be dropped leaves the
// others in place too.
constexpr const char* kDropSessionRoles =
    "DO $$\nDECLARE\nlRecord RECORD;\nBEGIN\n"
    "FOR lRecord in (SELECT b.rolname::text FROM (pg_auth_members INNER JOIN pg_roles ON "
    "(pg_roles.oid=pg_auth_members.roleid)) AS a INNER JOIN pg_roles AS b ON (b.oid=a.member) WHERE "
    "a.rolname='directoryusers') LOOP EXECUTE format('DROP ROLE %I', lRecord.rolname);END LOOP;\n"
    "END;\n$$;";

// A PostgreSQL connection is bound to one database, so reaching another takes its own parameters;
// host, port and login stay those of the job.
qz::pg::qzPostgreConnectionParameters onDatabase(const VerdanceJob& job, const std::string& name) {
  qz::pg::qzPostgreConnectionParameters parameters = job.mLocalConnection;
  parameters.mDbName = name;
  return parameters;
}

/// Runs `sql` on `connection`; false after the CRITICAL line with the error.
bool run(qz::pg::qzPostgreConnectionLocker& connection, const std::string& sql) {
  // The locker can hold a connection that failed to open; its error is logged here because no
  // query exists yet to ask.
  if (!connection.isConnectionValid()) {
    logLine(qz::CRITICAL) << "Sql error " << connection.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
  if (query.execSynchronous(sql)) return true;
  logLine(qz::CRITICAL) << "Sql error " << query.getLastErrorMsg();
  return false;
}

} // namespace

// Schemas go first, database by database, and the roles last: PostgreSQL refuses to drop a role
// that still owns something in any database. A failure midway keeps what was already dropped, and
// the next call lists the remaining databases again.
bool LocalSessionOpener::dropEarlierSessions(VerdanceJob& job, QString& message) {
  qz::pg::qzPostgreConnectionLocker postgres(job.mPgPool, onDatabase(job, "postgres"),
                                             qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  std::vector<std::string> databases;
  {
    bool listed = postgres.isConnectionValid();
    if (listed) {
      qz::pg::qzPostgreSynchronousBinaryQuery query(postgres);
      // The dependency catalog pg_shdepend is shared by the whole cluster, so this one connection
      // finds the owned objects of every database. Its rows for shared objects match no database
      // and fall out of the join.
      listed = query.execSynchronous(kSessionDatabases);
      if (listed) {
        const qz::pg::qzPostgreResult& result = query.getResult();
        for (int row = 0; row < result.getRowCount(); ++row) databases.push_back(result.getValueAsText(row, 0));
      } else {
        logLine(qz::CRITICAL) << "Sql error " << query.getLastErrorMsg();
      }
    } else {
      logLine(qz::CRITICAL) << "Sql error " << postgres.getLastError();
    }
    if (!listed) {
      message = sessionText("Failed to list databases where to drop infos");
      return false;
    }
  }
  // An empty list is no error: the loop is skipped and the role drop still runs.
  for (const std::string& name : databases) {
    qz::pg::qzPostgreConnectionLocker database(job.mPgPool, onDatabase(job, name),
                                               qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (!run(database, kDropSessionSchemas)) {
      message = sessionText("Failed to create session schema");
      return false;
    }
  }
  if (!run(postgres, kDropSessionRoles)) {
    message = sessionText("Failed to list databases where to drop infos");
    return false;
  }
  return true;
}

// Both arguments must be present, as at() throws on a missing one.
bool LocalSessionOpener::Open(VerdanceJob& job, QString& message) {
  const std::string& buildId = job.mArguments.at(0);
  const std::string& projectId = job.mArguments.at(1);
  if (buildId.empty()) return false;
  std::string folder;
  // Comes before the clean-up, so a build id refused here leaves the earlier session's role and
  // schemas untouched.
  if (!LocalBuildId::FolderOf(job.mSettings.mWorkingFolder, buildId, folder, message)) return false;
  if (!dropEarlierSessions(job, message)) return false;

  // The build id is also the name of the build's database.
  const qz::pg::qzPostgreConnectionParameters database = onDatabase(job, buildId);
  qz::pg::qzPostgreConnectionLocker connection(job.mPgPool, database,
                                               qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  // Identifier, login and password are made anew for each session, and the same three values go to
  // the role and to the session record.
  const std::string sessionId = qz::qzSystemUtils::CreateUuid(true);
  const std::string login = kv::deployment::ServersSwissKnife::GenerateRandomLogin("tmp_");
  // 128 random bits, whatever the random source gives.
  const std::string password = qz::jwt::CreateRandHexString(kPasswordDigits / 2);
  if (!kv::deployment::ServersSwissKnife::CreateClientRole(connection, sessionId, kRoleComment, buildId, projectId,
                                                          login, password, kRoleValiditySec)) {
    message = sessionText("Failed to create client role");
    return false;
  }

  std::string comment;
  {
    qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
    if (!query.execSynchronous("SELECT description FROM (pg_database JOIN pg_shdescription ON "
                               "objoid=pg_database.oid) WHERE datname=" +
                               qz::pg::ToQuottedAndEscapedString(buildId) + ";")) {
      logLine(qz::CRITICAL) << "Sql error " << query.getLastErrorMsg();
      message = sessionText("Failed to retrieve build comment");
      return false;
    }
    // Exactly one row is accepted. A database without a comment, or an unknown name, gives none;
    // two or more are refused instead of picking one.
    const int rows = query.getResult().getRowCount();
    if (rows > 1) {
      message = sessionText("Failed to retrieve build comment (inconsistent sql result)");
      return false;
    }
    if (rows == 0) {
      message = sessionText("Failed to retrieve build comment");
      return false;
    }
    // Kept in a string outside the block, because the query and its result end with it.
    comment = query.getResult().getValueAsText(0, 0);
  }
  // A row can still hold an empty text, which counts as a failure like a missing comment.
  if (comment.empty()) {
    message = sessionText("Db comment is empty");
    return false;
  }

  const std::string userName = qz::qzSystemUtils::GetCurrentUserNameUtf8();
  if (userName.empty()) {
    message = sessionText("Failed to retrieve user name");
    return false;
  }

  // No failure can follow from here on, so a failed call leaves the record as it was and never
  // half filled.
  LocalSession& session = job.mSession;
  session.mUserName = QString::fromStdString(userName);
  session.mDatabaseName = QString::fromStdString(buildId);
  session.mDatabasePort = database.mPort;
  session.mSessionId = QString::fromStdString(sessionId);
  session.mRoleLogin = QString::fromStdString(login);
  session.mRolePassword = QString::fromStdString(password);
  session.mBuildFolder = QString::fromStdString(folder);
  session.mBuildComment = QString::fromStdString(comment);
  return true;
}

} // namespace kv
