#include "VerdanceOperations.h"

#include "LocalBuildUpkeep.h"
#include "LocalSessionOpener.h"
#include "ParcelaInstaller.h"
#include "VerdanceJob.h"

namespace kv::verdance {

bool InstallParcela(VerdanceJob& job, QString& message) { return ParcelaInstaller(job).run(message); }
// Not carried out yet: fails with an empty message.
bool DownloadBuild(VerdanceJob&, QString&) { return false; }

bool RenewBuild(VerdanceJob& job, QString& message) { return LocalBuildUpkeep::Renew(job, message); }
bool RemoveBuild(VerdanceJob& job, QString& message) { return LocalBuildUpkeep::Remove(job, message); }
bool OpenLocalSession(VerdanceJob& job, QString& message) { return LocalSessionOpener::Open(job, message); }

} // namespace kv::verdance
