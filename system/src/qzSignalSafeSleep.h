#pragma once

#include <cerrno>
#include <ctime>

namespace qz::impl {

// A pause that is safe in a signal handler.
inline void SignalSafeSleepMs(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

} // namespace qz::impl
