#include "StaleElasticKiller.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// A node's command line is a few kilobytes; a longer one is cut here and
// still matched on what was read.
constexpr std::size_t kMaxCmdline = 256 * 1024;

bool readCmdline(int procFd, const char* pid, std::string& cmdline) {
  cmdline.clear();
  const int fd = ::openat(procFd, (std::string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  while (cmdline.size() < kMaxCmdline) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    cmdline.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return !cmdline.empty();
}

} // namespace

bool StaleElasticKiller::HoldsArgument(const std::string& cmdline, const std::string& argument) {
  std::size_t start = 0;
  while (start < cmdline.size()) {
    std::size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    if (cmdline.compare(start, end - start, argument) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::size_t StaleElasticKiller::KillNodesOf(const std::string& configFolderUtf8) {
  const std::string argument = "-Des.path.conf=" + configFolderUtf8;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  const uid_t user = ::geteuid();
  const pid_t self = ::getpid();
  std::size_t killed = 0;
  std::string cmdline;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    struct stat owner {};
    if (::fstatat(::dirfd(proc), entry->d_name, &owner, 0) != 0 || owner.st_uid != user) continue;
    if (!readCmdline(::dirfd(proc), entry->d_name, cmdline) || !HoldsArgument(cmdline, argument))
      continue;
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++killed;
  }
  ::closedir(proc);
  return killed;
}

} // namespace kv
