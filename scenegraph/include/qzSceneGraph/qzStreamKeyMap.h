#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qz {

class qzRttiInterface;

/// The keys of one stream load (the saved addresses of its objects) with
/// the object loaded under each and the references still to be resolved.
/// A table kept in one block, open addressing with linear probing: a load
/// inserts and looks up a key per object and per reference, and a node per
/// key would cost an allocation and a free each. Keys are never
/// dereferenced; the null key is never stored. A forgotten key keeps its
/// slot (so that the probes behind it still find theirs) until clear.
/// Owns its block, not the objects. Used by one thread.
class qzStreamKeyMap {
public:
  struct tEntry {
    std::int64_t count = 0;
    qzRttiInterface* object = nullptr;
  };

  qzStreamKeyMap() = default;
  qzStreamKeyMap(const qzStreamKeyMap&) = delete;
  qzStreamKeyMap& operator=(const qzStreamKeyMap&) = delete;

  /// The key's entry, made empty (count 0, no object) when the key is absent
  /// or forgotten. The reference is good until the next call of entry.
  tEntry& entry(qzRttiInterface* key) {
    if (2 * (mUsed + 1) > mCapacity) grow();
    tSlot& slot = probe(key);
    if (slot.key == nullptr) {
      slot.key = key;
      ++mUsed;
    }
    if (!slot.live) {
      slot.entry = tEntry();
      slot.live = true;
      ++mLive;
    }
    return slot.entry;
  }
  /// Null when the key is absent or forgotten.
  tEntry* find(qzRttiInterface* key) {
    tSlot* slot = liveSlot(key);
    return slot ? &slot->entry : nullptr;
  }
  /// The key's entry ends: a later find misses it, a later entry starts anew.
  void forget(qzRttiInterface* key) {
    if (tSlot* slot = liveSlot(key)) forget(*slot);
  }
  /// Forgets every key whose count is zero or less.
  void forgetUnreferenced() {
    for (std::size_t i = 0; i < mCapacity; ++i)
      if (mSlots[i].key != nullptr && mSlots[i].live && mSlots[i].entry.count <= 0) forget(mSlots[i]);
  }
  /// The keys not forgotten.
  std::size_t size() const { return mLive; }
  /// Empty. A block of up to kKeptSlots slots is kept for the next load, so
  /// that a stream loading many small files allocates it once; a larger one
  /// is freed, so that a small load after a huge one does not clear it all.
  void clear() {
    if (mUsed == 0) return;
    if (mCapacity > kKeptSlots) {
      mSlots.reset();
      mCapacity = 0;
    } else {
      for (std::size_t i = 0; i < mCapacity; ++i) mSlots[i] = tSlot();
    }
    mUsed = mLive = 0;
  }

private:
  static constexpr std::size_t kFirstSlots = 256;
  static constexpr std::size_t kKeptSlots = 4096;

  struct tSlot {
    qzRttiInterface* key = nullptr;
    tEntry entry;
    bool live = false;
  };

  tSlot* liveSlot(qzRttiInterface* key) const {
    if (mCapacity == 0 || key == nullptr) return nullptr;
    tSlot& slot = probe(key);
    return slot.key != nullptr && slot.live ? &slot : nullptr;
  }
  void forget(tSlot& slot) {
    slot.live = false;
    --mLive;
  }
  /// The key's slot, or the empty slot where it would go. The table is never
  /// full, so the probe ends.
  tSlot& probe(qzRttiInterface* key) const {
    // Saved addresses are aligned: the multiplication spreads their high
    // bits, which the shift keeps.
    const std::uint64_t mixed = std::uint64_t(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    std::size_t at = std::size_t(mixed >> mShift);
    while (mSlots[at].key != nullptr && mSlots[at].key != key) at = (at + 1) & (mCapacity - 1);
    return mSlots[at];
  }
  void grow() {
    const std::size_t capacity = mCapacity == 0 ? kFirstSlots : 2 * mCapacity;
    std::unique_ptr<tSlot[]> old = std::move(mSlots);
    const std::size_t oldCapacity = mCapacity;
    mSlots = std::make_unique<tSlot[]>(capacity);
    mCapacity = capacity;
    mShift = 64 - std::countr_zero(capacity);
    mUsed = mLive = 0;
    // Forgotten keys are left behind: nothing can find them any more.
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (old[i].key != nullptr && old[i].live) {
        probe(old[i].key) = old[i];
        ++mUsed;
        ++mLive;
      }
  }

  std::unique_ptr<tSlot[]> mSlots;
  std::size_t mCapacity = 0;
  int mShift = 64;
  /// Slots holding a key, forgotten or not; the load factor counts these.
  std::size_t mUsed = 0;
  std::size_t mLive = 0;
};

} // namespace qz
