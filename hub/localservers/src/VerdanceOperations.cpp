#include "VerdanceOperations.h"

#include "LocalBuildUpkeep.h"
#include "LocalSessionOpener.h"
#include "ParcelaInstaller.h"
#include "VerdanceJob.h"

#include <QCoreApplication>

namespace kv::verdance {

bool InstallParcela(VerdanceJob& job, QString& message) { return ParcelaInstaller(job).run(message); }
// Not carried out yet: fails, and says so, before anything is fetched or
// written.
bool DownloadBuild(VerdanceJob&, QString& message) {
  message = QCoreApplication::translate("VerdanceProxy", "Downloading a build from a proxy is not available");
  return false;
}

bool RenewBuild(VerdanceJob& job, QString& message) { return LocalBuildUpkeep::Renew(job, message); }
bool RemoveBuild(VerdanceJob& job, QString& message) { return LocalBuildUpkeep::Remove(job, message); }
bool OpenLocalSession(VerdanceJob& job, QString& message) { return LocalSessionOpener::Open(job, message); }

} // namespace kv::verdance
