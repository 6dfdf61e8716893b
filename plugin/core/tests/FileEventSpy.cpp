/*
 * Replaces fsync and rename for the whole process, records each call while a FileEventSpy is
 * alive, and passes it on to the next definition the dynamic linker finds. Flag and list are
 * globals behind one mutex, since calls may come from several threads.
 */
#include "FileEventSpy.h"
#include "SaveHold.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

namespace {

std::mutex gMutex;
bool gListening = false;
std::vector<lumerisplugintest::FileEvent> gEvents;

void record(const lumerisplugintest::FileEvent& event) {
  const std::lock_guard<std::mutex> lock(gMutex);
  if (gListening) gEvents.push_back(event);
}

std::string pathOf(int fd) {
  // readlink() writes no terminating zero, so the string is built from the returned size; a
  // failure gives an empty path.
  char path[4096];
  const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  return size > 0 ? std::string(path, std::size_t(size)) : std::string();
}

} // namespace

// Seen by the libraries: the program is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using tFsync = int (*)(int);
  // RTLD_NEXT skips this definition; calling fsync by name here would recurse without end.
  static const auto next = reinterpret_cast<tFsync>(::dlsym(RTLD_NEXT, "fsync"));
  // Waits before recording, so a held fsync is not yet among the events.
  lumerisplugintest::SaveHold::WaitWhileHeld();
  record({"fsync", pathOf(fd), {}});
  return next ? next(fd) : -1;
}

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  using tRename = int (*)(const char*, const char*);
  static const auto next = reinterpret_cast<tRename>(::dlsym(RTLD_NEXT, "rename"));
  // Recorded before the call, so a rename that fails is listed too.
  record({"rename", from ? from : "", to ? to : ""});
  return next ? next(from, to) : -1;
}

namespace lumerisplugintest {

FileEventSpy::FileEventSpy() {
  const std::lock_guard<std::mutex> lock(gMutex);
  gEvents.clear();
  gListening = true;
}

FileEventSpy::~FileEventSpy() {
  const std::lock_guard<std::mutex> lock(gMutex);
  gListening = false;
  gEvents.clear();
}

std::vector<FileEvent> FileEventSpy::events() const {
  const std::lock_guard<std::mutex> lock(gMutex);
  return gEvents;
}

int FileEventSpy::indexOf(const std::string& call, const std::string& path) const {
  // Searches a copy, so the mutex is not held during the loop.
  const std::vector<FileEvent> seen = events();
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (seen[i].call == call && (call == "rename" ? seen[i].target : seen[i].path) == path) return int(i);
  return -1;
}

} // namespace lumerisplugintest
