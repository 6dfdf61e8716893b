/*
 * Asks logind for an inhibitor lock over the system bus and keeps it as a duplicated descriptor
 * until release. A missing bus, a failed connection or an error reply makes take return false, and
 * all three share one log line per process.
 */
#include "qzLogindInhibitor.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <atomic>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz::impl {

namespace {

void reportNoLogind(const QString& why) {
  static std::atomic<bool> reported{false};
  // exchange returns the old value, so even with several threads one caller logs; later reasons
  // are dropped.
  if (reported.exchange(true)) return;
  qzLogObject(INFO, "Power", qzLog::editPtr())
      << "No logind on the system bus (" << why.toStdString()
      << "): suspend announcements and keep-awake requests have no effect";
}

} // namespace

bool qzLogindInhibitor::SystemBusMayExist() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  struct stat info {};
  // An empty address counts as unset. True promises no working bus, so take still checks the
  // connection.
  if ((address && *address) || ::stat("/var/run/dbus/system_bus_socket", &info) == 0) return true;
  reportNoLogind(QStringLiteral("no system bus socket"));
  return false;
}

bool qzLogindInhibitor::take(const char* what, const char* why, const char* mode) {
  // A held lock keeps its first what and mode; changing them needs release() first.
  if (mFd >= 0) return true;
  if (!SystemBusMayExist()) return false;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    reportNoLogind(bus.lastError().message());
    return false;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QString::fromUtf8(what) << QStringLiteral("3dAvavi Lumeris") << QString::fromUtf8(why)
       << QString::fromUtf8(mode);
  const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 5000);
  if (!reply.isValid()) {
    reportNoLogind(reply.error().message());
    return false;
  }
  // The reply's descriptor closes with the reply; ours keeps the lock.
  mFd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
  // A failed duplication leaves -1, which reads as not held, so the next take asks again.
  return mFd >= 0;
}

void qzLogindInhibitor::release() {
  if (mFd < 0) return;
  ::close(mFd);
  // Without this reset a second release, or the destructor, could close an unrelated descriptor
  // that reused the number.
  mFd = -1;
}

} // namespace qz::impl
