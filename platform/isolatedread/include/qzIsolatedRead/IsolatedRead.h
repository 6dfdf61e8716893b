#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz::isolated {

class ChildReply;

/// What one read in a child may take. One setting for the process
/// (currentLimits / setCurrentLimits), read at the start of each read.
struct Limits {
  /// Wall-clock time of one read. Default 30 minutes: a STEP assembly of
  /// tens of thousands of placements takes minutes to read.
  std::chrono::milliseconds time = std::chrono::minutes(30);
  /// Private memory (resident and swapped out) of the child, looked at
  /// every few milliseconds; 0 stands for the default, three quarters of
  /// the machine's physical memory.
  std::uint64_t memoryBytes = 0;
};

/// The limits of the reads started from now on; any thread.
Limits currentLimits();
void setCurrentLimits(const Limits& limits);

/// Runs a reader of outside files, which may crash or run away on a damaged
/// file, in a child process of ours, so that whatever happens to it the
/// calling process goes on.
///
/// The reader is one of our programs beside the calling library (in its
/// folder, `bin/` of the build), whose main hands its work to serve. It
/// runs as a small service: started once, kept while the calling process
/// lives, it forks a worker (about a millisecond, where starting the
/// program costs tens) that does the service's reads one after another and
/// is replaced once it ends. The worker gets each read's arguments from
/// the caller and gives its answer through ChildReply, straight back to
/// the caller; the answer's bytes are then the caller's to read. A crash or the memory limit in a worker
/// that had read before is read again once in a new worker. Any other end
/// is a failure described in error: a crash (the signal), an exit or a
/// read without an answer, the time or memory limit (the worker is
/// killed), a cancellation, a start that failed, or an answer left
/// incomplete or that could not be sealed.
///
/// The worker's progress (a fraction, 0 to 1) is handed to `progress`
/// every few milliseconds while it runs; false from it cancels the read.
/// Any thread: reads in several threads at once each take a service of
/// their own.
class IsolatedRead {
public:
  using Progress = std::function<bool(float fraction)>;
  /// The work of one read in the worker: true once it has answered.
  using Reader = std::function<bool(const std::vector<std::string>& arguments, ChildReply& reply)>;

  struct Result {
    bool read = false;
    /// The child's answer when read: a view of the file a large answer
    /// came in, sealed and mapped read-only (no copy of a large scene), or
    /// of a small answer (up to 256 KB) as it came in the message, valid
    /// while this Result or a copy of it lives.
    std::string_view reply;
    /// Holds the mapping or the copy that reply views.
    std::shared_ptr<const void> replyMapping;
    /// Why there is none, naming `what`, when not read.
    std::string error;
    bool cancelled = false;
  };

  /// Runs a read of `program` with `arguments`; `what` names the file in
  /// messages.
  static Result run(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& what, const Progress& progress = {});

  /// The main of a reader program. Started by run, it serves reads until
  /// the calling process goes; started by hand with the arguments and a
  /// reply file's path, it does that one read (for trying a file).
  static int serve(int argc, char** argv, const Reader& reader);

  /// The folder of the library or program this code is linked into,
  /// ending in "/", where the reader programs are.
  static std::string programFolder();
};

} // namespace qz::isolated
