#include <qzSystem/SystemError.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include "qzCLocale.h"
#include "qzSystemCritical.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include <locale.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace qz {

namespace {

// Draws from the kernel's secure source. getrandom may return fewer bytes
// than asked for large requests or when a signal arrives, so it loops.
bool readSystemRandom(unsigned char* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::getrandom(data + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Random bytes become identifiers, keys and nonces: bytes left as they were
// would repeat from run to run, and nobody would notice. The process ends
// instead, after saying why.
[[noreturn]] void randomSourceFailed(const std::string& why) {
  impl::LogSystemCritical("Fail to get random bytes: " + why + "; the process stops");
  std::abort();
}

int systemRandomBytes(unsigned char* data, int count) {
  if (count > 0 && !readSystemRandom(data, static_cast<std::size_t>(count)))
    randomSourceFailed(SystemError(errno).toString());
  return 1;
}

std::int64_t clockMs(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Day and month names must not follow the process locale, which Qt sets from
// the user's environment. localtime_r need not read the time zone itself.
locale_t timeFormatLocale() {
  static const locale_t cLocale = [] {
    ::tzset();
    return impl::CLocale();
  }();
  return cLocale;
}

} // namespace

qzSystemUtils::tRandGenerator qzSystemUtils::sRandGenerator = &systemRandomBytes;

std::uint64_t qzSystemUtils::GetCurrentProcessID() {
  return static_cast<std::uint64_t>(::getpid());
}

std::int64_t qzSystemUtils::GetTimeBaseMs() { return clockMs(CLOCK_MONOTONIC); }

std::int64_t qzSystemUtils::GetTimeBaseSec() { return GetTimeBaseMs() / 1000; }

std::int64_t qzSystemUtils::GetMSecElapsedSinceEpoch() { return clockMs(CLOCK_REALTIME); }

std::int64_t qzSystemUtils::GetSecElapsedSinceEpoch() { return GetMSecElapsedSinceEpoch() / 1000; }

std::string qzSystemUtils::GetCurrentTimeAsString(const char* format, bool local) {
  if (!format) return std::string();
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (!(local ? ::localtime_r(&now, &parts) : ::gmtime_r(&now, &parts))) return std::string();
  char text[80];
  const locale_t cLocale = timeFormatLocale();
  const std::size_t length = cLocale ? ::strftime_l(text, sizeof text, format, &parts, cLocale)
                                     : std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

std::string qzSystemUtils::CreateUuid(bool braces) {
  unsigned char bytes[16];
  if (!readSystemRandom(bytes, sizeof bytes)) return std::string();
  // Version 4 (random) in the high nibble of byte 6, RFC 4122 variant in the
  // two high bits of byte 8.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  if (!qzStringUtils::UUIDToHex(bytes, text, braces)) return std::string();
  qzStringUtils::toLower(text);
  return text;
}

void qzSystemUtils::Rand(unsigned char* data, std::uint64_t count) {
  // The generator takes a signed 32-bit count: larger requests go in pieces
  // so that no byte is left unfilled.
  const tRandGenerator generator = sRandGenerator;
  while (count > 0) {
    const std::uint64_t piece = count > INT_MAX ? INT_MAX : count;
    // Any result but a failure (0 or less) means the bytes were filled.
    if (generator(data, static_cast<int>(piece)) <= 0)
      randomSourceFailed("the installed generator failed");
    data += piece;
    count -= piece;
  }
}

void qzSystemUtils::SetRandGenerator(tRandGenerator generator) {
  sRandGenerator = generator ? generator : &systemRandomBytes;
}

} // namespace qz
