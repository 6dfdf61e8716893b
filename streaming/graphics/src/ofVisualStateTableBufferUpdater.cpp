/*
 * Provides the bulk operations on the state bytes in SSE2 and plain 64-bit versions, and picks the
 * version to use. Create tries the kinds in turn through CreateKind, which asks the CPU
 * information first and also covers the AVX2 version. The shared constructor turns an element
 * count into whole blocks, and the loops run over those blocks, so both buffers must be padded to
 * the block size. The versions differ in speed and block size but follow the same rule per byte.
 */
#include <LiveGenGraphics/ofVisualStateTableBufferUpdater.h>

#include "ofGraphicsTestAccess.h"

#include <qzSystem/qzCPUInfo.h>

#include <emmintrin.h>

#include <atomic>
#include <cstring>

namespace of {

namespace {

// A value of -1 means no kind is forced.
std::atomic<int> gForcedKind{-1};

class ofVisualStateTableSse2BufferUpdater final : public ofVisualStateTableBufferUpdaterInterface {
public:
  ofVisualStateTableSse2BufferUpdater(std::uint8_t* states, std::uint8_t* shadow, std::size_t count)
      : ofVisualStateTableBufferUpdaterInterface(SSE2, 16, states, shadow, count) {}

  // The new byte is value | (old & ~mask). A mask of 0 keeps the old bits and only adds value,
  // while a value of 0 only clears; setAll and resetAll rely on this.
  void updateAll(std::uint8_t mask, std::uint8_t value) override {
    const __m128i keep = _mm_set1_epi8(char(~mask));
    const __m128i set = _mm_set1_epi8(char(value));
    auto* p = reinterpret_cast<__m128i*>(mStates);
    for (std::size_t i = 0; i < mBlockCount; ++i)
      _mm_storeu_si128(p + i, _mm_or_si128(set, _mm_and_si128(_mm_loadu_si128(p + i), keep)));
  }
  void resetAll(std::uint8_t bits) override { updateAll(bits, 0); }
  void setAll(std::uint8_t bits) override { updateAll(0, bits); }
  // Collects the bits that differ in any byte and the bits in use in any byte, while copying
  // states to the shadow. The outputs are written only if both buffers exist.
  void copyAndCompare(std::uint8_t& changedBits, std::uint8_t& usedBits) override {
    if (!mStates || !mShadow)
      return;
    const auto* s = reinterpret_cast<const __m128i*>(mStates);
    auto* d = reinterpret_cast<__m128i*>(mShadow);
    __m128i changed = _mm_setzero_si128();
    __m128i used = _mm_setzero_si128();
    for (std::size_t i = 0; i < mBlockCount; ++i) {
      const __m128i v = _mm_loadu_si128(s + i);
      changed = _mm_or_si128(changed, _mm_xor_si128(v, _mm_loadu_si128(d + i)));
      used = _mm_or_si128(used, v);
      _mm_storeu_si128(d + i, v);
    }
    changedBits = reduce(changed);
    usedBits = reduce(used);
  }

private:
  // Each shift, counted in bytes, halves the span still to be merged, until byte 0 holds the OR of
  // all 16.
  static std::uint8_t reduce(__m128i x) {
    x = _mm_or_si128(x, _mm_srli_si128(x, 8));
    x = _mm_or_si128(x, _mm_srli_si128(x, 4));
    x = _mm_or_si128(x, _mm_srli_si128(x, 2));
    x = _mm_or_si128(x, _mm_srli_si128(x, 1));
    return std::uint8_t(_mm_cvtsi128_si32(x));
  }
};

// Words are moved with memcpy: the byte buffers carry no 64-bit objects.
inline std::uint64_t loadWord(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline void storeWord(std::uint8_t* p, std::uint64_t w) { std::memcpy(p, &w, 8); }
// The multiplication puts the byte into each of the eight positions: 0x21 becomes
// 0x2121212121212121. No position exceeds 255, so nothing carries over.
inline std::uint64_t replicate(std::uint8_t byte) { return std::uint64_t(byte) * 0x0101010101010101ull; }
// Folds the eight bytes onto the lowest; the cast drops the partly merged upper ones.
inline std::uint8_t reduceWord(std::uint64_t w) {
  w |= w >> 32;
  w |= w >> 16;
  w |= w >> 8;
  return std::uint8_t(w);
}

class ofVisualStateTableUInt64BufferUpdater final : public ofVisualStateTableBufferUpdaterInterface {
public:
  ofVisualStateTableUInt64BufferUpdater(std::uint8_t* states, std::uint8_t* shadow, std::size_t count)
      : ofVisualStateTableBufferUpdaterInterface(UInt64, 8, states, shadow, count) {}

  void updateAll(std::uint8_t mask, std::uint8_t value) override {
    const std::uint64_t keep = replicate(std::uint8_t(~mask));
    const std::uint64_t set = replicate(value);
    for (std::size_t i = 0; i < mBlockCount; ++i)
      storeWord(mStates + 8 * i, set | (loadWord(mStates + 8 * i) & keep));
  }
  void resetAll(std::uint8_t bits) override { updateAll(bits, 0); }
  void setAll(std::uint8_t bits) override { updateAll(0, bits); }
  void copyAndCompare(std::uint8_t& changedBits, std::uint8_t& usedBits) override {
    if (!mStates || !mShadow)
      return;
    std::uint64_t changed = 0, used = 0;
    std::size_t i = 0;
    const std::size_t bytes = 8 * mBlockCount;
    // True if the two ranges share no byte. If they overlap, i stays 0 and the one-word loop does
    // the whole table.
    const bool apart = mStates + bytes <= mShadow || mShadow + bytes <= mStates;
    if (apart) {
      // Four words a step: independent loads the compiler can pair.
      for (; i + 4 <= mBlockCount; i += 4) {
        std::uint64_t v[4];
        std::memcpy(v, mStates + 8 * i, 32);
        for (int k = 0; k < 4; ++k) {
          changed |= v[k] ^ loadWord(mShadow + 8 * (i + k));
          used |= v[k];
        }
        std::memcpy(mShadow + 8 * i, v, 32);
      }
    }
    // Takes what the four-word loop left, at most three words if the buffers are apart: of 10
    // blocks, these are 8 and 9.
    for (; i < mBlockCount; ++i) {
      const std::uint64_t v = loadWord(mStates + 8 * i);
      changed |= v ^ loadWord(mShadow + 8 * i);
      used |= v;
      storeWord(mShadow + 8 * i, v);
    }
    changedBits = reduceWord(changed);
    usedBits = reduceWord(used);
  }
};

} // namespace

// Rounds up to whole blocks: 100 elements make 4 blocks of 32 bytes, 7 of 16 or 13 of 8, touching
// 128, 112 or 104 bytes.
ofVisualStateTableBufferUpdaterInterface::ofVisualStateTableBufferUpdaterInterface(
    tKind kind, std::size_t blockSize, std::uint8_t* states, std::uint8_t* shadow, std::size_t elementCount)
    : mStates(states), mShadow(shadow), mBlockCount((elementCount + blockSize - 1) / blockSize), mKind(kind),
      mBlockSize(blockSize) {
  // With no blocks the bulk loops have nothing to run over, so null states are never dereferenced.
  if (!states)
    mBlockCount = 0;
}

ofVisualStateTableBufferUpdaterInterface::~ofVisualStateTableBufferUpdaterInterface() = default;

const char* ofVisualStateTableBufferUpdaterInterface::getName() const {
  switch (mKind) {
  case AVX2:
    return "AVX2";
  case SSE2:
    return "SSE2";
  default:
    return "UInt64";
  }
}

// The 64-bit version needs no special instructions and is available everywhere, which gives Create
// its last resort.
bool ofVisualStateTableBufferUpdaterInterface::IsKindAvailable(tKind kind) {
  const auto& cpu = qz::qzSystemUtils::GetCPUInfo();
  switch (kind) {
  case AVX2:
    return cpu.isInstructionSetAvailable(qz::qzSystemUtils::CPUInfo::AVX2);
  case SSE2:
    return cpu.isInstructionSetAvailable(qz::qzSystemUtils::CPUInfo::SSE2);
  default:
    return true;
  }
}

// Returns null for a kind the CPU lacks, before any code for that instruction set can run.
std::unique_ptr<ofVisualStateTableBufferUpdaterInterface>
ofVisualStateTableBufferUpdaterInterface::CreateKind(tKind kind, std::uint8_t* states, std::uint8_t* shadow,
                                                     std::size_t elementCount) {
  if (!IsKindAvailable(kind))
    return nullptr;
  switch (kind) {
  case AVX2:
    return impl::createAvx2BufferUpdater(states, shadow, elementCount);
  case SSE2:
    return std::make_unique<ofVisualStateTableSse2BufferUpdater>(states, shadow, elementCount);
  default:
    return std::make_unique<ofVisualStateTableUInt64BufferUpdater>(states, shadow, elementCount);
  }
}

std::unique_ptr<ofVisualStateTableBufferUpdaterInterface>
ofVisualStateTableBufferUpdaterInterface::Create(std::uint8_t* states, std::uint8_t* shadow,
                                                 std::size_t elementCount) {
  const int forced = gForcedKind.load();
  // The numeric order of tKind is the order of preference. A forced kind is only the starting
  // point: if the CPU lacks it, the search goes on to the kinds after it. UInt64 ends the range
  // and is always available.
  for (int kind = forced >= 0 ? forced : int(AVX2); kind <= int(UInt64); ++kind)
    if (auto updater = CreateKind(tKind(kind), states, shadow, elementCount))
      return updater;
  return nullptr;
}

void impl::ForceVisualStateUpdaterKind(int kind) {
  using Updater = ofVisualStateTableBufferUpdaterInterface;
  // A number outside the range of kinds removes the forcing. Updaters that already exist keep
  // their kind, since the value is read only in Create.
  gForcedKind.store(kind >= int(Updater::AVX2) && kind <= int(Updater::UInt64) ? kind : -1);
}

} // namespace of
