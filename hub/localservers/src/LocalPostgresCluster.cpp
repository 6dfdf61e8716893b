/*
 * Creates, configures, starts and stops a PostgreSQL cluster by running the initdb and pg_ctl
 * programs found under the server folder. ensurePgCluster holds the full sequence: it creates the
 * cluster if a configuration file is absent, edits postgresql.conf and, while pg_hba.conf differs
 * from the built-in one, starts the server once to set the superuser's password before that file
 * is installed. A final start is then proved by a test connection. Paths, port and login are
 * derived from mSettings, so setSettings has to come first. Waits for the programs go through
 * waitStarted, which polls the hooks for an abort.
 */
#include <LumerisHubTray/LocalPostgresCluster.h>

#include "LocalServerFiles.h"

#include <LumerisHubTray/PostgresConfEditor.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProcess.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

namespace kv {

namespace {

// A program that ends within this first wait is neither polled for an abort nor reported as slow.
constexpr std::uint32_t kFirstWaitMs = 2000;
constexpr std::uint32_t kPollMs = 250;
constexpr std::uint32_t kInterruptedWaitMs = 30000;
// The server's last lines that a failed start logs: enough for the lines a
// server writes when it gives up (a port taken is seven of them).
constexpr std::size_t kLogTailLines = 12;

qz::qzLogObject logLine(qz::qzLogType type) { return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr()); }

// initdb reads the superuser's password from a file: one of this account
// only, in the database folder, removed as soon as initdb has ended.
class PasswordFile {
public:
  // An empty path() is the sign of failure: either no temporary name was found or the write did
  // not go through. createCluster tests it before it runs initdb.
  PasswordFile(const std::string& folder, const std::string& password) {
    mPath = qz::qzDirUtils::GetTempFileUtf8(folder, "pwd");
    if (mPath.empty()) return;
    const localservers::WriteResult result = localservers::ReplaceWholeFile(mPath, password + "\n");
    if (result != localservers::WriteResult::Written) {
      qz::qzDirUtils::RemoveFileUtf8(mPath);
      mPath.clear();
    }
  }
  ~PasswordFile() {
    if (!mPath.empty()) qz::qzDirUtils::RemoveFileUtf8(mPath);
  }
  // A copy would delete the file in its own destructor while initdb may still need it.
  PasswordFile(const PasswordFile&) = delete;
  PasswordFile& operator=(const PasswordFile&) = delete;
  const std::string& path() const { return mPath; }

private:
  std::string mPath;
};

// Empties the file in place (an open server log keeps appending to it),
// creating it readable by this account only. False, with why, when the
// file cannot be written.
bool EmptyFile(const std::string& path, std::string& why) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    why = file.errorString().toStdString();
    return false;
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return true;
}

// The file's last non-empty lines, joined by " | "; empty when it cannot be
// read or holds none.
std::string LastLines(const std::string& path, std::size_t count) {
  std::string text;
  if (!localservers::ReadWholeFile(path, text)) return {};
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    // Either character ends a line, so a Windows line end yields one extra empty piece between its
    // two characters, which the next test skips.
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  std::string joined;
  // With 20 lines and a count of 12 this starts at index 8, with 12 or fewer at 0. The sizes are
  // compared first because the unsigned difference would otherwise wrap round.
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    joined += (joined.empty() ? "" : " | ") + lines[i];
  return joined;
}

} // namespace

LocalPostgresCluster::LocalPostgresCluster(LocalServerHooks hooks) : mHooks(std::move(hooks)) {}

// Folders, port and login are worked out from mSettings at each use, so a change counts from the
// next call. Once the database path has changed, a stop addresses the new folder, not a server
// started from the former one.
void LocalPostgresCluster::setSettings(const Settings& settings) { mSettings = settings; }

std::string LocalPostgresCluster::clusterFolder() const { return mSettings.mDatabasePath + "/postgres"; }

// Beside the cluster folder, not in it: initdb refuses a folder that is not empty.
std::string LocalPostgresCluster::serverLogPath() const { return mSettings.mDatabasePath + "/postgres.log"; }

std::string LocalPostgresCluster::pgBinFolder() const {
  std::vector<std::string> folders;
  qz::qzDirUtils::GlobFileAndFolderUtf8(mSettings.mServerPath, &folders, nullptr, nullptr, 4);
  // Sorted so that the choice among several installed folders does not depend on the order the
  // file system lists them in: the first name in string order that begins with "postgresql" is
  // taken.
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : folders) {
    if (name.rfind("postgresql", 0) == 0) return qz::qzDirUtils::JoinPath(mSettings.mServerPath, name) + "/bin";
  }
  return {};
}

// Logs in as the superuser over TCP on this machine. The "postgres" database is one that initdb
// itself creates, so the connection works on a fresh cluster.
qz::pg::qzPostgreConnectionParameters LocalPostgresCluster::checkParameters() const {
  qz::pg::qzPostgreConnectionParameters parameters;
  parameters.mDbName = "postgres";
  parameters.mUser = mSettings.mRoleName;
  parameters.mPassword = mSettings.mPassword;
  parameters.mHost = "127.0.0.1";
  parameters.mPort = mSettings.mPort;
  parameters.mConnectTimeoutSec = 30;
  return parameters;
}

std::string LocalPostgresCluster::PgHbaResource() {
  std::string text;
  localservers::ReadWholeFile(":/postgres/pg_hba.conf", text);
  return text;
}

// True once the process has ended, whatever its exit code; false when an abort came first. A
// program that takes 5 s passes the 2000 ms wait and one 250 ms poll, so mStartingTooLong is
// called once, after about 2.25 s, and the loop goes on silently until the end.
bool LocalPostgresCluster::waitStarted(qz::qzProcess& process, bool tooLong) {
  if (process.waitForFinished(kFirstWaitMs)) return true;
  bool reported = false;
  while (!mHooks.aborted()) {
    if (process.waitForFinished(kPollMs)) return true;
    if (tooLong && !reported && mHooks.mStartingTooLong) mHooks.mStartingTooLong();
    reported = true;
  }
  // A last look without waiting: a program that ended between the last poll and the abort still
  // counts as ended.
  return process.waitForFinished(0);
}

std::string LocalPostgresCluster::failureReason(const std::string& program, qz::qzProcess& process, bool cutShort,
                                                bool withServerLog) const {
  // Tested first, since a program that never ran has no exit code to report.
  if (process.hasFailedToStart()) return program + " could not be run";
  if (cutShort) return program + " was cut short by a cancel";
  const std::string reason = program + " ended with exit code " + std::to_string(process.exitCode());
  if (!withServerLog) return reason;
  const std::string tail = LastLines(serverLogPath(), kLogTailLines);
  if (tail.empty()) return reason + "; the server wrote nothing into " + serverLogPath();
  return reason + "; the end of " + serverLogPath() + ": " + tail;
}

// Runs pg_ctl with "stop" or, for any other command, with a server log. True only when pg_ctl
// ended with exit code 0. reportFailure silences the lines about a failed run, but not the one
// about a missing program folder.
bool LocalPostgresCluster::runPgCtl(const std::string& command, bool reportFailure) {
  const std::string bin = pgBinFolder();
  if (bin.empty()) {
    logLine(qz::CRITICAL) << "Postgres Binary folder is empty";
    return false;
  }
  const std::string program = bin + "/pg_ctl";
  const bool stopping = command == "stop";
  bool withServerLog = false;
  qz::qzProcess process;
  // Captures by reference, so it sees the value that withServerLog gets further down, not the
  // false it has here.
  const auto failed = [&](bool cutShort) {
    if (reportFailure) {
      logLine(qz::CRITICAL) << "Failed to " << command << " postgres cluster";
      logLine(qz::CRITICAL) << failureReason(program, process, cutShort, withServerLog);
    }
    return false;
  };
  // With -w pg_ctl returns only when the server is up or down, so its exit code tells how the
  // operation itself went.
  std::vector<std::string> arguments = {command, "-D", clusterFolder(), "-w"};
  if (stopping) {
    // The immediate mode does not wait for clients and skips the shutdown checkpoint; the server
    // replays its write-ahead log at the next start, so committed changes are kept.
    arguments.insert(arguments.end(), {"-m", "i"});
  } else {
    // The log holds the current run only, so what a failed start wrote is
    // what its end shows. pg_ctl does not start a server whose log it
    // cannot open: a log that cannot be written (a read-only database
    // folder, a file of another account) costs only the log.
    std::string why;
    withServerLog = EmptyFile(serverLogPath(), why);
    if (withServerLog)
      arguments.insert(arguments.end(), {"-l", serverLogPath()});
    else
      logLine(qz::WARNING) << "Could not empty the postgres server's log " << serverLogPath() << " (" << why
                           << "); the server starts without a log";
  }
  if (mHooks.mProgramStarting) mHooks.mProgramStarting(program, arguments);
  if (!process.startProcess(program, arguments, false, qz::qzProcess::Inherit)) return failed(false);
  // Only a start is reported as taking too long; a stop is waited for in silence.
  if (waitStarted(process, !stopping)) return process.exitCode() == 0 ? true : failed(false);
  // Aborted: an unfinished start is cut short by an immediate stop.
  if (!stopping) {
    const std::vector<std::string> stop = {"stop", "-D", clusterFolder(), "-w", "-m", "i"};
    if (mHooks.mProgramStarting) mHooks.mProgramStarting(program, stop);
    qz::qzProcess stopper;
    stopper.startProcess(program, stop, false, qz::qzProcess::Inherit);
    // The interrupted pg_ctl is still waiting for its server, so it gets up to 30 s to notice the
    // stop and end. The run counts as cut short however this wait turns out.
    process.waitForFinished(kInterruptedWaitMs);
  }
  return failed(true);
}

// Runs initdb on the cluster folder. The password file lives until this method returns, so it is
// there for as long as initdb is waited for.
bool LocalPostgresCluster::createCluster() {
  const std::string bin = pgBinFolder();
  if (bin.empty()) {
    logLine(qz::CRITICAL) << "Postgres Binary folder is empty";
    return false;
  }
  qz::qzDirUtils::MkpathUtf8(clusterFolder());
  // The superuser gets its password from the start, and every connection
  // must give it: without this initdb would trust every local user until
  // the hub's pg_hba.conf is in place.
  PasswordFile passwordFile(mSettings.mDatabasePath, mSettings.mPassword);
  if (passwordFile.path().empty()) {
    logLine(qz::CRITICAL) << "Failed to create postgres cluster: no password file in " << mSettings.mDatabasePath;
    return false;
  }
  const std::string program = bin + "/initdb";
  const std::vector<std::string> arguments = {"-D", clusterFolder(), "-U", mSettings.mRoleName, "-E", "UTF8",
                                              "--auth=scram-sha-256", "--pwfile=" + passwordFile.path()};
  if (mHooks.mInformation)
    mHooks.mInformation(QCoreApplication::translate("ServersTray", "Creating postgres database (this may take a while)"));
  if (mHooks.mProgramStarting) mHooks.mProgramStarting(program, arguments);
  qz::qzProcess process;
  const bool started = process.startProcess(program, arguments, false, qz::qzProcess::Inherit);
  // Three outcomes are kept apart: not started, started but aborted, and ended. Only the second
  // gives cutShort below; an initdb that ends with code 1 is reported with that code.
  const bool ended = started && waitStarted(process, true);
  if (ended && process.exitCode() == 0) return true;
  logLine(qz::CRITICAL) << "Failed to create postgres cluster";
  logLine(qz::CRITICAL) << failureReason(program, process, started && !ended, false);
  return false;
}

// True only with a server that runs and accepts the superuser's login. Safe to repeat: on a
// cluster already set up it comes down to the check of postgresql.conf, one start and the test
// connection.
bool LocalPostgresCluster::ensurePgCluster() {
  const std::string folder = clusterFolder();
  if (!qz::qzDirUtils::FileExistsUtf8(folder + "/postgresql.conf") ||
      !qz::qzDirUtils::FileExistsUtf8(folder + "/pg_hba.conf")) {
    if (!createCluster()) return false;
  }
  // Before any start, because the server reads its port from this file and the connections below
  // use the port of mSettings.
  if (!editPostgresqlConf()) return false;
  // The installed pg_hba.conf doubles as the mark that the password was set. It is written last,
  // so a run interrupted before that finds the files different and goes through the password step
  // again.
  if (!isPgHbaUpToDate()) {
    if (!startPg()) return false;
    if (!setSuperuserPassword()) {
      stopPg(false);
      return false;
    }
    // The server is down while the file is replaced, and the start below is the first to run under
    // the new rules.
    if (!stopPg(false) || !installPgHba()) return false;
  }
  if (!startPg()) return false;
  if (isPgReachable()) return true;
  // A server that cannot be logged into is not left running after a failure.
  stopPg(false);
  return false;
}

bool LocalPostgresCluster::editPostgresqlConf() {
  const std::string path = clusterFolder() + "/postgresql.conf";
  std::string text;
  if (!qz::qzDirUtils::FileExistsUtf8(path) || !localservers::ReadWholeFile(path, text)) {
    logLine(qz::CRITICAL) << "Could not find " << path << " file";
    return false;
  }
  // The editor works on text in place. An unchanged text returns without touching the file, and
  // only a changed one goes on to the write below.
  switch (PostgresConfEditor(mSettings.mPort).edit(text)) {
  case PostgresConfEditor::Outcome::Unchanged: return true;
  case PostgresConfEditor::Outcome::WrongLineCount:
    logLine(qz::CRITICAL) << "Configuration error on postgres config file";
    return false;
  case PostgresConfEditor::Outcome::Changed: break;
  }
  switch (localservers::ReplaceWholeFile(path, text)) {
  case localservers::WriteResult::Written: return true;
  case localservers::WriteResult::NotOpened: logLine(qz::CRITICAL) << "Could not write " << path << " file"; break;
  case localservers::WriteResult::ShortWrite: logLine(qz::CRITICAL) << "Write error " << path << " file"; break;
  }
  return false;
}

// Compares byte for byte, so a different line end alone counts as outdated. A file that cannot be
// read does too, which sends ensurePgCluster through the password step.
bool LocalPostgresCluster::isPgHbaUpToDate() const {
  std::string resource;
  std::string current;
  return localservers::ReadWholeFile(":/postgres/pg_hba.conf", resource) &&
         localservers::ReadWholeFile(clusterFolder() + "/pg_hba.conf", current) && resource == current;
}

// Unlike in the check above, an unreadable file is a failure here, so ensurePgCluster stops
// instead of starting a server under unknown rules.
bool LocalPostgresCluster::installPgHba() {
  const std::string path = clusterFolder() + "/pg_hba.conf";
  std::string resource;
  std::string current;
  if (!localservers::ReadWholeFile(":/postgres/pg_hba.conf", resource) || !localservers::ReadWholeFile(path, current))
    return false;
  return resource == current || localservers::ReplaceWholeFile(path, resource) == localservers::WriteResult::Written;
}

bool LocalPostgresCluster::setSuperuserPassword() {
  // Opened while the cluster's earlier pg_hba.conf is still in force, so that file decides whether
  // this login is accepted.
  qz::pg::qzPostgreConnection connection(checkParameters());
  if (!connection.open()) return false;
  // The statement carries the SCRAM verifier made here, never the password
  // itself, so neither a failing statement nor the server's log shows it.
  std::string verifier;
  if (!connection.encryptPassword(mSettings.mRoleName, mSettings.mPassword, verifier)) {
    logLine(qz::CRITICAL) << "Cannot make the superuser's password verifier: " << connection.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
  const bool done =
      query.execSynchronous("ALTER ROLE " + qz::pg::ToQuotedIdentifier(mSettings.mRoleName) + " WITH PASSWORD " + qz::pg::ToQuottedAndEscapedString(verifier));
  connection.close();
  return done;
}

// Opening the connection is the whole test, with no query sent: it proves the port, the role, the
// password and the installed pg_hba.conf together.
bool LocalPostgresCluster::isPgReachable() {
  qz::pg::qzPostgreConnection connection(checkParameters());
  if (!connection.open()) return false;
  connection.close();
  return true;
}

} // namespace kv
