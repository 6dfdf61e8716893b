#pragma once

#include <QString>

namespace kv {

struct VerdanceJob;

/// The operations of the local VAZ manager other than Initialize and
/// CleanUp. Each runs on the manager's thread with the request's arguments
/// in `job` (their count checked), returns its result and puts its failure
/// text (translated, context "VerdanceProxy") in `message`; the manager logs
/// it and rebuilds the build list afterwards.
namespace verdance {

/// Arguments: packed-build path, pass phrase.
bool InstallParcela(VerdanceJob& job, QString& message);
/// Arguments: the proxy's login and password; the source and expiry of the job.
bool DownloadBuild(VerdanceJob& job, QString& message);
/// Arguments: build id; the expiry of the job.
bool RenewBuild(VerdanceJob& job, QString& message);
/// Arguments: build id.
bool RemoveBuild(VerdanceJob& job, QString& message);
/// Arguments: build id, project id; fills the job's session.
bool OpenLocalSession(VerdanceJob& job, QString& message);

} // namespace verdance
} // namespace kv
