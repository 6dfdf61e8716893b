#include "VerdanceOperations.h"

#include "LocalBuildUpkeep.h"
#include "LocalSessionOpener.h"
#include "VerdanceJob.h"

namespace kv::verdance {

// Not carried out yet: each operation fails with an empty message.
bool InstallParcela(VerdanceJob&, QString&) { return false; }
bool DownloadBuild(VerdanceJob&, QString&) { return false; }

bool RenewBuild(VerdanceJob& job, QString& message) { return LocalBuildUpkeep::Renew(job, message); }
bool RemoveBuild(VerdanceJob& job, QString& message) { return LocalBuildUpkeep::Remove(job, message); }
bool OpenLocalSession(VerdanceJob& job, QString& message) { return LocalSessionOpener::Open(job, message); }

} // namespace kv::verdance
