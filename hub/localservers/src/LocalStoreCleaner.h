#pragma once

namespace kv {

struct VerdanceJob;

/// Brings the proxy administration database and the local store back into
/// agreement. The light form (full false) only rewrites the build and
/// project statuses; the full form also deletes what no build uses:
/// databases without a record, build folders, geometry pool files,
/// metadata documents and project databases. Runs on the manager's thread;
/// a cancel stops the full form's workers and still ends true.
class LocalStoreCleaner {
public:
  /// False, without message, only when the build list cannot be read.
  static bool Run(VerdanceJob& job, bool full);
};

} // namespace kv
