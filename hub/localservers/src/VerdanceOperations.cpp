#include "VerdanceOperations.h"

#include "BuildDownloader.h"
#include "LocalBuildUpkeep.h"
#include "LocalSessionOpener.h"
#include "ParcelaInstaller.h"
#include "VerdanceJob.h"

namespace kv::verdance {

bool InstallParcela(VerdanceJob& job, QString& message) { return ParcelaInstaller(job).run(message); }
bool DownloadBuild(VerdanceJob& job, QString& message) { return BuildDownloader(job).run(message); }

bool RenewBuild(VerdanceJob& job, QString& message) { return LocalBuildUpkeep::Renew(job, message); }
bool RemoveBuild(VerdanceJob& job, QString& message) { return LocalBuildUpkeep::Remove(job, message); }
bool OpenLocalSession(VerdanceJob& job, QString& message) { return LocalSessionOpener::Open(job, message); }

} // namespace kv::verdance
