#pragma once

// The channel between IsolatedRead (the caller) and a reader program
// serving reads: a stream socket, on descriptor 3 of the program. The
// caller sends one request at a time, with the descriptor of the read's
// reply file, may send kCancel while it runs, and gets one Status at its
// end.

#include <qzIsolatedRead/IsolatedRead.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::isolated::impl {

constexpr int kChannelDescriptor = 3;
/// The argument a reader program is started with to serve reads.
constexpr char kServeArgument[] = "--serve-reads";
constexpr char kCancel = 'C';

enum class End : std::uint8_t {
  Exited = 0,    // value: the worker's exit code
  Signalled = 1, // value: the signal
  TimeLimit = 2,
  MemoryLimit = 3,
  Cancelled = 4,
  NoWorker = 5, // value: the error number of the fork
};

struct Status {
  End end = End::Exited;
  std::int32_t value = 0;
};

/// Whole messages or nothing: false when the other side is gone. Sends
/// never raise SIGPIPE.
bool sendAll(int socket, const void* bytes, std::size_t count);
bool receiveAll(int socket, void* bytes, std::size_t count);

/// reply is the reply file's descriptor, which goes with the request.
bool sendRequest(int socket, const Limits& limits, const std::vector<std::string>& arguments, int reply);
/// reply: the descriptor that came with the request (close-on-exec), the
/// receiver's to close; -1 when none came or the request is damaged.
bool receiveRequest(int socket, Limits& limits, std::vector<std::string>& arguments, int& reply);
bool sendStatus(int socket, const Status& status);
bool receiveStatus(int socket, Status& status);

/// RssAnon and VmSwap of a process, from /proc; 0 when unreadable.
std::uint64_t privateBytes(int pid);

} // namespace qz::isolated::impl
