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

#include <algorithm>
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

// A worker's answer as it comes in, bit by bit as the channel has it, so
// that nothing the worker does (or leaves half sent) can keep the caller
// waiting past the read's limits.
class AnswerReceiver {
public:
  enum class State { Partial, Whole, Broken };

  AnswerReceiver() = default;
  ~AnswerReceiver() {
    if (mFile >= 0) ::close(mFile);
  }
  AnswerReceiver(const AnswerReceiver&) = delete;
  AnswerReceiver& operator=(const AnswerReceiver&) = delete;

  /// Takes what the channel holds now, without waiting. Broken when the
  /// channel closed before the answer was whole or the answer is not one
  /// a worker sends (why says which then, empty for the first).
  State take(int channel, std::string& why) {
    for (;;) {
      char* to = mHead + mHeadGot;
      std::size_t count = sizeof mHead - mHeadGot;
      if (count == 0) {
        if (!mBody) {
          const State head = readHead(why);
          if (head != State::Partial) return head;
        }
        to = mBody.get() + mBodyGot;
        count = mLength - mBodyGot;
        if (count == 0) return State::Whole;
      }
      const ssize_t got = impl::receiveWithDescriptors(channel, to, count, MSG_DONTWAIT, mFile);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return State::Partial;
      if (got <= 0) return State::Broken;
      (mHeadGot < sizeof mHead ? mHeadGot : mBodyGot) += std::size_t(got);
    }
  }

  /// The whole answer: false when the reader gave none (`returned` then
  /// says what it returned) or, with why, when a file's answer cannot be
  /// taken.
  bool answer(std::string_view& bytes, std::shared_ptr<const void>& holder, bool& returned, std::string& why) {
    switch (mHead[0]) {
    case impl::kNone: returned = mLength != 0; return false;
    case impl::kInline:
      bytes = std::string_view(mBody.get(), mLength);
      holder = std::shared_ptr<const void>(std::shared_ptr<char[]>(std::move(mBody)), bytes.data());
      return true;
    default: return mapFile(bytes, holder, why);
    }
  }

private:
  State readHead(std::string& why) {
    std::memcpy(&mLength, mHead + 1, sizeof mLength);
    const char kind = mHead[0];
    if (kind == impl::kInline && mLength <= impl::kInlineAnswerBytes) {
      mBody.reset(new char[mLength == 0 ? 1 : mLength]);
      return State::Partial;
    }
    if ((kind == impl::kInFile && mFile >= 0) || (kind == impl::kNone && mLength <= 1)) return State::Whole;
    why = "its answer is damaged";
    return State::Broken;
  }

  // The worker's file of the answer, sealed first: nothing that may still
  // hold the file (the worker, a process it left behind) can change or
  // shorten it once the caller reads it, in place (no copy of a large
  // scene).
  bool mapFile(std::string_view& bytes, std::shared_ptr<const void>& holder, std::string& why) {
    // Refused while anything maps the file writable (EBUSY): the answer
    // could still change, so it is not taken.
    if (::fcntl(mFile, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) {
      why = std::string("its answer could not be sealed: ") + std::strerror(errno);
      return false;
    }
    struct stat status {};
    if (::fstat(mFile, &status) != 0 || !S_ISREG(status.st_mode) || std::uint64_t(status.st_size) != mLength ||
        mLength == 0) {
      why = "its answer is damaged";
      return false;
    }
    const std::size_t size = std::size_t(mLength);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, mFile, 0);
    if (mapped == MAP_FAILED) {
      why = std::string("its answer could not be mapped: ") + std::strerror(errno);
      return false;
    }
    holder = std::shared_ptr<const void>(mapped, [size](const void* at) { ::munmap(const_cast<void*>(at), size); });
    bytes = std::string_view(static_cast<const char*>(mapped), size);
    return true;
  }

  char mHead[impl::kAnswerHeadBytes] = {};
  std::size_t mHeadGot = 0;
  std::uint64_t mLength = 0;
  std::unique_ptr<char[]> mBody;
  std::size_t mBodyGot = 0;
  int mFile = -1;
};

// A page shared with the service and its workers: an in-memory file that
// cannot shrink (a process a worker left behind cannot take the caller's
// mapping away under it), mapped here. Null, with errno, when none.
void* sharedPage(int& file) {
  file = ::memfd_create("qzIsolatedRead page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return nullptr;
  void* page = MAP_FAILED;
  if (::ftruncate(file, off_t(impl::kPageBytes)) == 0 &&
      ::fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
    page = ::mmap(nullptr, impl::kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  if (page != MAP_FAILED) return page;
  const int error = errno;
  ::close(file);
  file = -1;
  errno = error;
  return nullptr;
}

// A descriptor numbered above those a spawned service's are moved to.
int aboveServiceDescriptors(int descriptor) {
  constexpr int kLowest = impl::kProgressDescriptor + 1;
  if (descriptor < 0 || descriptor >= kLowest) return descriptor;
  const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kLowest);
  ::close(descriptor);
  return moved;
}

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

// How one try of a read in a worker ended.
struct Attempt {
  enum class Kind {
    Answered,    // the Result holds the answer
    NoAnswer,    // the worker read and gave none; `returned` says what the reader returned
    Refused,     // the worker answered, but not in a way that can be taken (`why`)
    Ended,       // the worker ended or was stopped (`end`, `value`) without answering
    ServiceGone, // the service ended
    ServiceStuck // the service said nothing well after the time limit
  };
  Kind kind = Kind::ServiceGone;
  impl::End end = impl::End::Exited;
  std::int32_t value = 0;
  bool returned = false;
  // The worker had read before this try.
  bool reused = false;
  std::string why;
};

// One reader program serving reads: its channel, the pages shared with it
// and its workers, and the channel of its current worker.
class Service {
public:
  /// Started with the channel on its descriptor 3, the control and
  /// progress pages on 4 and 5, its standard input and output on /dev/null,
  /// its standard error shared (a sanitizer's report of a crash lands
  /// there), default signal handling and nothing else inherited. Null,
  /// with error, when it cannot start.
  static std::unique_ptr<Service> start(const std::string& path, std::string& error) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    int control = -1, progress = -1;
    void* controlPage = sharedPage(control);
    void* progressPage = controlPage ? sharedPage(progress) : nullptr;
    // Numbered above the service's own, so that none is overwritten by
    // another moving there.
    const int child = aboveServiceDescriptors(ends[1]);
    control = aboveServiceDescriptors(control);
    progress = aboveServiceDescriptors(progress);
    int failed = child < 0 || control < 0 || progress < 0 ? errno : 0;
    pid_t pid = -1;
    if (failed == 0) {
      posix_spawn_file_actions_t actions;
      posix_spawnattr_t attributes;
      posix_spawn_file_actions_init(&actions);
      posix_spawnattr_init(&attributes);
      posix_spawn_file_actions_adddup2(&actions, child, impl::kChannelDescriptor);
      posix_spawn_file_actions_adddup2(&actions, control, impl::kControlDescriptor);
      posix_spawn_file_actions_adddup2(&actions, progress, impl::kProgressDescriptor);
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addclosefrom_np(&actions, impl::kProgressDescriptor + 1);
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
      failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
      posix_spawnattr_destroy(&attributes);
      posix_spawn_file_actions_destroy(&actions);
    }
    for (const int descriptor : {child, control, progress})
      if (descriptor >= 0) ::close(descriptor);
    std::unique_ptr<Service> service(new Service(ends[0], static_cast<impl::ControlPage*>(controlPage),
                                                 static_cast<impl::ProgressPage*>(progressPage)));
    if (failed != 0) {
      error = std::strerror(failed);
      return nullptr;
    }
    service->mPid = pid;
    return service;
  }

  /// The service ends once its channel closes; it is reaped here.
  ~Service() {
    release();
    if (mPid < 0) return;
    while (::waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  /// Stops a service that no longer answers.
  void kill() const { ::kill(mPid, SIGKILL); }
  /// In a process forked from the one that started it: lets go of the
  /// service, which the forking process keeps using.
  void forget() {
    release();
    mPid = -1;
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  /// Takes the messages that came while no read ran: a worker that ended
  /// then is let go. False when the service is gone.
  bool settle() {
    for (;;) {
      pollfd waiting{mChannel, POLLIN, 0};
      if (::poll(&waiting, 1, 0) <= 0) return true;
      impl::ServiceMessage message;
      if (!receive(message)) return false;
      if (message.kind == impl::ServiceMessage::kWorkerEnded && message.worker == mWorker) dropWorker();
    }
  }

  /// The read's limits, for the service to watch; until endRead.
  void beginRead(const Limits& limits) {
    mControl->memoryBytes.store(limits.memoryBytes);
    mControl->deadline.store(impl::monotonicNanoseconds() +
                             std::chrono::duration_cast<std::chrono::nanoseconds>(limits.time).count());
    mControl->reading.store(1);
    // The service looks at the page unless it saw no read for a while.
    if (mControl->watching.load() == 0) impl::sendMessage(mChannel, {impl::ServiceMessage::kWake});
  }
  void endRead() { mControl->reading.store(0); }

  /// One try of the read in the current worker (one started when there is
  /// none): the answer goes in result. The time limit is the service's to
  /// watch; abandon bounds the wait should it not. `cancelling` is set once
  /// progress returned false (a later try is then not made).
  Attempt attempt(const std::vector<std::string>& arguments, std::chrono::steady_clock::time_point abandon,
                  const IsolatedRead::Progress& progress, bool& cancelling, IsolatedRead::Result& result) {
    Attempt outcome;
    if (mWorkerChannel < 0 && !startWorker(abandon, outcome)) return outcome;
    outcome.reused = mReads > 0;
    mProgress->fraction.store(0.0f);
    // A worker gone while it waited is heard of from the service.
    bool open = impl::sendRequest(mWorkerChannel, arguments);
    AnswerReceiver answer;
    float reported = -1.0f;
    for (unsigned poll = 0;; ++poll) {
      pollfd events[2] = {{mChannel, POLLIN, 0}, {open ? mWorkerChannel : -1, POLLIN, 0}};
      // The first wait looks without sleeping for a while: a small read
      // answers within it.
      poll == 0 ? impl::pollSoon(events, 2, kPollMs) : ::poll(events, 2, kPollMs);
      if (events[1].revents != 0) {
        const AnswerReceiver::State state = answer.take(mWorkerChannel, outcome.why);
        if (state == AnswerReceiver::State::Whole) return answered(answer, cancelling, outcome, result);
        if (state == AnswerReceiver::State::Broken) {
          open = false;
          if (!outcome.why.empty()) {
            // Not what a worker of ours sends: it is stopped.
            impl::sendMessage(mChannel, {impl::ServiceMessage::kStop, impl::End::Cancelled, mWorker});
            dropWorker();
            outcome.kind = Attempt::Kind::Refused;
            return outcome;
          }
        }
      }
      if (events[0].revents != 0) {
        impl::ServiceMessage message;
        if (!receive(message)) return outcome;
        if (message.kind == impl::ServiceMessage::kWorkerEnded && message.worker == mWorker) {
          // What the worker sent before it ended is all there.
          if (open && answer.take(mWorkerChannel, outcome.why) == AnswerReceiver::State::Whole) {
            answered(answer, cancelling, outcome, result);
            dropWorker();
            return outcome;
          }
          dropWorker();
          outcome.kind = Attempt::Kind::Ended;
          outcome.end = message.end;
          outcome.value = message.value;
          return outcome;
        }
      }
      if (std::chrono::steady_clock::now() > abandon) {
        outcome.kind = Attempt::Kind::ServiceStuck;
        return outcome;
      }
      // The progress is handed on when it moved, and now and then all the
      // same, so that a cancellation is seen during a long silent step.
      if (!progress || cancelling) continue;
      // Anything may be in the page: NaN, which std::clamp keeps, is 0.
      const float stored = mProgress->fraction.load(std::memory_order_relaxed);
      const float fraction = stored >= 0.0f ? std::min(stored, 1.0f) : 0.0f;
      if (fraction == reported && poll % kQuietPolls != 0) continue;
      reported = fraction;
      if (!progress(fraction)) {
        cancelling = true;
        if (!impl::sendMessage(mChannel, {impl::ServiceMessage::kStop, impl::End::Cancelled, mWorker})) return outcome;
      }
    }
  }

private:
  Service(int channel, impl::ControlPage* control, impl::ProgressPage* progress)
      : mChannel(channel), mControl(control), mProgress(progress) {}

  // A new worker from the service; false with the outcome when none came.
  bool startWorker(std::chrono::steady_clock::time_point abandon, Attempt& outcome) {
    if (!impl::sendMessage(mChannel, {impl::ServiceMessage::kStartWorker})) return false;
    for (;;) {
      pollfd waiting{mChannel, POLLIN, 0};
      if (::poll(&waiting, 1, kPollMs) == 0) {
        if (std::chrono::steady_clock::now() <= abandon) continue;
        outcome.kind = Attempt::Kind::ServiceStuck;
        return false;
      }
      impl::ServiceMessage message;
      int channel = -1;
      if (!impl::receiveMessage(mChannel, message, channel)) return false;
      if (message.kind == impl::ServiceMessage::kNewWorker && channel >= 0) {
        mWorker = message.worker;
        mWorkerChannel = channel;
        mReads = 0;
        return true;
      }
      if (channel >= 0) ::close(channel);
      if (message.kind == impl::ServiceMessage::kWorkerEnded && message.end == impl::End::NoWorker) {
        outcome.kind = Attempt::Kind::Ended;
        outcome.end = message.end;
        outcome.value = message.value;
        return false;
      }
      // Otherwise the end of a worker let go of before.
    }
  }

  // The whole answer: into result, or why there is none.
  Attempt& answered(AnswerReceiver& answer, bool cancelling, Attempt& outcome, IsolatedRead::Result& result) {
    ++mReads;
    outcome.kind = answer.answer(result.reply, result.replyMapping, outcome.returned, outcome.why)
                       ? Attempt::Kind::Answered
                   : outcome.why.empty() ? Attempt::Kind::NoAnswer
                                         : Attempt::Kind::Refused;
    // A worker asked to stop is being stopped.
    if (cancelling) dropWorker();
    return outcome;
  }

  // A message of the service's; false when the service is gone.
  bool receive(impl::ServiceMessage& message) {
    int descriptor = -1;
    if (!impl::receiveMessage(mChannel, message, descriptor)) return false;
    if (descriptor >= 0) ::close(descriptor);
    return true;
  }

  // Lets go of the worker: the service's word of its end, when it comes,
  // is then about none of ours.
  void dropWorker() {
    if (mWorkerChannel >= 0) ::close(mWorkerChannel);
    mWorkerChannel = -1;
    mWorker = 0;
    mReads = 0;
  }

  void release() {
    dropWorker();
    if (mChannel >= 0) ::close(mChannel);
    mChannel = -1;
    if (mControl) ::munmap(mControl, impl::kPageBytes);
    if (mProgress) ::munmap(mProgress, impl::kPageBytes);
    mControl = nullptr;
    mProgress = nullptr;
  }

  int mChannel;
  pid_t mPid = -1;
  impl::ControlPage* mControl;
  impl::ProgressPage* mProgress;
  // The current worker: its number (0 for none), its channel and the reads
  // it answered or failed without ending.
  std::uint32_t mWorker = 0;
  int mWorkerChannel = -1;
  unsigned mReads = 0;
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

// Why a worker that ended gave no answer.
void describeEnd(impl::End end, std::int32_t value, const Limits& limits, const std::string& reader,
                 IsolatedRead::Result& result) {
  switch (end) {
  case impl::End::Exited:
    result.error = reader + " ended with exit code " + std::to_string(value) + " and no answer";
    break;
  case impl::End::Signalled: {
    const char* name = ::strsignal(value);
    result.error = reader + " crashed (signal " + std::to_string(value) + ", " + (name ? name : "unknown") + ")";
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
  case impl::End::NoWorker: result.error = reader + " could not start a worker: " + std::strerror(value); break;
  }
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
  // The folder of a loaded library does not change: asked once.
  static const std::string sFolder = [] {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&IsolatedRead::programFolder), &info) == 0 || !info.dli_fname)
      return std::string();
    std::string path = info.dli_fname;
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  }();
  return sFolder;
}

IsolatedRead::Result IsolatedRead::run(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& what, const Progress& progress) {
  Result result;
  const Limits limits = currentLimits();
  const std::string reader = "the reader of " + what;
  const std::string path = programFolder() + program;
  // A waiting service may have ended meanwhile: then a new one.
  std::unique_ptr<Service> service = pool().take(path);
  if (service && !service->settle()) service.reset();
  if (!service) {
    std::string why;
    service = Service::start(path, why);
    if (!service) {
      result.error = reader + " (" + path + ") could not be started" + (why.empty() ? "" : ": " + why);
      return result;
    }
  }
  // The service stops the worker at its time limit; a service that says
  // nothing well after it is stuck (a worker that cannot be killed).
  const auto abandon = std::chrono::steady_clock::now() + limits.time + kServiceGrace;
  service->beginRead(limits);
  bool cancelling = false;
  Attempt outcome;
  // A crash or the memory limit in a worker that had read before may owe
  // to an earlier file (a damaged heap): the file is read again once in a
  // new worker, so that the end is its own. Both tries share the time
  // limit, which is what the caller waits for.
  for (int attempt = 0; attempt < 2; ++attempt) {
    outcome = service->attempt(arguments, abandon, progress, cancelling, result);
    const bool notOwn = outcome.kind == Attempt::Kind::Ended &&
                        (outcome.end == impl::End::Signalled || outcome.end == impl::End::MemoryLimit ||
                         outcome.end == impl::End::Exited);
    if (!outcome.reused || !notOwn || cancelling) break;
  }
  service->endRead();
  switch (outcome.kind) {
  case Attempt::Kind::ServiceStuck:
    service->kill();
    result.error = reader + " stopped answering after its time limit of " + duration(limits.time);
    return result;
  case Attempt::Kind::ServiceGone: result.error = reader + " stopped: its service ended"; return result;
  default: break;
  }
  pool().giveBack(path, std::move(service));
  switch (outcome.kind) {
  case Attempt::Kind::Answered: result.read = true; break;
  case Attempt::Kind::NoAnswer:
    result.error = reader + " ended with exit code " + (outcome.returned ? "0" : "1") + " and no answer";
    break;
  case Attempt::Kind::Refused: result.error = reader + " answered, but " + outcome.why; break;
  default: describeEnd(outcome.end, outcome.value, limits, reader, result); break;
  }
  return result;
}

} // namespace qz::isolated
