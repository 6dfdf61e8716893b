#pragma once
// What the storage driver's fuzz harnesses share: a check that stops the
// run where libFuzzer sees it, and a log that keeps the per-document DEBUG
// reasons of refused input out of the way.

#include <qzSystem/qzLog.h>

#include <cstdlib>

namespace driverfuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

/// Once per process: a log without DEBUG lines.
inline void QuietDebugLog() {
  static const bool quiet = [] {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, false);
    return true;
  }();
  (void)quiet;
}

} // namespace driverfuzz
