#include <LumerisPlugin/ClashInstanceDB.h>

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofInstanceTransform.h>

#include <qzSystem/qzMutex.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace kv {

namespace {

constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

/// Slots of lazily looked-up values: read without the lock, written under
/// it, so a reader sees either kUnknown or the final value.
using Slots = std::vector<std::atomic<std::uint32_t>>;

void fillUnknown(Slots& slots, std::uint32_t count) {
  Slots fresh(count);
  for (auto& slot : fresh) slot.store(kUnknown, std::memory_order_relaxed);
  slots.swap(fresh);
}

} // namespace

struct ClashInstanceDB::Data {
  const of::ofGeometricDbCache* cache = nullptr;
  std::vector<std::uint8_t> transformBuffer;
  Slots sourceModelIds;
  Slots triangleCounts;
  std::uint32_t instanceCount = 0;
  std::uint32_t sourceModelCount = 0;
  qz::qzMutex mutex;

  /// The slot's value, or `ask` under the lock, kept when the id has a slot.
  template <typename Ask> std::uint32_t lookUp(Slots& slots, std::uint32_t id, Ask ask) {
    if (id < slots.size()) {
      const std::uint32_t known = slots[id].load(std::memory_order_acquire);
      if (known != kUnknown) return known;
    }
    std::lock_guard<qz::qzMutex> lock(mutex);
    const std::uint32_t value = ask();
    if (id < slots.size()) slots[id].store(value, std::memory_order_release);
    return value;
  }
};

ClashInstanceDB::ClashInstanceDB(const of::ofGeometricDbCache* cache) : mData(std::make_unique<Data>()) {
  mData->cache = cache;
  if (!cache) return;
  // Both getters answer 0 for an invalid cache: one id of each is known.
  // The largest id 0xFFFFFFFF would wrap to no instance: it stays one short.
  const auto countOf = [](std::uint32_t largest) { return largest == kUnknown ? largest : largest + 1; };
  mData->instanceCount = countOf(cache->getMaxGeomId());
  mData->sourceModelCount = countOf(cache->getMaxSourceModelBuildId());
  fillUnknown(mData->sourceModelIds, mData->instanceCount);
  fillUnknown(mData->triangleCounts, mData->sourceModelCount);
}

ClashInstanceDB::~ClashInstanceDB() = default;

std::uint32_t ClashInstanceDB::getNoInstances() const { return mData->instanceCount; }

std::uint32_t ClashInstanceDB::getSourceModelId(std::uint32_t instance) const {
  if (!mData->cache) return 0;
  return mData->lookUp(mData->sourceModelIds, instance,
                       [&] { return mData->cache->getSourceModelBuildId(instance); });
}

std::uint32_t ClashInstanceDB::getSourceModelTriangleCount(std::uint32_t sourceModel) const {
  if (!mData->cache) return 0;
  return mData->lookUp(mData->triangleCounts, sourceModel,
                       [&] { return mData->cache->getSourceModelICount(sourceModel) / 3; });
}

qzBBox ClashInstanceDB::getBBox(std::uint32_t instance) const {
  constexpr float inf = std::numeric_limits<float>::infinity();
  Wm4::Vector3<float> minimum{inf, inf, inf};
  Wm4::Vector3<float> maximum{-inf, -inf, -inf};
  if (mData->cache) {
    std::lock_guard<qz::qzMutex> lock(mData->mutex);
    mData->cache->getBBox(instance, minimum, maximum);
  }
  return qzBBox::Make(minimum.X(), minimum.Y(), minimum.Z(), maximum.X(), maximum.Y(), maximum.Z());
}

qz::qzGenericTransformation<float> ClashInstanceDB::getTransformation(std::uint32_t instance) const {
  qz::qzGenericTransformation<float> transform;
  if (!mData->cache) return transform;
  std::lock_guard<qz::qzMutex> lock(mData->mutex);
  // The cache leaves the buffer alone for an id it does not know: the
  // previous instance's record must not be taken for this one's.
  mData->transformBuffer.clear();
  mData->cache->getXForm(instance, mData->transformBuffer);
  of::decodeInstanceTransform(mData->transformBuffer.data(), mData->transformBuffer.size(), transform);
  return transform;
}

} // namespace kv
