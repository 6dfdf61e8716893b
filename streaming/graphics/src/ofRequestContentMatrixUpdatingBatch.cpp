/*
 * Folds a newer batch of instance matrices into one already queued, on behalf of
 * Request::compare().
 */
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>

#include <utility>

namespace ofLoader {

RequestContentMatrixUpdatingBatch::RequestContentMatrixUpdatingBatch() = default;
RequestContentMatrixUpdatingBatch::~RequestContentMatrixUpdatingBatch() = default;

void RequestContentMatrixUpdatingBatch::merge(RequestContentMatrixUpdatingBatch& newer) {
  // Both lists ascend by id: one walk places every newer entry.
  auto at = mEntries.begin();
  // Ids 2 and 5 merged with newer 3 and 5 give 2, 3, 5, the last with the newer instances. Each
  // turn removes one newer entry, so that list ends empty.
  while (!newer.mEntries.empty()) {
    auto entry = newer.mEntries.begin();
    while (at != mEntries.end() && at->mSourceModelId < entry->mSourceModelId) ++at;
    if (at != mEntries.end() && at->mSourceModelId == entry->mSourceModelId) {
      at->mInstances = std::move(entry->mInstances);
      at->mMirroredInstances = std::move(entry->mMirroredInstances);
      newer.mEntries.erase(entry);
    } else {
      // splice() relinks the node without copying its instances, and at stays valid for the next
      // turn.
      mEntries.splice(at, newer.mEntries, entry);
    }
  }
}

} // namespace ofLoader
