/*
 * Listens on a Unix-domain socket and keeps accepted clients as pipes until the caller takes them.
 * Listening takes the name's lock, clears a leftover socket file and binds, in that order. The two
 * waiting methods poll the listener and leave the accepting to one shared step; when that step
 * fails, the server closes itself. A non-empty server name is what marks the object as listening.
 */
#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzNamedPipeServer.h>

#include "qzNamedPipeAddress.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qz {

struct qzNamedPipeServer::Private {
  int listener = -1;
  impl::qzNamedPipeAddress address;
  // Held while listening: the name is this server's, and a socket file
  // found at the address was left by a server that died.
  qzLockFile ownership;
};

namespace {

// Clients that may wait in the system's queue before the server takes
// them: a listening server keeps eight connections ready.
constexpr int kListenQueue = 8;

// Something other than a socket of this user at the address is not ours
// to remove.
bool clearAddress(const impl::qzNamedPipeAddress& address) {
  struct stat existing {};
  // lstat looks at a symbolic link itself, so a link fails the socket test below instead of being
  // followed. A missing file is the usual case and counts as success.
  if (::lstat(address.path(), &existing) != 0) return errno == ENOENT;
  if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid()) {
    errno = EADDRINUSE;
    return false;
  }
  return ::unlink(address.path()) == 0;
}

bool peerIsThisUser(int connection) {
  // The kernel recorded these credentials when the client connected, so the client cannot choose
  // them.
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

} // namespace

qzNamedPipeServer::qzNamedPipeServer() : mPrivate(std::make_unique<Private>()) {}

qzNamedPipeServer::~qzNamedPipeServer() { closeNamedPipeServer(); }

bool qzNamedPipeServer::listenUtf8(const std::string& name) {
  if (isListening() || name.empty()) return false;
  Private& d = *mPrivate;
  if (!d.address.assignUtf8(name)) return false;
  // The lock must come before clearAddress: without it, the unlink could take away the socket of a
  // server that is still running.
  if (!d.ownership.takeLockUtf8(d.address.lockPath, nullptr, qzLockFile::Exclusive)) return false;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0 || !clearAddress(d.address) ||
      ::bind(listener, reinterpret_cast<const sockaddr*>(&d.address.address), d.address.length) !=
          0 ||
      ::listen(listener, kListenQueue) != 0) {
    // The clean-up calls may change errno, so the cause is saved first and put back for the
    // caller.
    const int error = errno;
    if (listener >= 0) ::close(listener);
    d.ownership.releaseLock(true);
    errno = error;
    return false;
  }
  d.listener = listener;
  mServerName = name;
  return true;
}

bool qzNamedPipeServer::acceptConnections() {
  Private& d = *mPrivate;
  // At least one, then up to the maximum; the rest stay queued.
  do {
    // The listener does not block, so an empty queue ends the loop through EAGAIN.
    const int connection = ::accept4(d.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
      switch (errno) {
      case EINTR:
      case ECONNABORTED:
      case EPROTO:
        continue;
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      case EWOULDBLOCK:
#endif
      // Out of descriptors or memory: the client keeps waiting in the queue.
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        return true;
      default:
        return false;
      }
    }
    if (!peerIsThisUser(connection)) {
      ::close(connection);
      continue;
    }
    auto pipe = std::make_unique<qzNamedPipe>();
    // From here the pipe owns the descriptor and closes it when destroyed.
    pipe->setHandle(connection);
    mAcceptedConnections.push_back(std::move(pipe));
  } while (static_cast<int>(mAcceptedConnections.size()) < mMaxPendingConnections);
  return true;
}

void qzNamedPipeServer::processPipeServerEvents(int milliseconds) {
  if (!isListening() || static_cast<int>(mAcceptedConnections.size()) >= mMaxPendingConnections)
    return;
  pollfd ready{mPrivate->listener, POLLIN, 0};
  // Only a time-out returns here. After a poll error the accept call decides whether the server
  // can go on.
  if (::poll(&ready, 1, milliseconds) == 0) return;
  if (!acceptConnections()) closeNamedPipeServer();
}

bool qzNamedPipeServer::waitForNewConnection(int milliseconds, bool* timedOut) {
  if (timedOut) *timedOut = false;
  if (!isListening()) return false;
  if (hasPendingConnections()) return true;
  pollfd ready{mPrivate->listener, POLLIN, 0};
  if (::poll(&ready, 1, milliseconds) == 0) {
    if (timedOut) *timedOut = true;
    return false;
  }
  if (!acceptConnections()) closeNamedPipeServer();
  // Still false, without a time-out, when the client had gone or belonged to another user.
  return hasPendingConnections();
}

bool qzNamedPipeServer::hasPendingConnections() const { return !mAcceptedConnections.empty(); }

qzNamedPipe* qzNamedPipeServer::getNextPendingConnection() {
  if (mAcceptedConnections.empty()) return nullptr;
  // Ownership passes to the caller, who must delete the pipe.
  qzNamedPipe* pipe = mAcceptedConnections.front().release();
  mAcceptedConnections.pop_front();
  return pipe;
}

bool qzNamedPipeServer::isListening() const { return !mServerName.empty(); }

const std::string& qzNamedPipeServer::getServerNameUtf8() const { return mServerName; }

void qzNamedPipeServer::setMaxPendingConnections(int count) { mMaxPendingConnections = count; }

int qzNamedPipeServer::getMaxPendingConnections() const { return mMaxPendingConnections; }

void qzNamedPipeServer::closeNamedPipeServer() {
  if (!isListening()) return;
  Private& d = *mPrivate;
  // Destroying the pipes nobody took closes their connections. The socket file goes while the lock
  // is still held, so a successor's new file cannot be the one removed.
  mAcceptedConnections.clear();
  ::unlink(d.address.path());
  ::close(d.listener);
  d.listener = -1;
  d.ownership.releaseLock(true);
  d.address = impl::qzNamedPipeAddress();
  mServerName.clear();
}

} // namespace qz
