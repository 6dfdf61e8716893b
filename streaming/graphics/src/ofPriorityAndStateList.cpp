/*
 * Passes one visual-state byte per element from a writer to a reader and translates it into a
 * mapped code on the way. copyStates() fills the front buffer under the mutex and flags it; map()
 * swaps front and back under the lock, then translates the back buffer without it, so a writer
 * waits only for the swap. resize() must come first, since copyStates() refuses data while the
 * buffers are empty, and it must not overlap map(), which uses mBack and mMapped unlocked.
 */
#include <LiveGenGraphics/ofPriorityAndStateList.h>

#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzSystem/qzMutexLocker.h>

#include <cstring>
#include <utility>

namespace ofLoader {

using Buffer = qz::qzGPUTextureBuffer;

namespace {
std::unique_ptr<Buffer> stateBuffer() {
  // The layout of the visual-state table's own buffer, so that padded
  // sizes compare equal.
  return std::make_unique<Buffer>(Buffer::ONE_CHANNEL, Buffer::GPU_UNSIGNED_BYTE, Buffer::ALIGN_32,
                                  Buffer::CPU_ONLY);
}
} // namespace

// Force-unload beats selection, which beats force-load. Every base code is below 128, so the
// addition only sets the top bit: a state without flags maps to 16, or to 144 when it ignores the
// cut plane.
std::array<std::uint8_t, 256> PriorityAndStateList::MakeLookupTable() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    const bool transparent = (v & of::ST_TRANSPARENT_STATE_VALUE) != 0;
    std::uint8_t c;
    if (v & of::ST_FORCE_UNLOAD) c = 2;
    else if (v & of::ST_SELECTED_STATE_VALUE) c = 64;
    else if (v & of::ST_FORCE_LOAD) c = transparent ? 33 : 32;
    else c = transparent ? 5 : 16;
    if (v & of::ST_IGNORE_CUT_PLANE) c = std::uint8_t(c + 128);
    table[v] = c;
  }
  return table;
}

PriorityAndStateList::PriorityAndStateList()
    : mFront(stateBuffer()), mBack(stateBuffer()), mTable(MakeLookupTable()) {}

PriorityAndStateList::~PriorityAndStateList() = default;

void PriorityAndStateList::resize(std::uint32_t elements) {
  qz::qzMutexLocker lock(mMutex);
  mFront->resizeBuffer(elements);
  mBack->resizeBuffer(elements);
  if (!mFront->empty()) std::memset(mFront->editData(), 0, mFront->getRealCPUBufferSizeByte());
  if (!mBack->empty()) std::memset(mBack->editData(), 0, mBack->getRealCPUBufferSizeByte());
  // A failed allocation leaves the buffers empty: map nothing then.
  const std::uint32_t count = mBack->empty() ? 0 : elements;
  // The table never yields 0, so the first real states show up as changes, for example 0 ^ 16 =
  // 16.
  mMapped.assign(count, 0);
  mMapped.shrink_to_fit();
  mOrOfAll = 0;
  mForcedCopy = true;
  mNewData = false;
  mForcedChange = true;
}

std::uint64_t PriorityAndStateList::getMemoryConsumption() const {
  qz::qzMutexLocker lock(mMutex);
  return mFront->getRealCPUBufferSizeByte() + mBack->getRealCPUBufferSizeByte() + mMapped.capacity();
}

bool PriorityAndStateList::wantsStateCopy() const {
  qz::qzMutexLocker lock(mMutex);
  return mForcedCopy;
}

// A refusal leaves mForcedCopy as it was, so wantsStateCopy() keeps asking. A second copy before
// map() overwrites the first.
bool PriorityAndStateList::copyStates(const std::uint8_t* states, std::uint64_t paddedSize) {
  qz::qzMutexLocker lock(mMutex);
  if (!states || mFront->empty() || paddedSize != mFront->getRealCPUBufferSizeByte()) return false;
  std::memcpy(mFront->editData(), states, paddedSize);
  mForcedCopy = false;
  mNewData = true;
  return true;
}

bool PriorityAndStateList::hasNewData() const {
  qz::qzMutexLocker lock(mMutex);
  return mNewData;
}

MappedStateRecord PriorityAndStateList::map() {
  std::uint8_t changed = 0;
  bool fresh = false;
  {
    qz::qzMutexLocker lock(mMutex);
    if (mNewData) {
      std::swap(mFront, mBack);
      mNewData = false;
      fresh = true;
    }
  }
  if (fresh) {
    const std::uint8_t* back = mBack->getData();
    std::uint8_t orOfAll = 0;
    const std::size_t count = mMapped.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t mapped = mTable[back[i]];
      // XOR keeps the bits that differ: 16 turning into 64 adds 80 to the change mask.
      changed = std::uint8_t(changed | (mMapped[i] ^ mapped));
      mMapped[i] = mapped;
      orOfAll = std::uint8_t(orOfAll | mapped);
    }
    mOrOfAll = orOfAll;
  }
  MappedStateRecord record;
  // The record points into mMapped, so its contents hold only until the next map() or resize().
  record.mStates = mMapped.data();
  record.mCount = std::uint32_t(mMapped.size());
  record.mOr = mOrOfAll;
  record.mChanged = changed;
  {
    qz::qzMutexLocker lock(mMutex);
    // After a resize all bits count as changed, once, even if no new states came in.
    if (mForcedChange) record.mChanged = 255;
    mForcedChange = false;
  }
  return record;
}

} // namespace ofLoader
