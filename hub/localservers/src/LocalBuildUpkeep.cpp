#include "LocalBuildUpkeep.h"

#include "LocalBuildId.h"
#include "VerdanceJob.h"
#include "VerdanceProgress.h"

#include <DaemonRelayCore/ProxyDb.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzSystem/qzDirUtils.h>

#include <QCoreApplication>

namespace kv {

namespace {

QString upkeepText(const char* text) { return QCoreApplication::translate("VerdanceProxy", text); }

QString withBuild(const char* text, const std::string& buildId) {
  return upkeepText(text).arg(QString::fromStdString(buildId));
}

} // namespace

bool LocalBuildUpkeep::Renew(VerdanceJob& job, QString& message) {
  const std::string& buildId = job.mArguments.at(0);
  job.mProgress.declareSteps({80, 15, 5});
  job.mProgress.add(1);
  kv::proxy::BuildType type{};
  if (!job.mProxyDb.hasBuildStatus(buildId, type)) {
    message = upkeepText("Failed to renew build, database is not installed");
    return false;
  }
  job.mProgress.add(49);
  if ((static_cast<unsigned>(type) & 1u) == 0) {
    message = upkeepText("Failed to renew build, cannot renew this particular database");
    return false;
  }
  if (!job.mProxyDb.updateCredential(buildId, job.mValue)) {
    message = upkeepText("Failed to renew build, cannot update credentials");
    return false;
  }
  job.mProgress.add(49);
  return true;
}

bool LocalBuildUpkeep::Remove(VerdanceJob& job, QString& message) {
  const std::string& buildId = job.mArguments.at(0);
  job.mProgress.declareSteps({80, 15, 5});
  job.mProgress.add(1);
  // The id names a database dropped and a folder cleared: nothing is
  // touched for one that could reach outside the working folder.
  std::string folder;
  if (!LocalBuildId::FolderOf(job.mSettings.mWorkingFolder, buildId, folder, message)) return false;

  kv::proxy::BuildType type{};
  const bool installed = job.mProxyDb.hasBuildStatus(buildId, type);
  if (!installed) message = withBuild("Build %1 appears not to be installed", buildId);
  job.mProgress.add(4);
  if (installed && static_cast<unsigned>(type) == 1u && !job.mProxyDb.removeCredential(buildId)) {
    message = withBuild("Failed to remove build %1, could not remove user credentials", buildId);
    job.mProgress.add(95);
    return false;
  }
  job.mProgress.add(5);
  if (!job.mProxyDb.dropBuildStatus(buildId) && message.isEmpty())
    message = withBuild("Failed to drop build status %1", buildId);
  job.mProgress.add(5);

  qz::pg::qzPostgreConnectionParameters database = job.mLocalConnection;
  database.mDbName = buildId;
  if (!qz::pg::qzPostgreConnection::DropPgDb(database) && message.isEmpty())
    message = withBuild("Failed to drop pg db %1", buildId);
  job.mProgress.add(30);

  if (!qz::qzDirUtils::ClearFolderUtf8(folder, true) && message.isEmpty())
    message = withBuild("Fail to remove build folder %1", buildId);
  job.mProgress.add(55);
  return message.isEmpty();
}

} // namespace kv
