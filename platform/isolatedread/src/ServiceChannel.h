#pragma once

// The channels between IsolatedRead (the caller), a reader program serving
// reads (the service) and the worker the service forks.
//
// - Caller and service: a stream socket, on descriptor 3 of the service,
//   carrying fixed-size ServiceMessages: the caller asks for a worker, stops
//   one (a cancellation) or wakes the service; the service hands over each
//   new worker's channel and tells each worker's end, once per worker.
// - Caller and worker: a stream socket per worker, on descriptor 3 of the
//   worker, made by the service and handed to the caller: one request per
//   read, one answer back. The service is not on this path.
// - A control page the caller writes and the service reads (descriptor 4 of
//   the service): whether a read runs and its limits, which the service
//   watches every few milliseconds while reads come.
// - A progress page the worker writes and the caller reads (descriptor 5 of
//   the service, 4 of each worker).

#include <qzIsolatedRead/IsolatedRead.h>

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::isolated::impl {

constexpr int kChannelDescriptor = 3;
constexpr int kControlDescriptor = 4;
constexpr int kProgressDescriptor = 5;
/// Where a worker finds the progress page.
constexpr int kWorkerProgressDescriptor = 4;
/// The argument a reader program is started with to serve reads.
constexpr char kServeArgument[] = "--serve-reads";
/// The size of both pages.
constexpr std::size_t kPageBytes = 4096;
/// Answers up to this size travel in the worker's message; larger ones in
/// an in-memory file of the worker's, which the caller seals and maps.
constexpr std::uint64_t kInlineAnswerBytes = std::uint64_t(256) << 10;

/// Written by the caller only; the service reads it. The worker does not
/// have it (the service unmaps it in each worker it forks).
struct ControlPage {
  /// 1 while a read runs, 0 between reads.
  std::atomic<std::uint32_t> reading;
  /// Set by the service while it looks at the page every few
  /// milliseconds; clear while it waits for a message, so that a caller
  /// starting a read sends kWake.
  std::atomic<std::uint32_t> watching;
  /// The running read's time limit, CLOCK_MONOTONIC nanoseconds.
  std::atomic<std::int64_t> deadline;
  std::atomic<std::uint64_t> memoryBytes;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free &&
              std::atomic<std::uint64_t>::is_always_lock_free);

/// The worker's progress, 0 to 1 (any value the caller clamps).
struct ProgressPage {
  std::atomic<float> fraction;
};
static_assert(std::atomic<float>::is_always_lock_free);

/// CLOCK_MONOTONIC in nanoseconds: one clock for every process.
std::int64_t monotonicNanoseconds();

enum class End : std::uint8_t {
  Exited = 0,    // value: the worker's exit code
  Signalled = 1, // value: the signal
  TimeLimit = 2,
  MemoryLimit = 3,
  Cancelled = 4,
  NoWorker = 5, // value: the error number of the fork
};

/// Between caller and service.
struct ServiceMessage {
  enum Kind : char {
    kStartWorker = 'S', // caller: a new worker (the running one, if any, is stopped)
    kStop = 'K',        // caller: stop worker `worker`, telling end `end`
    kWake = 'W',        // caller: a read starts while the service waits
    kNewWorker = 'N',   // service: worker `worker`, its channel coming with the message
    kWorkerEnded = 'E', // service: worker `worker` ended (`end`, `value`)
  };
  Kind kind = kWake;
  End end = End::Exited;
  std::uint32_t worker = 0;
  std::int32_t value = 0;
};

/// Whole messages or nothing: false when the other side is gone. Sends
/// never raise SIGPIPE.
bool sendAll(int socket, const void* bytes, std::size_t count);
bool receiveAll(int socket, void* bytes, std::size_t count);
/// Sends count bytes with descriptor on their first.
bool sendWithDescriptor(int socket, const void* bytes, std::size_t count, int descriptor);
/// One recvmsg of up to count bytes (flags: MSG_DONTWAIT, say), as recv
/// answers. Of the descriptors that came, the first is kept in descriptor
/// when that is -1 (close-on-exec, the caller's to close) and the others
/// closed; -1 with EPROTO when some were dropped.
ssize_t receiveWithDescriptors(int socket, void* bytes, std::size_t count, int flags, int& descriptor);

/// descriptor: -1 for none. The received one is close-on-exec, the
/// receiver's to close; false (none kept) when the message is damaged.
bool sendMessage(int socket, const ServiceMessage& message, int descriptor = -1);
bool receiveMessage(int socket, ServiceMessage& message, int& descriptor);

/// A read's arguments, caller to worker; received on the worker's one
/// thread (its buffer is shared by all the worker's requests).
bool sendRequest(int socket, const std::vector<std::string>& arguments);
bool receiveRequest(int socket, std::vector<std::string>& arguments);

/// The head of a worker's answer: a kind, then a 64-bit count.
/// kInline: count bytes of answer follow. kInFile: the answer is the whole
/// of the file that comes with the head, count bytes long. kNone: no
/// answer; count is what the reader returned (0 false, 1 true).
constexpr char kInline = 'A';
constexpr char kInFile = 'F';
constexpr char kNone = 'N';
constexpr std::size_t kAnswerHeadBytes = 1 + sizeof(std::uint64_t);

/// poll, but looking without sleeping for a short while first: a message
/// that comes within about 100 microseconds (the answer of a small read,
/// the next request of a stream of them) is taken without the wake-up of a
/// sleeping thread on another processor, which costs as much again. A
/// thread that may run on one processor only sleeps at once.
int pollSoon(pollfd* events, unsigned count, int timeoutMs);

/// RssAnon and VmSwap of a process, from /proc; 0 when unreadable.
std::uint64_t privateBytes(int pid);

} // namespace qz::isolated::impl
