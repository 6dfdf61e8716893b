#include <qzSystem/qzLibInitCounter.h>

namespace qz::impl {

bool LibInitCounter::msLibInitWarnings = true;

LibInitCounter::LibInitCounter(const char* name, bool flag)
    : mFlag(flag), mName(name ? name : "n/a") {}

LibInitCounter::~LibInitCounter() = default;

bool LibInitCounter::incrementInitCounter() {
  mWasInitialized = true;
  return mInitCounter++ == 0;
}

bool LibInitCounter::decrementInitCounter() { return mInitCounter-- == 1; }

void LibInitCounter::clearInitCounter() { mInitCounter = 0; }

void LibInitCounter::SetLibInitWarningsEnabled(bool enabled) { msLibInitWarnings = enabled; }

} // namespace qz::impl
