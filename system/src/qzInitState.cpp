#include <qzSystem/qzInitState.h>
#include <qzSystem/qzSystemUtils.h>

#include "qzInitStateControl.h"
#include "qzSystemCritical.h"

#include <atomic>
#include <string>

namespace qz {
namespace {

// Read by every thread that creates a lock or a thread, written by the main
// thread: atomics, so that a reader never sees a torn or stale value.
std::atomic<int> sMode{0};
std::atomic<std::uint64_t> sInitProcessId{0};

} // namespace

void CheckIfProcessForkAfterThreadSafeInit() {
  const std::uint64_t recorded = sInitProcessId.load();
  if (recorded == 0 || sMode.load() != 2) return;
  const std::uint64_t current = qzSystemUtils::GetCurrentProcessID();
  if (current != recorded)
    impl::LogSystemCritical("Detect process fork after thread initialization from " +
                            std::to_string(recorded) + " to " + std::to_string(current));
}

bool IsQzSystemThreadSafe() {
  CheckIfProcessForkAfterThreadSafeInit();
  return sMode.load() == 2;
}

namespace impl {

void SetQzSystemInitMode(int mode) { sMode.store(mode); }
int GetQzSystemInitMode() { return sMode.load(); }
void RecordQzSystemInitProcessId(std::uint64_t processId) { sInitProcessId.store(processId); }
std::uint64_t GetQzSystemInitProcessId() { return sInitProcessId.load(); }

} // namespace impl
} // namespace qz
