// The reader program's side of IsolatedRead. The service reads nothing and
// stays on one thread, so each worker it forks starts from the same small,
// clean process. A worker does the reads one after another, each request
// and each answer one message between it and the caller; the service is off
// that path: it forks a worker when the caller asks, tells the caller how
// each ended, stops one on request, and, while reads come, looks every few
// milliseconds at the caller's control page to stop a worker past the
// running read's time or memory limit.

#include "ServiceChannel.h"

#include <qzIsolatedRead/ChildReply.h>
#include <qzIsolatedRead/IsolatedRead.h>

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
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
// Looks at the control page that finds no read for this long (about
// 100 ms) make the service wait for a message instead.
constexpr unsigned kQuietLooks = 25;
// How long a worker keeps the memory its last read freed.
constexpr int kKeepMemoryMs = 5000;

using impl::End;
using impl::ServiceMessage;

// The read itself, in a program started by hand.
[[noreturn]] void work(const IsolatedRead::Reader& reader, const std::vector<std::string>& arguments,
                       ChildReply& reply) {
  ChildReply::finish(reply.isOpen() && reader(arguments, reply));
}

// A read that ended without an answer: the head says what the reader
// returned.
bool sendNoAnswer(int channel, bool returned) {
  char head[impl::kAnswerHeadBytes] = {impl::kNone};
  const std::uint64_t value = returned ? 1 : 0;
  std::memcpy(head + 1, &value, sizeof value);
  return impl::sendAll(channel, head, sizeof head);
}

// The worker's loop, on its channel to the caller (descriptor 3): reads
// until the caller lets it go. What a read keeps until it is over (a scene
// to free) is let go once the caller has the answer. The freed memory stays
// for the next read, which then finds its pages ready, and goes back to the
// system once no read came for a while, so a waiting worker stays small.
[[noreturn]] void serveReads(const IsolatedRead::Reader& reader) {
  const int channel = impl::kChannelDescriptor;
  void* page = ::mmap(nullptr, impl::kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, impl::kWorkerProgressDescriptor, 0);
  if (page == MAP_FAILED) ::_exit(1);
  ::close(impl::kWorkerProgressDescriptor);
  auto* progress = static_cast<impl::ProgressPage*>(page);
  std::vector<std::string> arguments;
  for (;;) {
    pollfd next{channel, POLLIN, 0};
    if (impl::pollSoon(&next, 1, kKeepMemoryMs) == 0) ::malloc_trim(0);
    if (!impl::receiveRequest(channel, arguments)) break;
    ChildReply reply(channel, progress);
    const bool returned = reader(arguments, reply);
    if (!reply.answered() && !sendNoAnswer(channel, returned)) break;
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

// The service: its worker, the caller's control page, and its channel to
// the caller (descriptor 3).
class Service {
public:
  explicit Service(impl::ControlPage* control) : mControl(control) {}
  ~Service() { stop(End::Cancelled); }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  /// Serves until the caller goes.
  void serve(const IsolatedRead::Reader& reader) {
    bool watching = true;
    unsigned quiet = 0;
    mControl->watching.store(1);
    for (;;) {
      pollfd events[2] = {{impl::kChannelDescriptor, POLLIN, 0}, {mEnding, POLLIN, 0}};
      ::poll(events, mEnding >= 0 ? 2 : 1, watching ? kPollMs : -1);
      if (events[0].revents != 0 && !answerCaller(reader)) return;
      if (mEnding >= 0 && events[1].revents != 0) ended();
      if (mControl->reading.load() != 0) {
        quiet = 0;
        if (!watching) mControl->watching.store(1);
        watching = true;
        watchLimits();
      } else if (watching && ++quiet >= kQuietLooks) {
        // A caller that starts a read from now on sees watching clear and
        // wakes the service; one that started before is seen here.
        mControl->watching.store(0);
        watching = mControl->reading.load() != 0;
        if (watching) mControl->watching.store(1);
        quiet = 0;
      }
    }
  }

private:
  // One message of the caller's; false when the caller is gone.
  bool answerCaller(const IsolatedRead::Reader& reader) {
    ServiceMessage message;
    int descriptor = -1;
    if (!impl::receiveMessage(impl::kChannelDescriptor, message, descriptor)) return false;
    if (descriptor >= 0) ::close(descriptor);
    switch (message.kind) {
    case ServiceMessage::kStartWorker:
      stop(End::Cancelled);
      return start(reader);
    case ServiceMessage::kStop:
      if (message.worker == mNumber) stop(End::Cancelled);
      return true;
    default: return true;
    }
  }

  // Forks worker mNumber + 1 and hands its channel to the caller.
  bool start(const IsolatedRead::Reader& reader) {
    ++mNumber;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      return tell({ServiceMessage::kWorkerEnded, End::NoWorker, mNumber, errno});
    const pid_t service = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A worker outlives no service: whatever ends the service (its
      // caller stopping one that no longer answers, say) ends the read.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != service) ::_exit(1);
      // The control page is the caller's word to the service, not the
      // worker's to change. The worker's channel to the caller takes the
      // number of the service's, and the progress page its own; nothing
      // else of the service's stays open in it.
      ::munmap(mControl, impl::kPageBytes);
      if (::dup2(ends[1], impl::kChannelDescriptor) < 0 ||
          ::dup2(impl::kProgressDescriptor, impl::kWorkerProgressDescriptor) < 0 ||
          ::close_range(impl::kWorkerProgressDescriptor + 1, ~0u, 0) != 0)
        ::_exit(1);
      serveReads(reader);
    }
    const int error = errno;
    ::close(ends[1]);
    if (pid < 0) {
      ::close(ends[0]);
      return tell({ServiceMessage::kWorkerEnded, End::NoWorker, mNumber, error});
    }
    mPid = pid;
    mEnding = int(::syscall(SYS_pidfd_open, pid, 0));
    const bool told = impl::sendMessage(impl::kChannelDescriptor, {ServiceMessage::kNewWorker, End::Exited, mNumber, 0},
                                        ends[0]);
    ::close(ends[0]);
    return told;
  }

  // The worker ended by itself (or so it seems): told when it has.
  void ended() {
    int status = 0;
    if (::waitpid(mPid, &status, WNOHANG) != mPid) return;
    mPid = -1;
    closeEnding();
    tell(WIFSIGNALED(status) ? ServiceMessage{ServiceMessage::kWorkerEnded, End::Signalled, mNumber, WTERMSIG(status)}
                             : ServiceMessage{ServiceMessage::kWorkerEnded, End::Exited, mNumber, WEXITSTATUS(status)});
  }

  void watchLimits() {
    if (mPid < 0) return;
    if (impl::privateBytes(mPid) > mControl->memoryBytes.load())
      stop(End::MemoryLimit);
    else if (impl::monotonicNanoseconds() > mControl->deadline.load())
      stop(End::TimeLimit);
  }

  // Ends the worker, if one runs, telling the caller why.
  void stop(End why) {
    if (mPid < 0) return;
    ::kill(mPid, SIGKILL);
    reap(mPid);
    mPid = -1;
    closeEnding();
    tell({ServiceMessage::kWorkerEnded, why, mNumber, 0});
  }

  void closeEnding() {
    if (mEnding >= 0) ::close(mEnding);
    mEnding = -1;
  }

  // A failed message is seen at the next receive, as the caller's end.
  static bool tell(const ServiceMessage& message) {
    impl::sendMessage(impl::kChannelDescriptor, message);
    return true;
  }

  impl::ControlPage* mControl;
  pid_t mPid = -1;
  int mEnding = -1;
  std::uint32_t mNumber = 0;
};

int serveChannel(const IsolatedRead::Reader& reader) {
  void* page = ::mmap(nullptr, impl::kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, impl::kControlDescriptor, 0);
  if (page == MAP_FAILED) return 1;
  ::close(impl::kControlDescriptor);
  Service service(static_cast<impl::ControlPage*>(page));
  service.serve(reader);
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
