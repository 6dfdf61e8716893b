/*
 * Lets one process per program file and user own a lock file and a local socket, through which
 * later starts hand over their text. The constructor only derives the names; the first isRunning
 * call takes the lock and opens the socket, and sendMessage goes through isRunning before it
 * connects. Sleep handling is separate: switching on either power option subscribes to logind
 * once, and onPrepareForSleep then turns its announcements into the suspend and resume signals.
 * State lives in Private, apart from the plain switches in the class itself.
 */
#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>

#include <qzSystem/qzCrashGuard.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>
#include <QtEndian>

#include <qzSingleApplication/qzPreventSuspendThread.h>

#include "qzLogindInhibitor.h"

#include <QDBusConnection>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

// Wire form of one message: a 32-bit big-endian byte count, the UTF-8
// bytes; the receiver answers one byte once its receivers have run.
constexpr quint32 kMaxMessageBytes = 1u << 20;
constexpr char kAck = 1;

} // namespace

QString qzHandleSuspendAndCloseQApplication::RuntimeFolder() {
  // Qt makes the fallback folder itself with mode 0700 and refuses one that
  // another user owns.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!folder.isEmpty()) return folder;
  // Not the shared temporary folder itself: another user could hold the
  // lock there, or listen on the socket and be handed our arguments.
  const QByteArray own =
      QFile::encodeName(QDir::tempPath()) + "/qzapp-" + QByteArray::number(static_cast<qulonglong>(::geteuid()));
  // An existing folder is accepted here because an earlier start may have made it; the checks
  // below decide whether it can be used.
  if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) return QString();
  struct stat info {};
  // lstat does not follow a symbolic link, so a link in this place fails the directory test. The
  // mode must give group and others nothing: 0700 passes, while 0750 leaves 050 under the mask and
  // is refused.
  if (::lstat(own.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0)
    return QString();
  return QFile::decodeName(own);
}

struct qzHandleSuspendAndCloseQApplication::Private {
  QString id;
  QString lockPath;
  QString socketPath;
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QLocalServer> server;
  QPointer<QWidget> activationWindow;
  bool activateOnMessage = false;
  bool owner = false;
  std::unique_ptr<qzPreventSuspendThread> keepAwake;
  // Held while the suspend signal is enabled, so that logind waits for its
  // receivers before the machine sleeps.
  impl::qzLogindInhibitor sleepDelay;
  bool watchingSleep = false;
};

namespace {

// Only processes of this user may hand us a message, whatever the socket's
// mode and folder say.
bool isSameUserPeer(QLocalSocket* socket) {
  // The kernel supplies the peer's user id, so it does not depend on anything the peer sends. A
  // failed query counts as a different user.
  struct ucred peer {};
  socklen_t size = sizeof peer;
  return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

} // namespace

qzHandleSuspendAndCloseQApplication::qzHandleSuspendAndCloseQApplication(int& argc, char** argv, bool gui)
    : QApplication(argc, argv, gui), mPrivate(std::make_unique<Private>()) {
  mPrivate->keepAwake = std::make_unique<qzPreventSuspendThread>(false);
  mPrivate->keepAwake->startThread();
  // The line break keeps path and user id apart: without it "/opt/app1" with id 0 and "/opt/app"
  // with id 10 would hash the same text.
  const QByteArray source = applicationFilePath().toUtf8() + '\n' + QByteArray::number(::geteuid());
  mPrivate->id = QStringLiteral("qzapp-") +
                 QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex().left(24));
  const QString folder = RuntimeFolder();
  // Both paths stay empty then, which isRunning takes as the sign to run alone.
  if (folder.isEmpty()) return;
  mPrivate->lockPath = folder + QLatin1Char('/') + mPrivate->id + QStringLiteral(".lock");
  mPrivate->socketPath = folder + QLatin1Char('/') + mPrivate->id + QStringLiteral(".sock");
}

qzHandleSuspendAndCloseQApplication::~qzHandleSuspendAndCloseQApplication() {
  // The stop request has to come first, since destroying the thread object joins the thread and
  // would otherwise wait on a loop that was never told to end.
  mPrivate->keepAwake->requestStop();
  mPrivate->keepAwake.reset();
  // The socket closes while the lock is still held. In the other order a new start could take the
  // lock and create its socket, and closing this server could then remove that file.
  mPrivate->server.reset();
  mPrivate->lock.reset();
}

const QString& qzHandleSuspendAndCloseQApplication::id() const { return mPrivate->id; }

bool qzHandleSuspendAndCloseQApplication::isRunning() {
  // The owner must not try the lock again: a second QLockFile on the same path would fail and
  // report this very process as another one.
  if (mPrivate->owner) return false;
  if (mPrivate->lockPath.isEmpty()) {
    // No private folder for the lock: this process runs alone.
    mPrivate->owner = true;
    return false;
  }
  // Kept local until it is locked, so a failed try leaves no state behind and a later call can
  // still take over once the holder has gone.
  auto lock = std::make_unique<QLockFile>(mPrivate->lockPath);
  // A lock left by a process that died is taken over at once.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return true;
  mPrivate->lock = std::move(lock);
  mPrivate->owner = true;
  // A socket file left by a dead process would make listen fail. Removing it is right only here,
  // after the lock shows that no live owner is using it.
  QLocalServer::removeServer(mPrivate->socketPath);
  mPrivate->server = std::make_unique<QLocalServer>();
  mPrivate->server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(mPrivate->server.get(), &QLocalServer::newConnection, this,
          &qzHandleSuspendAndCloseQApplication::onNewConnection);
  mPrivate->server->listen(mPrivate->socketPath);
  return false;
}

bool qzHandleSuspendAndCloseQApplication::sendMessage(const QString& message, int timeoutMs) {
  // This call has a side effect: when nobody holds the identifier, this process becomes the owner
  // and starts listening.
  if (!isRunning()) return false;
  QElapsedTimer clock;
  clock.start();
  // One deadline covers connecting, writing and waiting for the answer. With 5000 ms, 1200 spent
  // leaves 3800; once overspent the result stays at 0, because Qt's wait calls read -1 as no time
  // limit.
  const auto left = [&] { return std::max(0, timeoutMs - static_cast<int>(clock.elapsed())); };
  QLocalSocket socket;
  socket.connectToServer(mPrivate->socketPath);
  if (!socket.waitForConnected(left())) return false;
  const QByteArray bytes = message.toUtf8();
  char size[4];
  qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), size);
  socket.write(size, 4);
  socket.write(bytes);
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(left())) return false;
  }
  // The answer comes only after the other side's receivers have run, so their running time counts
  // against the timeout too.
  while (socket.bytesAvailable() < 1) {
    if (left() == 0 || !socket.waitForReadyRead(left())) return false;
  }
  char ack = 0;
  return socket.read(&ack, 1) == 1 && ack == kAck;
}

void qzHandleSuspendAndCloseQApplication::onNewConnection() {
  // One signal may stand for several waiting connections, so the queue is emptied each time.
  while (QLocalSocket* socket = mPrivate->server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!isSameUserPeer(socket)) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->bytesAvailable() < 4) return;
      char size[4];
      // The count is only peeked at until the whole message is there, so each later readyRead can
      // start over from the same bytes. For "hello" the count is 5, and nothing is consumed before
      // 9 bytes have arrived.
      socket->peek(size, 4);
      const quint32 length = qFromBigEndian<quint32>(size);
      // Checked before waiting for the body, so an announced size above 1 MiB is never buffered up
      // to its end.
      if (length > kMaxMessageBytes) {
        socket->abort();
        return;
      }
      if (socket->bytesAvailable() < 4 + static_cast<qint64>(length)) return;
      socket->read(size, 4);
      const QString message = QString::fromUtf8(socket->read(length));
      Q_EMIT messageReceived(message);
      if (mPrivate->activateOnMessage) activateWindow();
      socket->write(&kAck, 1);
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

void qzHandleSuspendAndCloseQApplication::setActivationWindow(QWidget* widget, bool activateOnMessage) {
  mPrivate->activationWindow = widget;
  mPrivate->activateOnMessage = activateOnMessage;
}

QWidget* qzHandleSuspendAndCloseQApplication::activationWindow() const { return mPrivate->activationWindow; }

void qzHandleSuspendAndCloseQApplication::activateWindow() {
  // The QPointer turns null when the widget is destroyed, so a message arriving later finds no
  // window and does nothing.
  QWidget* window = mPrivate->activationWindow;
  if (!window) return;
  // Clears just the minimized bit, so a maximized window comes back maximized.
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->raise();
  window->activateWindow();
}

void qzHandleSuspendAndCloseQApplication::watchSystemSleep() {
  if (mPrivate->watchingSleep) return;
  // Set before the bus is tried, so a failed attempt is not repeated on later switches; it also
  // prevents a second connection, which would deliver every announcement twice.
  mPrivate->watchingSleep = true;
  if (!impl::qzLogindInhibitor::SystemBusMayExist()) return;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
              SLOT(onPrepareForSleep(bool)));
}

void qzHandleSuspendAndCloseQApplication::setPreventSuspend(bool enabled) {
  // Switching off does not unsubscribe: suspend and resume are still tracked in mSuspended.
  if (enabled) watchSystemSleep();
  mPrivate->keepAwake->setKeepAwake(enabled);
}

bool qzHandleSuspendAndCloseQApplication::isSuspendPrevented() const { return mPrivate->keepAwake->getKeepAwake(); }

void qzHandleSuspendAndCloseQApplication::setNotifySuspend(bool enabled) {
  if (enabled) watchSystemSleep();
  mNotifySuspend = enabled;
  if (enabled)
    mPrivate->sleepDelay.take("sleep", "Stopping the local servers before the suspend", "delay");
  else
    mPrivate->sleepDelay.release();
}

void qzHandleSuspendAndCloseQApplication::onPrepareForSleep(bool start) {
  if (start) {
    mSuspended = true;
    if (mNotifySuspend) Q_EMIT computerSuspend();
    // The receivers ran (their connection is direct): the suspend may go on.
    mPrivate->sleepDelay.release();
    return;
  }
  // The inhibitor was given up for the suspend, so a new one is taken at resume; without it the
  // next sleep would not wait for the receivers.
  if (mNotifySuspend) mPrivate->sleepDelay.take("sleep", "Stopping the local servers before the suspend", "delay");
  if (!mSuspended) return;
  mSuspended = false;
  Q_EMIT computerResumedFromSleep();
}

namespace {
// Carries the arguments and the result through the guard's single void pointer, as the callback
// captures nothing.
struct Dispatch {
  qzHandleSuspendAndCloseQApplication* application;
  QObject* receiver;
  QEvent* event;
  bool result;
};
} // namespace

bool qzHandleSuspendAndCloseQApplication::notify(QObject* receiver, QEvent* event) {
  Dispatch dispatch{this, receiver, event, false};
  qz::exception::impl::ExecGuardedCode(
      [](void* data) {
        auto* d = static_cast<Dispatch*>(data);
        // The qualified call runs QApplication's own version; an unqualified one would come back
        // to this override and recurse without end.
        d->result = d->application->QApplication::notify(d->receiver, d->event);
      },
      &dispatch);
  return dispatch.result;
}

} // namespace qz
