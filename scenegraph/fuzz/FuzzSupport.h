#pragma once

// What every stream harness does around one input: the registry of the
// library's and the test classes, silent logs and standard streams, and the
// check that a load left no holder behind.

#include "SceneTestSupport.h"

#include <qzSystem/qzLog.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace qztest {

inline void fuzzSetUp() {
  static SceneRegistry registry;
  static const bool quiet = [] {
    qz::qzLog::createInstance(false);
    for (qz::qzLogType type : {qz::DEBUG, qz::INFO, qz::WARNING, qz::CRITICAL})
      qz::qzLog::edit().setLogTypeEnabled(type, false);
    std::cout.setstate(std::ios::failbit);
    std::cerr.setstate(std::ios::failbit);
    return true;
  }();
  (void)quiet;
}

/// The streams are gone: only cycles may keep holders alive, and each of
/// those is held by another.
inline void fuzzCheckNothingLeft() {
  if (releaseHolders() != 0) std::abort();
  if (!TestHolder::sLive.empty()) std::abort();
}

/// A top-level record of the type around body (what follows the key), so
/// that a harness aims at one class's reader.
inline std::string frameRecord(const std::string& typeName, const std::string& body) {
  Bytes record;
  record.marker().str(typeName).u32(std::uint32_t(4 + typeName.size() + 4 + 8 + body.size()));
  record.raw(std::uint64_t(0x1000));
  record.data += body;
  return record.data;
}

/// The private folder of the files a harness writes for each input, made
/// once and removed at exit. It lies in memory-backed /dev/shm where there
/// is one: the readers under test save with fsync and rename, which on a
/// disk cost milliseconds per input and would be all the fuzzer measures.
inline const std::string& fuzzScratchFolder() {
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
  static const Folder folder;
  return folder.path;
}

} // namespace qztest
