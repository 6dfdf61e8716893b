// The reader program's side of IsolatedRead: one worker process forked per
// read, watched for its time and memory and for a cancellation, and its end
// told to the caller. The service itself reads nothing and stays on one
// thread, so each worker starts from the same small, clean process.

#include "ServiceChannel.h"

#include <qzIsolatedRead/ChildReply.h>
#include <qzIsolatedRead/IsolatedRead.h>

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

// The read itself, in the worker or, started by hand, in the program.
[[noreturn]] void work(const IsolatedRead::Reader& reader, const std::vector<std::string>& arguments,
                       ChildReply& reply) {
  ChildReply::finish(reply.isOpen() && reader(arguments, reply));
}

int reap(pid_t worker) {
  int status = 0;
  while (::waitpid(worker, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Watches one worker to its end; false when the caller is gone (the worker
// is then stopped).
bool watch(pid_t worker, const Limits& limits, impl::Status& status) {
  const int channel = impl::kChannelDescriptor;
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  int ending = -1;
  const auto stop = [&](impl::End end) {
    ::kill(worker, SIGKILL);
    reap(worker);
    if (ending >= 0) ::close(ending);
    status = {end, 0};
  };
  // The worker's end wakes the wait at once through its process
  // descriptor; the limits are looked at every few milliseconds.
  ending = int(::syscall(SYS_pidfd_open, worker, 0));
  for (;;) {
    pollfd events[2] = {{channel, POLLIN, 0}, {ending, POLLIN, 0}};
    ::poll(events, ending >= 0 ? 2 : 1, kPollMs);
    if (events[0].revents != 0) {
      char message = 0;
      if (!impl::receiveAll(channel, &message, 1)) {
        stop(impl::End::Cancelled);
        return false;
      }
      if (message == impl::kCancel) {
        stop(impl::End::Cancelled);
        return true;
      }
    }
    int ended = 0;
    const pid_t result = ::waitpid(worker, &ended, WNOHANG);
    if (result == worker) {
      if (ending >= 0) ::close(ending);
      status = WIFSIGNALED(ended) ? impl::Status{impl::End::Signalled, WTERMSIG(ended)}
                                  : impl::Status{impl::End::Exited, WEXITSTATUS(ended)};
      return true;
    }
    if (impl::privateBytes(worker) > limits.memoryBytes) {
      stop(impl::End::MemoryLimit);
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop(impl::End::TimeLimit);
      return true;
    }
  }
}

int serveChannel(const IsolatedRead::Reader& reader) {
  const int channel = impl::kChannelDescriptor;
  const pid_t service = ::getpid();
  Limits limits;
  std::vector<std::string> arguments;
  int replyFile = -1;
  while (impl::receiveRequest(channel, limits, arguments, replyFile)) {
    const pid_t worker = ::fork();
    if (worker == 0) {
      ::close(channel);
      // A worker outlives no service: whatever ends the service (its
      // caller stopping one that no longer answers, say) ends the read.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != service) ::_exit(1);
      ChildReply reply(replyFile);
      work(reader, arguments, reply);
    }
    impl::Status status{impl::End::NoWorker, errno};
    ::close(replyFile);
    if (worker > 0 && !watch(worker, limits, status)) return 0;
    if (!impl::sendStatus(channel, status)) return 0;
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
