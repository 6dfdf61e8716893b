#pragma once

// What every stream harness does around one input: the registry of the
// library's and the test classes, silent logs and standard streams, and the
// check that a load left no holder behind.

#include "SceneTestSupport.h"

#include <qzSystem/qzLog.h>

#include "../../cmake/fuzz/QzFuzzScratch.h"

#include <cstdlib>
#include <iostream>
#include <string>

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

/// Loads the input after its first byte, which picks the version from
/// `versions`, as an object stream; a stream that loads is handed to
/// `loaded` and must then save to bytes that load back to as many top-level
/// objects, and one that fails must keep no links. Aborts otherwise.
template <std::size_t N, typename OnLoaded>
void fuzzLoadAndRoundTrip(const std::uint8_t* data, std::size_t size, const qz::qzStreamVersion (&versions)[N],
                          OnLoaded loaded) {
  if (size == 0) return;
  const qz::qzStreamVersion version = versions[data[0] % N];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  qz::qzBaseStream stream;
  stream.SetVersion(version);
  if (stream.Load(bytes.data(), bytes.size())) {
    loaded(stream);
    const std::string again = saveToString(stream);
    qz::qzBaseStream reader;
    reader.SetVersion(version);
    if (!again.empty() &&
        (!reader.Load(again.data(), again.size()) || reader.GetObjectCount() != stream.GetObjectCount()))
      std::abort();
  } else if (stream.getLinkSize() != 0) {
    std::abort();
  }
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

/// The harness's scratch folder (in memory where possible, see there).
inline const std::string& fuzzScratchFolder() { return qzfuzz::ScratchFolder(); }

} // namespace qztest
