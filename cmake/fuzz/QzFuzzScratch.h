#pragma once

// The private folder of the files a fuzz harness writes for each input,
// made on first use and removed when the program ends. It lies in
// memory-backed /dev/shm where there is one: the readers under test write
// with flushes, fsync and renames, which on a disk cost milliseconds per
// input and would be all the fuzzer measures. Every harness reaches it
// (qz_fuzz_target puts this folder on the include path).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qzfuzz {

inline const std::string& ScratchFolder() {
  struct Folder {
    std::string path;
    Folder() {
      const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
      std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzfuzz.XXXXXX";
      if (!::mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  // A function-local static: removed at exit, after its last use.
  static const Folder folder;
  return folder.path;
}

} // namespace qzfuzz
