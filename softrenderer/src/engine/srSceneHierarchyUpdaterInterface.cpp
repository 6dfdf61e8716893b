#include <qzSoftwareRenderer/srSceneHierarchyUpdaterInterface.h>

#include <atomic>

namespace sr {

namespace {

std::uint64_t nextSerial() {
  // 64 bits do not wrap in the life of a process.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

srSceneHierarchyUpdaterInterface::srSceneHierarchyUpdaterInterface() : mSerial(nextSerial()) {}

srSceneHierarchyUpdaterInterface::srSceneHierarchyUpdaterInterface(const srSceneHierarchyUpdaterInterface&)
    : mSerial(nextSerial()) {}

srSceneHierarchyUpdaterInterface& srSceneHierarchyUpdaterInterface::operator=(const srSceneHierarchyUpdaterInterface&) {
  mSerial = nextSerial();
  return *this;
}

} // namespace sr
