#pragma once

// Small helpers shared by the qzSystem tests.

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace qztest {

/// A private folder under $TMPDIR (or /tmp), removed with everything in it
/// when the object goes.
class ScopedTempDir {
public:
  ScopedTempDir() : ScopedTempDir(std::getenv("TMPDIR")) {}
  /// Under base (empty or null: /tmp).
  explicit ScopedTempDir(const char* base) {
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qztest.XXXXXX";
    if (char* made = ::mkdtemp(pattern.data())) mPath = made;
    EXPECT_FALSE(mPath.empty()) << "mkdtemp failed for " << pattern;
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return mPath; }
  std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
  std::string mPath;
};

/// /dev/shm where it is writable, else $TMPDIR: for tests that make and
/// remove thousands of folders, which a disk mounted with online discard
/// deletes at a few milliseconds each.
inline const char* MemoryBackedTempBase() {
  return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
}

/// The first line a shell command prints, without its line end; empty when
/// it prints nothing.
inline std::string firstLineOf(const char* command) {
  std::string line;
  if (FILE* pipe = ::popen(command, "r")) {
    char buffer[4096];
    if (std::fgets(buffer, sizeof(buffer), pipe)) line = buffer;
    ::pclose(pipe);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

/// Runs work on a thread whose stack is stackBytes large, so that work
/// that recursed over a deep tree would overflow it.
template <class Work> void runOnSmallStack(std::size_t stackBytes, Work work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  const auto run = [](void* argument) -> void* {
    (*static_cast<Work*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

/// Expects `check` to hold for a user whom file modes bind, with the folder
/// `closed` (inside dir, made 0755 by the caller) taking no new file: run
/// directly with the folder made read-only when the caller is not root, else
/// in a child that has become the user nobody, to whom the root-owned folder
/// is closed as it is.
inline void ExpectInClosedFolder(const ScopedTempDir& dir, const std::string& closed,
                                 const std::function<bool()>& check) {
  if (::geteuid() != 0) {
    ::chmod(closed.c_str(), 0555);
    EXPECT_TRUE(check());
    ::chmod(closed.c_str(), 0755);
    return;
  }
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EXIT(
      {
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        std::_Exit(dropped && check() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace qztest
