#pragma once

#include <QString>

#include <cstddef>

namespace kv {

struct VerdanceJob;

/// Prepares the local cluster for one viewer session on an installed
/// build, on the local VAZ manager's thread: drops the roles and schemas
/// every earlier local session left, whatever build it was for, then
/// creates a temporary login role with the build's rights and fills the
/// job's session record with what the hand-over needs.
class LocalSessionOpener {
public:
  /// Arguments: build id, project id. An empty build id fails with an empty
  /// message; the other failures put their text (context "VerdanceProxy")
  /// in `message`. A role already created stays until the next session.
  static bool Open(VerdanceJob& job, QString& message);
  /// Length of the session role's password in hexadecimal digits.
  static constexpr std::size_t kPasswordDigits = 32;

private:
  static bool dropEarlierSessions(VerdanceJob& job, QString& message);
};

} // namespace kv
