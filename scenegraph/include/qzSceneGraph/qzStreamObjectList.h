#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace qz {

/// One block of a qzStreamObjectList: a fixed number of slots and how many
/// of them are used. Owns its block. Slots are default-initialised (a
/// pointer's is unset until pushed): a stream fills one chunk per load.
template <class T> class qzStreamChunk {
public:
  explicit qzStreamChunk(std::uint32_t capacity) : mSlots(new T[capacity]), mCapacity(capacity) {}
  virtual ~qzStreamChunk() = default;
  qzStreamChunk(const qzStreamChunk&) = delete;
  qzStreamChunk& operator=(const qzStreamChunk&) = delete;

  T& at(std::uint32_t slot) { return mSlots[slot]; }
  const T& at(std::uint32_t slot) const { return mSlots[slot]; }
  std::uint32_t used() const { return mUsed; }
  void push(const T& value) { mSlots[mUsed++] = value; }
  /// Every slot free again; the values left in them are overwritten by the
  /// next pushes.
  void reset() { mUsed = 0; }

private:
  std::unique_ptr<T[]> mSlots;
  std::uint32_t mCapacity;
  std::uint32_t mUsed = 0;
};

/// An append-only list kept in chunks of 32768 entries (entry i in chunk
/// i >> 15 at slot i & 32767), so that growing it never moves the entries of
/// a stream with millions of objects. Owns its chunks, not what the entries
/// point to. Used by one thread.
template <class T> class qzStreamObjectList {
  // Entries left in a kept chunk are never destroyed.
  static_assert(std::is_trivially_destructible_v<T>);

public:
  static constexpr std::uint32_t kChunkLog = 15;
  static constexpr std::uint32_t kChunkSize = 1u << kChunkLog;

  qzStreamObjectList() = default;
  virtual ~qzStreamObjectList() = default;
  qzStreamObjectList(const qzStreamObjectList&) = delete;
  qzStreamObjectList& operator=(const qzStreamObjectList&) = delete;

  void push_back(const T& value) {
    const std::uint64_t chunk = mCount >> kChunkLog;
    if (chunk == mChunks.size()) mChunks.push_back(std::make_unique<qzStreamChunk<T>>(kChunkSize));
    mChunks[chunk]->push(value);
    ++mCount;
  }
  std::uint64_t size() const { return mCount; }
  T& operator[](std::uint64_t index) {
    assert(index < mCount);
    return mChunks[index >> kChunkLog]->at(std::uint32_t(index & (kChunkSize - 1)));
  }
  const T& operator[](std::uint64_t index) const {
    assert(index < mCount);
    return mChunks[index >> kChunkLog]->at(std::uint32_t(index & (kChunkSize - 1)));
  }
  /// Frees every chunk.
  void clear() {
    mChunks.clear();
    mCount = 0;
  }
  /// Empty, keeping the first chunk for the next pushes: a stream that
  /// loads many small files allocates it once.
  void reset() {
    if (mChunks.size() > 1) mChunks.resize(1);
    if (!mChunks.empty()) mChunks.front()->reset();
    mCount = 0;
  }

private:
  std::vector<std::unique_ptr<qzStreamChunk<T>>> mChunks;
  std::uint64_t mCount = 0;
};

} // namespace qz
