#include "SaveHold.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace lumerisplugintest {
namespace {

std::mutex gMutex;
std::condition_variable gChanged;
bool gHeld = false;
std::chrono::milliseconds gBound{0};

void setHeld(bool held) {
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    gHeld = held;
  }
  gChanged.notify_all();
}

} // namespace

SaveHold::SaveHold(std::chrono::milliseconds bound) {
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    gBound = bound;
  }
  setHeld(true);
}

SaveHold::~SaveHold() { release(); }

void SaveHold::release() { setHeld(false); }

void SaveHold::WaitWhileHeld() {
  char name[16] = {};
  ::prctl(PR_GET_NAME, name);
  if (std::strcmp(name, "LocalBuildCache") != 0) return;
  // The worker lowers its priority as it hands the model on (to the idle
  // policy, or to the lowest nice value where that is refused).
  if (::sched_getscheduler(0) != SCHED_IDLE && ::getpriority(PRIO_PROCESS, id_t(::gettid())) != 19) return;
  std::unique_lock<std::mutex> lock(gMutex);
  // A wait that reaches the bound ends the hold: the save's next syncs (the
  // folder, its other files) go on at once.
  if (!gChanged.wait_for(lock, gBound, [] { return !gHeld; })) gHeld = false;
}

} // namespace lumerisplugintest
