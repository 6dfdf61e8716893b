// The single-instance lock of a daemon: a session-level advisory lock,
// waited for at most one second, and a heartbeat row that carries the run's
// secret, so that a daemon that lost its session and finds the row taken
// over by another one stops instead of writing beside it.

#include <DaemonRelayCore/DaemonInfoLockManager.h>

#include "DaemonRelayCoreLog.h"

#include <HttpKit/Jwt.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzLogObject.h>

namespace kv::proxy {
namespace {

constexpr std::size_t kSecretBytes = 32;

using qz::pg::ToQuottedAndEscapedString;

} // namespace

DaemonInfoLockManager::DaemonInfoLockManager(const std::string& schemaName,
                                             const qz::pg::qzPostgreConnectionParameters& parameters)
    : mSchemaName(schemaName), mRuntimeSecret(qz::jwt::CreateRandB64String(kSecretBytes)),
      mConnectionParameters(parameters),
      mConnection(std::make_unique<qz::pg::qzPostgreConnection>()) {}

DaemonInfoLockManager::~DaemonInfoLockManager() {
  if (!mConnection->isOpen()) return;
  qz::pg::qzPostgreSynchronousGenericQuery query(*mConnection);
  if (!query.execSynchronous("UPDATE " + table() + " SET lasttick='epoch' WHERE daemonruntimesecret=" +
                             ToQuottedAndEscapedString(mRuntimeSecret)))
    getErrorLogObject("disconnect", true) << "Fail to release lock " << query.getLastErrorMsg();
  // Ending the session frees the advisory lock.
  mConnection->close();
}

std::string DaemonInfoLockManager::table() const {
  return qz::pg::ToQuotedIdentifier(mSchemaName) + ".\"DaemonInfo\"";
}

qz::qzLogObject DaemonInfoLockManager::getErrorLogObject(const std::string& kind, bool warning) {
  if (!mLoggedErrorKeys.insert(kind).second)
    return qz::qzLogObject(static_cast<qz::qzLogType>(qz::qzLogObject::kSilent), nullptr, nullptr);
  qz::qzLogObject line(warning ? qz::WARNING : qz::CRITICAL, nullptr, qz::qzLog::editPtr());
  line << "DaemonInfoLock : ";
  return line;
}

DaemonInfoLockManager::DaemonInfoStatus DaemonInfoLockManager::takeLock(const tValues& values) {
  mConnection->setParameters(mConnectionParameters);
  if (mIsInitialized) {
    getErrorLogObject("lostconnect", true) << "Lost pg connection";
    mIsInitialized = false;
  }
  if (!mConnection->open()) {
    getErrorLogObject("connect", false) << "Fail to open connection to pg db "
                                        << mConnection->getLastError();
    return DIS_TryAgain;
  }
  qz::pg::qzPostgreSynchronousGenericQuery lock(*mConnection);
  if (!lock.execSynchronous("SET lock_timeout TO '1s';SELECT pg_advisory_lock(1);")) {
    getErrorLogObject("getlock", false) << "Fail to acquire table lock " << lock.getLastErrorMsg();
    getErrorLogObject("getlock2", false) << "An other instance might be running, exit now";
    return DIS_MustExit;
  }
  std::string columns = "starttick,lasttick,daemonruntimesecret";
  std::string row = "now(),now()," + ToQuottedAndEscapedString(mRuntimeSecret);
  for (const auto& [column, value] : values) {
    columns += "," + column;
    row += "," + ToQuottedAndEscapedString(value);
  }
  qz::pg::qzPostgreSynchronousGenericQuery init(*mConnection);
  if (!init.execSynchronous("DELETE FROM " + table() + ";INSERT INTO " + table() + " (" + columns +
                            ") VALUES (" + row + ");")) {
    getErrorLogObject("init", false) << "Fail to init table " << init.getLastErrorMsg();
    getErrorLogObject("init2", false) << "exit now";
    return DIS_MustExit;
  }
  mIsInitialized = true;
  return DIS_UpToDate;
}

DaemonInfoLockManager::DaemonInfoStatus
DaemonInfoLockManager::updateDaemonInfo(const tValues& values) {
  if (!mConnection->isOpen()) {
    const DaemonInfoStatus taken = takeLock(values);
    if (!mIsInitialized) return taken;
  }
  const std::string secret = ToQuottedAndEscapedString(mRuntimeSecret);
  std::string same;
  std::string assignments;
  for (const auto& [column, value] : values) {
    const std::string pair = column + "=" + ToQuottedAndEscapedString(value);
    same += (same.empty() ? "" : " AND ") + pair;
    assignments += "," + pair;
  }
  qz::pg::qzPostgreSynchronousGenericQuery check(*mConnection);
  if (!check.execSynchronous("SELECT daemonruntimesecret=" + secret +
                             (same.empty() ? "" : ",(" + same + ")") + " FROM " + table() + ";")) {
    getErrorLogObject("checkval", true) << "Fail to fetch values from table "
                                        << check.getLastErrorMsg();
    return DIS_TryAgain;
  }
  const qz::pg::qzPostgreResult& checked = check.getResult();
  if (checked.getRowCount() != 1 || !checked.getValueAsBool(0, 0)) {
    getErrorLogObject("checkval2", false) << "Fail to check values from table "
                                          << check.getLastErrorMsg();
    getErrorLogObject("checkval3", false) << "exit now";
    return DIS_MustExit;
  }
  const bool changed = !values.empty() && !checked.getValueAsBool(0, 1);

  qz::pg::qzPostgreSynchronousGenericQuery update(*mConnection);
  if (!update.execSynchronous("UPDATE " + table() + " SET lasttick=now()" + assignments +
                              " WHERE daemonruntimesecret=" + secret +
                              " RETURNING daemonruntimesecret;")) {
    getErrorLogObject("updateval", false) << "Fail to update values " << update.getLastErrorMsg();
    return DIS_TryAgain;
  }
  const qz::pg::qzPostgreResult& updated = update.getResult();
  if (updated.getRowCount() != 1 || updated.getValueAsText(0, 0) != mRuntimeSecret) {
    getErrorLogObject("updateval2", false) << "Unexpected update values result, exit now";
    return DIS_MustExit;
  }
  mLoggedErrorKeys.clear();
  return changed ? DIS_ValuesChanged : DIS_UpToDate;
}

} // namespace kv::proxy
