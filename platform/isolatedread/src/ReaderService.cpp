// The reader program's side of IsolatedRead: a worker process forked from
// the service does the reads, one after another, each watched for its time
// and memory and for a cancellation, and its end told to the caller. The
// service itself reads nothing and stays on one thread, so each worker
// starts from the same small, clean process; a worker that ends (a crash,
// a limit, a cancellation) is replaced by a new one at the next read.

#include "ServiceChannel.h"

#include <qzIsolatedRead/ChildReply.h>
#include <qzIsolatedRead/IsolatedRead.h>

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qz::isolated {

namespace {

constexpr int kPollMs = 4;
// What a worker tells the service at the end of each read.
constexpr char kAnswered = 'A';
constexpr char kNoAnswer = 'N';
// How long a worker keeps the memory its last read freed.
constexpr int kKeepMemoryMs = 5000;

// The read itself, in a program started by hand.
[[noreturn]] void work(const IsolatedRead::Reader& reader, const std::vector<std::string>& arguments,
                       ChildReply& reply) {
  ChildReply::finish(reply.isOpen() && reader(arguments, reply));
}

// The worker's loop, on its channel to the service (descriptor 3): reads
// until the service lets it go. What a read keeps until it is over (a
// scene to free) is let go after the service has the read's end. The
// freed memory stays for the next read, which then finds its pages ready,
// and goes back to the system once no read came for a while, so a waiting
// worker stays small.
[[noreturn]] void serveReads(const IsolatedRead::Reader& reader) {
  const int channel = impl::kChannelDescriptor;
  Limits limits;
  std::vector<std::string> arguments;
  int replyFile = -1;
  for (;;) {
    pollfd next{channel, POLLIN, 0};
    if (::poll(&next, 1, kKeepMemoryMs) == 0) ::malloc_trim(0);
    if (!impl::receiveRequest(channel, limits, arguments, replyFile)) break;
    ChildReply reply(replyFile);
    const char end = reply.isOpen() && reader(arguments, reply) ? kAnswered : kNoAnswer;
    if (!impl::sendAll(channel, &end, 1)) break;
    reply.handedOver();
  }
  ::_exit(0);
}

int reap(pid_t worker) {
  int status = 0;
  while (::waitpid(worker, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// One worker and the service's ends of it.
class Worker {
public:
  Worker() = default;
  ~Worker() { stop(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool running() const { return mPid > 0; }
  /// The reads it answered or failed without ending.
  unsigned reads() const { return mReads; }

  /// Forks a worker; false, with errno, when none could start.
  bool start(const IsolatedRead::Reader& reader) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const pid_t service = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A worker outlives no service: whatever ends the service (its
      // caller stopping one that no longer answers, say) ends the read.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != service) ::_exit(1);
      // The service's channel to its caller is not the worker's: its own
      // channel takes that number.
      // Nothing else of the service's (the request's reply file, which
      // comes again with the request) stays open in it.
      if (::dup2(ends[1], impl::kChannelDescriptor) < 0 ||
          ::close_range(impl::kChannelDescriptor + 1, ~0u, 0) != 0)
        ::_exit(1);
      serveReads(reader);
    }
    const int error = errno;
    ::close(ends[1]);
    if (pid < 0) {
      ::close(ends[0]);
      errno = error;
      return false;
    }
    mPid = pid;
    mChannel = ends[0];
    mEnding = int(::syscall(SYS_pidfd_open, pid, 0));
    mReads = 0;
    return true;
  }

  /// Hands a read over; false when the worker is gone.
  bool send(const Limits& limits, const std::vector<std::string>& arguments, int replyFile) const {
    return impl::sendRequest(mChannel, limits, arguments, replyFile);
  }

  /// Watches the read handed over to its end, the time limit reached at
  /// deadline; false when the caller is gone (the worker is then stopped).
  bool watch(const Limits& limits, std::chrono::steady_clock::time_point deadline, impl::Status& status) {
    const int caller = impl::kChannelDescriptor;
    const auto kill = [&](impl::End end) {
      stop();
      status = {end, 0};
    };
    // The worker's answer or its end wakes the wait at once; the limits
    // are looked at every few milliseconds.
    for (;;) {
      pollfd events[3] = {{caller, POLLIN, 0}, {mChannel, POLLIN, 0}, {mEnding, POLLIN, 0}};
      ::poll(events, mEnding >= 0 ? 3 : 2, kPollMs);
      if (events[0].revents != 0) {
        char message = 0;
        if (!impl::receiveAll(caller, &message, 1)) {
          kill(impl::End::Cancelled);
          return false;
        }
        if (message == impl::kCancel) {
          kill(impl::End::Cancelled);
          return true;
        }
      }
      char end = 0;
      if (events[1].revents != 0 && ::recv(mChannel, &end, 1, MSG_DONTWAIT) == 1) {
        ++mReads;
        status = {impl::End::Exited, end == kAnswered ? 0 : 1};
        return true;
      }
      int ended = 0;
      if (::waitpid(mPid, &ended, WNOHANG) == mPid) {
        mPid = -1;
        stop();
        status = WIFSIGNALED(ended) ? impl::Status{impl::End::Signalled, WTERMSIG(ended)}
                                    : impl::Status{impl::End::Exited, WEXITSTATUS(ended)};
        return true;
      }
      if (impl::privateBytes(mPid) > limits.memoryBytes) {
        kill(impl::End::MemoryLimit);
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(impl::End::TimeLimit);
        return true;
      }
    }
  }

  /// Ends the worker (if it still runs) and lets go of it.
  void stop() {
    if (mPid > 0) {
      ::kill(mPid, SIGKILL);
      reap(mPid);
    }
    mPid = -1;
    if (mChannel >= 0) ::close(mChannel);
    if (mEnding >= 0) ::close(mEnding);
    mChannel = mEnding = -1;
  }

private:
  pid_t mPid = -1;
  int mChannel = -1;
  int mEnding = -1;
  unsigned mReads = 0;
};

// One read through the worker, started when there is none. A worker that
// had read before and ends during this read (a crash, the memory limit)
// may owe that to an earlier file: the read is done again once in a new
// worker, so that its end is its own file's. Both tries share the read's
// time limit, which is what the caller waits for.
bool readThrough(Worker& worker, const IsolatedRead::Reader& reader, const Limits& limits,
                 const std::vector<std::string>& arguments, int replyFile, impl::Status& status) {
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!worker.running() && !worker.start(reader)) {
      status = {impl::End::NoWorker, errno};
      return true;
    }
    const bool reused = worker.reads() > 0;
    if (!worker.send(limits, arguments, replyFile)) {
      // Gone while it waited: a new one.
      worker.stop();
      continue;
    }
    if (!worker.watch(limits, deadline, status)) return false;
    const bool ownEnd = status.end != impl::End::Signalled && status.end != impl::End::MemoryLimit &&
                        !(status.end == impl::End::Exited && !worker.running());
    if (!reused || ownEnd) return true;
  }
  return true;
}

int serveChannel(const IsolatedRead::Reader& reader) {
  const int channel = impl::kChannelDescriptor;
  Worker worker;
  Limits limits;
  std::vector<std::string> arguments;
  int replyFile = -1;
  while (impl::receiveRequest(channel, limits, arguments, replyFile)) {
    impl::Status status{impl::End::NoWorker, EAGAIN};
    const bool going = readThrough(worker, reader, limits, arguments, replyFile, status);
    ::close(replyFile);
    if (!going || !impl::sendStatus(channel, status)) return 0;
  }
  return 0;
}

} // namespace

int IsolatedRead::serve(int argc, char** argv, const Reader& reader) {
  // The service ends when its caller goes, at once: nothing of it needs
  // freeing, and a leak checker would only report what the reader
  // libraries keep for the life of a process.
  if (argc >= 2 && std::strcmp(argv[1], impl::kServeArgument) == 0) ::_exit(serveChannel(reader));
  if (argc < 2) return 2;
  ChildReply reply{std::string(argv[argc - 1])};
  work(reader, std::vector<std::string>(argv + 1, argv + argc - 1), reply);
}

} // namespace qz::isolated
