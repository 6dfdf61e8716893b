/*
 * Gives out the smallest freed id, else mNext; releasing the highest id lowers mNext past the free
 * ids directly below it.
 */
#include <LumerisPlugin/ViewInstanceIdAllocator.h>

#include <iterator>

namespace kv::client {

std::uint32_t ViewInstanceIdAllocator::allocate() {
  if (!mFree.empty()) {
    const std::uint32_t id = *mFree.begin();
    mFree.erase(mFree.begin());
    return id;
  }
  return mNext++;
}

void ViewInstanceIdAllocator::release(std::uint32_t id) {
  // Zero and ids not yet given out are ignored.
  if (id == 0 || id >= mNext) return;
  mFree.insert(id);
  while (!mFree.empty() && *mFree.rbegin() + 1 == mNext) {
    --mNext;
    mFree.erase(std::prev(mFree.end()));
  }
}

} // namespace kv::client
