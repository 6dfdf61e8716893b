#pragma once

#include <QString>

#include <string>

namespace qz {
class qzCancelFlag;
}

namespace kv {

struct VerdanceJob;

/// The waits of the operations that bring a build into the local store,
/// until the local Elasticsearch node has indexed what was restored. Both
/// poll every 100 ms on the manager's thread and stop at a cancel.
class LocalIndexWait {
public:
  /// Polls the build's index synchronisation check (at most 10 minutes
  /// without progress). Empty `message` when the index caught up; a cancel
  /// sets `cancelMessage`, whatever the check answered; the check's failures
  /// their own text.
  static void WaitForBuild(VerdanceJob& job, const std::string& buildId, const std::string& projectId,
                           const qz::qzCancelFlag& cancel, const QString& cancelMessage, QString& message);
};

} // namespace kv
