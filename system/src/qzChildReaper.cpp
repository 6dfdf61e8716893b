#include "qzChildReaper.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace qz::impl {

void qzChildReaper::Adopt(pid_t pid) {
  // One small thread per abandoned child blocks until it ends: few programs
  // are started detached, and a blocked wait costs nothing while they run.
  // Should no thread be had, the child stays a zombie until this process
  // ends, as it would have without the reaper.
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
  }
}

} // namespace qz::impl
