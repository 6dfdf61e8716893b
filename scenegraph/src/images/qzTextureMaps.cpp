/*
 * Walks the maps of blending textures with explicit lists instead of nested calls, so a deep chain
 * of blends does not deepen the stack. Registration shares its list through a thread-local
 * pointer: the first call runs the loop, and a call made from inside a map's Register only adds to
 * that list and returns. The GPU check keeps its own list and visited set, and destruction goes
 * through the common release loop.
 */
#include "qzTextureMaps.h"

#include "../core/qzReleaseLoop.h"

#include <algorithm>

namespace qz {

namespace {

// The maps left to register by the loop running on this thread, if any, the
// next one last.
thread_local std::vector<const qzTexture*>* tRegistering = nullptr;

void pushReversed(std::vector<const qzTexture*>& pending, tMapList maps) {
  const std::size_t first = pending.size();
  for (const qzPointer<qzTexture>* map : maps)
    if (*map) pending.push_back(map->get());
  // With x pending and the maps a, b the list becomes x, b, a, so pop_back gives a, b and then x.
  std::reverse(pending.begin() + std::ptrdiff_t(first), pending.end());
}

} // namespace

bool registerMaps(qzBaseStream& stream, tMapList maps) {
  if (tRegistering) {
    pushReversed(*tRegistering, maps);
    return true;
  }
  std::vector<const qzTexture*> pending;
  pushReversed(pending, maps);
  tRegistering = &pending;
  while (!pending.empty()) {
    const qzTexture* map = pending.back();
    // Popped before Register runs, since a nested call may push onto this same list.
    pending.pop_back();
    map->Register(stream);
  }
  tRegistering = nullptr;
  return true;
}

bool mapsOnGPU(tMapList maps) {
  std::vector<const qzDynamicLoadingResource*> pending;
  for (const qzPointer<qzTexture>* map : maps)
    if (*map) pending.push_back(map->get());
  std::unordered_set<const qzDynamicLoadingResource*> seen;
  std::vector<qzDynamicLoadingResource*> blended;
  while (!pending.empty()) {
    const qzDynamicLoadingResource* resource = pending.back();
    pending.pop_back();
    if (!seen.insert(resource).second) continue;
    const auto* texture = dynamic_cast<const qzTexture*>(resource);
    blended.clear();
    if (texture && texture->getResources(blended))
      pending.insert(pending.end(), blended.begin(), blended.end());
    else if (!resource->isGPUResident())
      return false;
  }
  return true;
}

void releaseMaps(std::initializer_list<qzPointer<qzTexture>*> maps) {
  using tLoop = impl::qzReleaseLoop<qzTexture>;
  tLoop::tList own;
  tLoop::tList& released = tLoop::target(own);
  for (qzPointer<qzTexture>* map : maps)
    if (*map) released.push_back(std::move(*map));
  tLoop::drain(own);
}

} // namespace qz
