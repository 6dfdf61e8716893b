#pragma once

// What a fuzz input over the content models runs with, put back after it so
// that a harness can also run inside a test program: an application, the
// content models registered and the log quiet (refused input is logged).

#include "ContentModelsTestSupport.h"
#include "QzQuietLog.h"

namespace contenttest {

/// Callers hold no registration of the content model types.
class QuietContentModels {
public:
  QuietContentModels() { querytest::EnsureApplication(); }
  QuietContentModels(const QuietContentModels&) = delete;
  QuietContentModels& operator=(const QuietContentModels&) = delete;

private:
  qztest::QuietLog mQuiet;
  RegisteredContentModels mTypes;
};

} // namespace contenttest
