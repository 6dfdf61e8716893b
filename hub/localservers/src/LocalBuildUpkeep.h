#pragma once

#include <QString>

namespace kv {

struct VerdanceJob;

/// Renewal and removal of a build of the local store, on the local VAZ
/// manager's thread. Both read the build id from the job's first argument
/// and put their failure text (context "VerdanceProxy") in `message`.
class LocalBuildUpkeep {
public:
  /// Moves the expiry of a downloaded build to the job's value. Builds
  /// installed from a package only have no expiry and are refused.
  static bool Renew(VerdanceJob& job, QString& message);
  /// Drops the build's record, credential, database and folder. Every part
  /// is tried even when an earlier one is missing, so that a second call
  /// removes what a failed one left; true only when nothing failed and the
  /// build was installed.
  static bool Remove(VerdanceJob& job, QString& message);
};

} // namespace kv
