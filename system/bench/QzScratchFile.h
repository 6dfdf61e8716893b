#pragma once

// A scratch file for the benchmarks and fuzz targets: made under $TMPDIR (or
// /tmp) with an unpredictable name, removed when the object goes. Keep one in
// a function-local static: it is then removed when the program ends, after
// its last use (an exit handler registered while the static is being built
// would run after the static is gone).

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qzbench {

class ScratchFile {
public:
  explicit ScratchFile(const char* tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
      ::close(fd);
      mPath = pattern;
    }
  }
  ~ScratchFile() {
    if (!mPath.empty()) ::unlink(mPath.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  /// Empty when no file could be made.
  const std::string& path() const { return mPath; }

private:
  std::string mPath;
};

} // namespace qzbench
