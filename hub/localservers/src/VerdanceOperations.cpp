#include "VerdanceOperations.h"

#include "VerdanceJob.h"

namespace kv::verdance {

// Not carried out yet: each operation fails with an empty message.
bool InstallParcela(VerdanceJob&, QString&) { return false; }
bool DownloadBuild(VerdanceJob&, QString&) { return false; }
bool RenewBuild(VerdanceJob&, QString&) { return false; }
bool RemoveBuild(VerdanceJob&, QString&) { return false; }
bool OpenLocalSession(VerdanceJob&, QString&) { return false; }

} // namespace kv::verdance
