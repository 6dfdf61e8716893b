#include "ServiceChannel.h"

#include <qzIsolatedRead/ChildReply.h>
#include <qzIsolatedRead/IsolatedRead.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

extern char** environ;

namespace qz::isolated {

namespace {

// How often a running read is looked at for its end and its progress.
constexpr int kPollMs = 4;
// Polls between two calls of the progress when it does not move: 100 ms.
constexpr unsigned kQuietPolls = 25;
// How long after the time limit a service that has not answered is given up.
constexpr std::chrono::seconds kServiceGrace(10);

std::uint64_t defaultMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::uint64_t(8) << 30;
  return std::uint64_t(pages) * std::uint64_t(pageSize) / 4 * 3;
}

std::mutex sLimitsMutex;
Limits sLimits;

// The private reply file of one read: an in-memory file, with no name
// to guess or to leave behind, handed to the worker with the request.
class ReplyFile {
public:
  ReplyFile() : mFile(::memfd_create("qzIsolatedRead reply", MFD_CLOEXEC | MFD_ALLOW_SEALING)) {}
  ~ReplyFile() {
    if (mFile >= 0) ::close(mFile);
  }
  ReplyFile(const ReplyFile&) = delete;
  ReplyFile& operator=(const ReplyFile&) = delete;

  bool isOpen() const { return mFile >= 0; }
  int descriptor() const { return mFile; }

  /// The worker's last fraction, 0 to 1 whatever the file holds.
  float progress() const {
    float fraction = 0.0f;
    if (::pread(mFile, &fraction, sizeof fraction, 0) != ssize_t(sizeof fraction) || !(fraction >= 0.0f)) return 0.0f;
    return fraction > 1.0f ? 1.0f : fraction;
  }

  /// The answer, when the file holds a whole one: the file mapped
  /// read-only, its pages already there (the worker wrote them), so the
  /// answer is read in place rather than copied out; a small answer is
  /// copied, which costs less than making and removing a mapping. The file
  /// is sealed
  /// first: nothing that may still hold it (a process the worker left
  /// behind) can change or shorten it under the mapping. False with why
  /// (empty when the file holds no whole answer) otherwise.
  bool answer(std::string_view& bytes, std::shared_ptr<const void>& mapping, std::string& why) const {
    // Refused while anything maps the file writable (EBUSY): the answer
    // could still change, so it is not taken.
    if (::fcntl(mFile, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) {
      why = std::string("its answer could not be sealed: ") + std::strerror(errno);
      return false;
    }
    struct stat status {};
    std::uint64_t marked = 0;
    if (::fstat(mFile, &status) != 0 || ::pread(mFile, &marked, sizeof marked, 4) != ssize_t(sizeof marked) ||
        marked == 0 || std::uint64_t(status.st_size) != ChildReply::kHeaderBytes + marked - 1)
      return false;
    const std::size_t size = std::size_t(status.st_size);
    const std::size_t length = size - ChildReply::kHeaderBytes;
    if (length <= kCopiedAnswerBytes) {
      std::shared_ptr<char[]> copy(new char[length == 0 ? 1 : length]);
      if (!readAt(copy.get(), length, ChildReply::kHeaderBytes)) {
        why = std::string("its answer could not be read: ") + std::strerror(errno);
        return false;
      }
      bytes = std::string_view(copy.get(), length);
      mapping = std::shared_ptr<const void>(std::move(copy), bytes.data());
      return true;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, mFile, 0);
    if (mapped == MAP_FAILED) {
      why = std::string("its answer could not be mapped: ") + std::strerror(errno);
      return false;
    }
    mapping = std::shared_ptr<const void>(mapped, [size](const void* at) { ::munmap(const_cast<void*>(at), size); });
    bytes = std::string_view(static_cast<const char*>(mapped) + ChildReply::kHeaderBytes, size - ChildReply::kHeaderBytes);
    return true;
  }

private:
  // Answers up to this size are copied out rather than mapped.
  static constexpr std::size_t kCopiedAnswerBytes = std::size_t(256) << 10;

  bool readAt(char* to, std::size_t count, std::uint64_t offset) const {
    while (count > 0) {
      const ssize_t got = ::pread(mFile, to, count, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got == 0) errno = EIO;
      if (got <= 0) return false;
      to += got;
      count -= std::size_t(got);
      offset += std::uint64_t(got);
    }
    return true;
  }

  int mFile = -1;
};

// The caller's environment, with malloc set for the workers: each starts
// from a fresh heap, which it grows as the read goes. One arena (the
// worker reads on one thread at a time) grown in large steps, on huge
// pages where the system gives them, saves most of the growing: measured
// 2.1 s against 3.3 s for a million-triangle FBX read on a loaded machine.
// The heap is never trimmed during reads, and blocks up to 32 MB come from
// it, so that the next read in the worker reuses its pages; the worker
// gives them back when it has waited a while (ReaderService).
std::vector<std::string> serviceEnvironment() {
  constexpr char kName[] = "GLIBC_TUNABLES=";
  constexpr char kTunables[] = "glibc.malloc.arena_max=1:glibc.malloc.hugetlb=1:"
                               "glibc.malloc.trim_threshold=18446744073709551615:glibc.malloc.mmap_threshold=33554432";
  std::vector<std::string> environment;
  bool merged = false;
  for (char** entry = environ; entry && *entry; ++entry) {
    environment.emplace_back(*entry);
    if (environment.back().rfind(kName, 0) == 0) {
      environment.back() += std::string(":") + kTunables;
      merged = true;
    }
  }
  if (!merged) environment.push_back(std::string(kName) + kTunables);
  return environment;
}

// One reader program serving reads, over its end of a socket pair.
class Service {
public:
  /// Started with the channel on its descriptor 3, its standard input and
  /// output on /dev/null, its standard error shared (a sanitizer's report
  /// of a crash lands there), default signal handling and nothing else
  /// inherited. Null, with error, when it cannot start.
  static std::unique_ptr<Service> start(const std::string& path, std::string& error) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, ends[1], impl::kChannelDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, impl::kChannelDescriptor + 1);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = path, serve = impl::kServeArgument;
    char* argv[] = {program.data(), serve.data(), nullptr};
    std::vector<std::string> environment = serviceEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failed != 0) {
      ::close(ends[0]);
      error = std::strerror(failed);
      return nullptr;
    }
    return std::unique_ptr<Service>(new Service(ends[0], pid));
  }

  /// The service ends once its channel closes; it is reaped here.
  ~Service() {
    if (mPid < 0) return;
    ::close(mChannel);
    while (::waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  /// Stops a service that no longer answers.
  void kill() const { ::kill(mPid, SIGKILL); }
  /// In a process forked from the one that started it: lets go of the
  /// channel, which the forking process keeps using.
  void forget() {
    ::close(mChannel);
    mPid = -1;
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int channel() const { return mChannel; }

private:
  Service(int channel, pid_t pid) : mChannel(channel), mPid(pid) {}

  int mChannel;
  pid_t mPid;
};

// The services waiting for a read, per program. A read takes one (or
// starts one) and gives it back once it answered, so reads in several
// threads each have their own.
class ServicePool {
public:
  ServicePool() { ::pthread_atfork(&ServicePool::beforeFork, &ServicePool::afterForkInParent, &ServicePool::afterForkInChild); }

  std::unique_ptr<Service> take(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::unique_ptr<Service>>& idle = mIdle[path];
    if (idle.empty()) return nullptr;
    std::unique_ptr<Service> service = std::move(idle.back());
    idle.pop_back();
    return service;
  }
  void giveBack(const std::string& path, std::unique_ptr<Service> service) {
    const std::lock_guard<std::mutex> lock(mMutex);
    mIdle[path].push_back(std::move(service));
  }

private:
  // A fork happens with the lock held, so that the forked process finds the
  // idle services whole; there, the services are the forking process's to
  // use, and the forked one lets go of them.
  static void beforeFork();
  static void afterForkInParent();
  static void afterForkInChild();

  std::mutex mMutex;
  std::map<std::string, std::vector<std::unique_ptr<Service>>> mIdle;
};

ServicePool& pool() {
  static ServicePool sPool;
  return sPool;
}

void ServicePool::beforeFork() { pool().mMutex.lock(); }

void ServicePool::afterForkInParent() { pool().mMutex.unlock(); }

void ServicePool::afterForkInChild() {
  ServicePool& self = pool();
  self.mMutex.unlock();
  for (auto& [path, idle] : self.mIdle)
    for (std::unique_ptr<Service>& service : idle) service->forget();
  self.mIdle.clear();
}

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

std::string duration(std::chrono::milliseconds time) {
  const long long ms = time.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

} // namespace

Limits currentLimits() {
  const std::lock_guard<std::mutex> lock(sLimitsMutex);
  Limits limits = sLimits;
  if (limits.memoryBytes == 0) limits.memoryBytes = defaultMemoryBytes();
  return limits;
}

void setCurrentLimits(const Limits& limits) {
  const std::lock_guard<std::mutex> lock(sLimitsMutex);
  sLimits = limits;
}

std::string IsolatedRead::programFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&IsolatedRead::programFolder), &info) == 0 || !info.dli_fname)
    return std::string();
  std::string path = info.dli_fname;
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

IsolatedRead::Result IsolatedRead::run(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& what, const Progress& progress) {
  Result result;
  const Limits limits = currentLimits();
  const std::string reader = "the reader of " + what;
  ReplyFile reply;
  if (!reply.isOpen()) {
    result.error = "no private file for the answer of " + reader + ": " + std::strerror(errno);
    return result;
  }
  const std::string path = programFolder() + program;
  // A waiting service may have ended meanwhile: then a new one.
  std::unique_ptr<Service> service = pool().take(path);
  if (!service || !impl::sendRequest(service->channel(), limits, arguments, reply.descriptor())) {
    std::string why;
    service = Service::start(path, why);
    if (!service || !impl::sendRequest(service->channel(), limits, arguments, reply.descriptor())) {
      result.error = reader + " (" + path + ") could not be started" + (why.empty() ? "" : ": " + why);
      return result;
    }
  }
  impl::Status status;
  float reported = -1.0f;
  bool cancelling = false;
  // The service stops the worker at its time limit; a service that says
  // nothing well after it is stuck (a worker that cannot be killed).
  const auto abandon = std::chrono::steady_clock::now() + limits.time + kServiceGrace;
  for (unsigned poll = 0;; ++poll) {
    pollfd answer{service->channel(), POLLIN, 0};
    if (::poll(&answer, 1, kPollMs) > 0) {
      if (!impl::receiveStatus(service->channel(), status)) {
        result.error = reader + " stopped: its service ended";
        return result;
      }
      break;
    }
    if (std::chrono::steady_clock::now() > abandon) {
      service->kill();
      result.error = reader + " stopped answering after its time limit of " + duration(limits.time);
      return result;
    }
    // The progress is handed on when it moved, and now and then all the
    // same, so that a cancellation is seen during a long silent step.
    if (!progress || cancelling) continue;
    const float fraction = reply.progress();
    if (fraction == reported && poll % kQuietPolls != 0) continue;
    reported = fraction;
    if (!progress(fraction)) {
      cancelling = true;
      if (!impl::sendAll(service->channel(), &impl::kCancel, 1)) {
        result.error = reader + " stopped: its service ended";
        return result;
      }
    }
  }
  // A cancellation the service did not act on (the worker had ended) is
  // still in its channel, where it would spoil the next request: such a
  // service is let go.
  if (!cancelling || status.end == impl::End::Cancelled) pool().giveBack(path, std::move(service));
  switch (status.end) {
  case impl::End::Exited: {
    std::string why;
    if (status.value == 0 && reply.answer(result.reply, result.replyMapping, why)) {
      result.read = true;
      return result;
    }
    result.error = why.empty() ? reader + " ended with exit code " + std::to_string(status.value) + " and no answer"
                               : reader + " answered, but " + why;
    break;
  }
  case impl::End::Signalled: {
    const char* name = ::strsignal(status.value);
    result.error = reader + " crashed (signal " + std::to_string(status.value) + ", " + (name ? name : "unknown") + ")";
    break;
  }
  case impl::End::TimeLimit: result.error = reader + " passed its time limit of " + duration(limits.time); break;
  case impl::End::MemoryLimit:
    result.error = reader + " passed its memory limit of " + megabytes(limits.memoryBytes);
    break;
  case impl::End::Cancelled:
    result.cancelled = true;
    result.error = reader + " was cancelled";
    break;
  case impl::End::NoWorker:
    result.error = reader + " could not start a worker: " + std::strerror(status.value);
    break;
  }
  return result;
}

} // namespace qz::isolated
