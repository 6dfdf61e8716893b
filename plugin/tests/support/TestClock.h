#pragma once

// A clock that tests set by hand, in seconds since the epoch.

#include <cstdint>
#include <functional>

namespace annotationtest {

struct TestClock {
  std::int64_t now = 1000;
  std::function<std::int64_t()> function() {
    return [this] { return now; };
  }
};

} // namespace annotationtest
