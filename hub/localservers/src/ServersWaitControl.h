#pragma once

class QString;

namespace kv {

/// What the cluster and node steps need of the servers thread while they
/// wait for a program or a server: whether the current sequence was cut
/// short, and the two ways of telling the user. Implemented by the servers
/// thread; every call comes from the servers thread.
class ServersWaitControl {
public:
  /// True once cancelWaiting, a stop request or the destruction asked the
  /// current sequence to end; each wait ends at its next poll.
  virtual bool aborted() const = 0;
  /// A step has waited for more than 2 seconds: emits serverStartingTooLong()
  /// the first time since the current start sequence began, else nothing.
  virtual void reportTooLong() = 0;
  /// A progress text for the user (serversInformationMessage).
  virtual void informationMessage(const QString& text) = 0;

protected:
  ~ServersWaitControl() = default;
};

} // namespace kv
