#pragma once

// The test program's fsync and rename: spies, not fakes. Every call goes on
// to the C library's own; while a test listens, each call is recorded first
// (and an fsync may first wait for a SaveHold's release).

#include <string>
#include <vector>

namespace lumerisplugintest {

/// One call seen by the spies: "fsync" with the path of the descriptor, or
/// "rename" with both paths.
struct FileEvent {
  std::string call;
  std::string path;
  std::string target;
};

/// Records the calls of every thread from construction to destruction; one
/// listener at a time.
class FileEventSpy {
public:
  FileEventSpy();
  ~FileEventSpy();
  FileEventSpy(const FileEventSpy&) = delete;
  FileEventSpy& operator=(const FileEventSpy&) = delete;

  /// The calls so far, in the order they were made.
  std::vector<FileEvent> events() const;
  /// The position of the first event of `call` on `path` (as target for a
  /// rename), or -1.
  int indexOf(const std::string& call, const std::string& path) const;
};

} // namespace lumerisplugintest
