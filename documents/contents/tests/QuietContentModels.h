#pragma once

// What a fuzz input over the content models runs with, put back after it so
// that a harness can also run inside a test program: an application, the
// content models registered and the log quiet (refused input is logged).

#include <qzSystem/qzLog.h>

#include "ContentModelsTestSupport.h"

#include <iterator>

namespace contenttest {

/// Callers hold no registration of the content model types.
class QuietContentModels {
public:
  QuietContentModels() {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    querytest::EnsureApplication();
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
      mEnabled[i] = qz::qzLog::edit().isLogTypeEnabled(kLevels[i]);
      qz::qzLog::edit().setLogTypeEnabled(kLevels[i], false);
    }
  }
  ~QuietContentModels() {
    for (std::size_t i = 0; i < std::size(kLevels); ++i)
      qz::qzLog::edit().setLogTypeEnabled(kLevels[i], mEnabled[i]);
  }
  QuietContentModels(const QuietContentModels&) = delete;
  QuietContentModels& operator=(const QuietContentModels&) = delete;

private:
  static constexpr qz::qzLogType kLevels[] = {qz::DEBUG, qz::INFO, qz::WARNING, qz::CRITICAL};
  bool mEnabled[std::size(kLevels)] = {};
  RegisteredContentModels mTypes;
};

} // namespace contenttest
