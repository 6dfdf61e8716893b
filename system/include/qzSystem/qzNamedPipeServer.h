#pragma once

#include <qzSystem/qzNamedPipe.h>
#include <qzSystem/qzSystemExport.h>

#include <deque>
#include <memory>
#include <string>

namespace qz {

/// Listens on a local named pipe and hands out one qzNamedPipe per client.
/// Driven by polling: the owner calls processPipeServerEvents or
/// waitForNewConnection from its own loop; neither waits longer than asked.
///
/// Only clients of the same user are accepted; a connection from any other
/// user (root included) is closed at once. The name lives in the user's
/// private runtime folder, so another user can neither connect through it
/// nor take it first; a name that a live server of this user holds is
/// refused, and one left behind by a server that died is taken over.
///
/// Accepted pipes collect in a pending list, owned by the server until
/// getNextPendingConnection hands them out. While that list holds the
/// maximum, further clients wait in the system's queue. Not locked: one
/// thread drives a server. Nothing is logged.
class QZSYSTEM_EXPORT qzNamedPipeServer {
public:
  static constexpr int kDefaultMaxPendingConnections = 8;

  qzNamedPipeServer();
  /// Closes the server, destroying the pipes not yet handed out.
  virtual ~qzNamedPipeServer();
  qzNamedPipeServer(const qzNamedPipeServer&) = delete;
  qzNamedPipeServer& operator=(const qzNamedPipeServer&) = delete;

  /// False when already listening, the name is empty, the runtime folder is
  /// not usable, or the name is held by a live server or by another user.
  bool listenUtf8(const std::string& name);

  /// While fewer than the maximum are pending, waits up to milliseconds (a
  /// negative value: without limit) for clients and accepts them. A broken
  /// listening socket closes the server.
  void processPipeServerEvents(int milliseconds);

  /// True at once when a connection is pending; otherwise waits up to
  /// milliseconds for a client and tells whether one is now pending. The flag
  /// (may be null) is set when the wait ran out.
  bool waitForNewConnection(int milliseconds, bool* timedOut);

  bool hasPendingConnections() const;
  /// The oldest pending pipe, which the caller owns from now on; null when
  /// none is pending.
  qzNamedPipe* getNextPendingConnection();

  bool isListening() const;
  const std::string& getServerNameUtf8() const;

  void setMaxPendingConnections(int count);
  int getMaxPendingConnections() const;

  /// Stops listening: pending pipes are destroyed and the name is given up.
  void closeNamedPipeServer();

private:
  struct Private;

  bool acceptConnections();

  std::unique_ptr<Private> mPrivate;
  std::deque<std::unique_ptr<qzNamedPipe>> mAcceptedConnections;
  std::string mServerName;
  int mMaxPendingConnections = kDefaultMaxPendingConnections;
};

} // namespace qz
