#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <set>

namespace kv::client {

/// View instance ids: the smallest free id first, else a new one; 0 is
/// never given. Freed ids at the top shrink the range again.
class LUMERISPLUGIN_EXPORT ViewInstanceIdAllocator {
public:
  std::uint32_t allocate();
  void release(std::uint32_t id);
  std::uint32_t nextId() const { return mNext; }
  const std::set<std::uint32_t>& freeIds() const { return mFree; }

private:
  std::set<std::uint32_t> mFree;
  std::uint32_t mNext = 1;
};

} // namespace kv::client
