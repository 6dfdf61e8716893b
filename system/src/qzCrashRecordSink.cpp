/*
 * Remembers where the logger's lines go and, from a signal handler, writes a crash record to those
 * places and to the system log. Publish fills one of two static slots on an ordinary thread and
 * then switches an atomic index to it; WriteCritical loads that index once and works from the
 * slot, with static buffers in place of heap memory. The local-time offset takes the same route:
 * RefreshTimeZone stores it ahead of time, and the time stamp is computed from it by plain
 * arithmetic.
 */
#include "qzCrashRecordSink.h"

#include "qzFdIo.h"
#include "qzSignalSafeSleep.h"
#include "qzSignalSafeText.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace qz::impl {
namespace {

struct Outputs {
  bool hasLogger = false;
  bool echo = false;
  bool criticalEnabled = true;
  char filePath[4096] = {};
  char lockFilePath[4096] = {};
};

// Two slots so that a publication never rewrites the one a handler may be
// reading; `sCurrent` tells which is valid (-1: no logger).
Outputs sSlots[2];
std::atomic<int> sCurrent{-1};
std::atomic<long> sUtcOffsetSeconds{0};
// Far enough in the past that the first RefreshTimeZone passes its 60-second check.
std::atomic<long long> sOffsetTakenAt{-1000000};

// A path of 4095 bytes or more becomes empty instead of being cut, since a cut path would name
// another file. An empty filePath skips the file, an empty lockFilePath skips the lock.
void copyPath(char* target, const std::string& path) {
  const std::size_t length = path.size() < 4095 ? path.size() : 0;
  std::memcpy(target, path.data(), length);
  target[length] = '\0';
}

// "%a %b %d %H:%M:%S %Y" of the local time, without the C library (not
// async-signal-safe): the civil date from the day count by the usual
// era-of-400-years decomposition of the proleptic Gregorian calendar.
void appendLocalTime(qzTextSink& out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long local = static_cast<long long>(now.tv_sec) + sUtcOffsetSeconds.load();
  long long days = local / 86400;
  long long seconds = local % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: local = -1 gives day 0,
  // second -1, corrected to day -1, second 86399.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int weekday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday

  // Years counted from March have the leap day at their end. For 1970-01-01, shifted is 719468,
  // era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and monthFromMarch 10: January 1 of 369 +
  // 1600 + 1 = 1970.
  const long long shifted = days + 719468; // days since 0000-03-01
  const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const long long dayOfEra = shifted - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters on the last day of an
  // era only: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

  const auto twoDigits = [&out](long long value) {
    const char text[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    out.append(text, 2);
  };
  out.append(kDays[weekday]);
  out.append(" ");
  out.append(kMonths[month - 1]);
  out.append(" ");
  twoDigits(day);
  out.append(" ");
  twoDigits(seconds / 3600);
  out.append(":");
  twoDigits(seconds / 60 % 60);
  out.append(":");
  twoDigits(seconds % 60);
  out.append(" ");
  out.appendDecimal(static_cast<std::uint64_t>(year));
}

void appendToFile(const Outputs& outputs, const qzSignalSafeText& prefix, const char* message,
                  std::size_t length) {
  const int fd = open(outputs.filePath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // The lock may be held by another process, another thread of this one, or
  // the crashed thread itself: wait a bounded time, then write regardless.
  int lockFd = -1;
  if (outputs.lockFilePath[0] != '\0') {
    // Opened without O_CREAT: when the lock file does not exist, the record is written without a
    // lock.
    lockFd = open(outputs.lockFilePath, O_RDWR | O_CLOEXEC);
    for (int attempt = 0; lockFd >= 0 && attempt < 100; ++attempt) {
      if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) break;
      SignalSafeSleepMs(10);
    }
  }
  // The size is read after the wait for the lock, so that lines added by the previous holder
  // count. If fstat fails, -1 means unknown: no byte order mark is written and WriteAllV is used.
  struct stat status {};
  if (fstat(fd, &status) != 0) status.st_size = -1;
  const bool empty = status.st_size == 0;
  static char bom[] = "\xEF\xBB\xBF";
  static char lineEnd[] = "\r\n";
  iovec parts[] = {{bom, empty ? 3u : 0u},
                   {const_cast<char*>(prefix.data()), prefix.size()},
                   {const_cast<char*>(message), length},
                   {lineEnd, 2}};
  if (status.st_size >= 0) AppendWholeV(fd, parts, 4, status.st_size);
  else WriteAllV(fd, parts, 4);
  close(fd);
  // Closing the descriptor also releases the flock.
  if (lockFd >= 0) close(lockFd);
}

void sendToSystemLog(const char* message, std::size_t length) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, "/dev/log", sizeof "/dev/log");
  static char header[64];
  qzSignalSafeText text(header, sizeof header);
  text.append("<11>qzSystem["); // user facility, error
  text.appendDecimal(static_cast<std::uint64_t>(getpid()));
  text.append("]: ");
  // The system log gets at most 16384 bytes of the message, to bound the datagram; the file and
  // the console are given the full length.
  iovec parts[] = {{header, text.size()},
                   {const_cast<char*>(message), length > 16384 ? 16384 : length}};
  msghdr datagram{};
  datagram.msg_name = &address;
  datagram.msg_namelen = sizeof address;
  datagram.msg_iov = parts;
  datagram.msg_iovlen = 2;
  sendmsg(fd, &datagram, MSG_NOSIGNAL);
  close(fd);
}

} // namespace

void qzCrashRecordSink::Publish(const std::string& filePath, const std::string& lockFilePath,
                                bool echo, bool criticalEnabled) {
  const int next = sCurrent.load() == 0 ? 1 : 0;
  Outputs& slot = sSlots[next];
  slot.hasLogger = true;
  slot.echo = echo;
  slot.criticalEnabled = criticalEnabled;
  copyPath(slot.filePath, filePath);
  copyPath(slot.lockFilePath, lockFilePath);
  // Stored last, so that a handler loading the new index finds the slot complete. Calls must not
  // overlap, as both would fill the same slot.
  sCurrent.store(next);
  RefreshTimeZone();
}

void qzCrashRecordSink::Withdraw() { sCurrent.store(-1); }

void qzCrashRecordSink::RefreshTimeZone() {
  const time_t now = time(nullptr);
  // localtime_r is not async-signal-safe, so the offset is taken here and at most once a minute:
  // taken at 1000, it is kept at 1059 and renewed at 1060.
  if (now - sOffsetTakenAt.load(std::memory_order_relaxed) < 60) return;
  tm local{};
  if (localtime_r(&now, &local)) sUtcOffsetSeconds.store(local.tm_gmtoff);
  sOffsetTakenAt.store(now, std::memory_order_relaxed);
}

void qzCrashRecordSink::WriteCritical(const char* message, std::size_t length) {
  const int current = sCurrent.load();
  const Outputs* outputs = current >= 0 ? &sSlots[current] : nullptr;
  // With CRITICAL disabled nothing is written, not even to the system log; without a logger the
  // system log is the one output left.
  if (outputs && !outputs->criticalEnabled) return;
  if (outputs) {
    // The static buffers serve one call at a time; the crash handler ensures this by letting a
    // single thread take the record.
    static char prefixBuffer[64];
    qzSignalSafeText prefix(prefixBuffer, sizeof prefixBuffer);
    prefix.append("CRITICAL : ");
    appendLocalTime(prefix);
    prefix.append(" ");
    if (outputs->filePath[0] != '\0') appendToFile(*outputs, prefix, message, length);
    if (outputs->echo) {
      static char lineEnd[] = "\n";
      iovec parts[] = {{const_cast<char*>(prefix.data()), prefix.size()},
                       {const_cast<char*>(message), length},
                       {lineEnd, 1}};
      WriteAllV(STDOUT_FILENO, parts, 3);
    }
  }
  sendToSystemLog(message, length);
}

} // namespace qz::impl
