#pragma once

#include <qzSystem/qzStamp.h>
#include <qzSystem/qzSystemExport.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace qz {

/// Issues increasing stamps. generateStamp may be called from any number of
/// threads at once; every call gets a distinct value.
class QZSYSTEM_EXPORT StampGenerator {
public:
  StampGenerator();
  virtual ~StampGenerator();
  StampGenerator(const StampGenerator&) = delete;
  StampGenerator& operator=(const StampGenerator&) = delete;

  Stamp generateStamp();

private:
  std::unique_ptr<std::atomic<std::uint64_t>> mCounter;
};

} // namespace qz
