// Compiled for AVX2 through function attributes, so the rest of the library
// keeps the baseline instruction set; reached only after CPUID said AVX2.
#include <LiveGenGraphics/ofVisualStateTableBufferUpdater.h>

#include <immintrin.h>

namespace of {
namespace {

// Needed on the lambda in updateAll as well as on the methods: the AVX2 intrinsics can only be
// inlined into functions compiled for that target.
#define QZ_AVX2 __attribute__((target("avx2")))

// Handles 32 states at a time. Loads and stores are the unaligned kind, so the buffers need no
// special alignment, but they must extend to a full last block.
class ofVisualStateTableAvx2BufferUpdater final : public ofVisualStateTableBufferUpdaterInterface {
public:
  ofVisualStateTableAvx2BufferUpdater(std::uint8_t* states, std::uint8_t* shadow, std::size_t count)
      : ofVisualStateTableBufferUpdaterInterface(AVX2, 32, states, shadow, count) {}

  // Computes value | (old & ~mask) per byte, the same rule as the table's per-id writes, so value
  // bits outside the mask get set too.
  QZ_AVX2 void updateAll(std::uint8_t mask, std::uint8_t value) override {
    const __m256i keep = _mm256_set1_epi8(char(~mask));
    const __m256i set = _mm256_set1_epi8(char(value));
    auto* p = reinterpret_cast<__m256i*>(mStates);
    const auto update = [&](std::size_t i) QZ_AVX2 {
      _mm256_storeu_si256(p + i, _mm256_or_si256(set, _mm256_and_si256(_mm256_loadu_si256(p + i), keep)));
    };
    // Four blocks a turn keep the store port busy; the loop overhead of one
    // block a turn cost a third of the bandwidth on cache-resident tables.
    std::size_t i = 0;
    // With 10 blocks, two turns cover blocks 0 to 7 and the loop below takes 8 and 9.
    for (; i + 4 <= mBlockCount; i += 4) {
      update(i);
      update(i + 1);
      update(i + 2);
      update(i + 3);
    }
    for (; i < mBlockCount; ++i)
      update(i);
  }
  QZ_AVX2 void resetAll(std::uint8_t bits) override { updateAll(bits, 0); }
  // Setting bits needs no keep mask, so a plain OR saves the AND.
  QZ_AVX2 void setAll(std::uint8_t bits) override {
    const __m256i set = _mm256_set1_epi8(char(bits));
    auto* p = reinterpret_cast<__m256i*>(mStates);
    for (std::size_t i = 0; i < mBlockCount; ++i)
      _mm256_storeu_si256(p + i, _mm256_or_si256(_mm256_loadu_si256(p + i), set));
  }
  // Without both buffers the outputs stay untouched, so the caller has to initialise them. XOR
  // leaves the differing bits: 0101 against 0110 adds 0011 to changed. Each state block is loaded
  // once, so what is compared is also what lands in the shadow.
  QZ_AVX2 void copyAndCompare(std::uint8_t& changedBits, std::uint8_t& usedBits) override {
    if (!mStates || !mShadow)
      return;
    const auto* s = reinterpret_cast<const __m256i*>(mStates);
    auto* d = reinterpret_cast<__m256i*>(mShadow);
    __m256i changed = _mm256_setzero_si256();
    __m256i used = _mm256_setzero_si256();
    for (std::size_t i = 0; i < mBlockCount; ++i) {
      const __m256i v = _mm256_loadu_si256(s + i);
      changed = _mm256_or_si256(changed, _mm256_xor_si256(v, _mm256_loadu_si256(d + i)));
      used = _mm256_or_si256(used, v);
      _mm256_storeu_si256(d + i, v);
    }
    changedBits = reduce(changed);
    usedBits = reduce(used);
  }

private:
  // ORs the upper half onto the lower, then folds 16 bytes to 8, 4, 2 and 1, so the lowest byte
  // ends up with the union of all 32.
  QZ_AVX2 static std::uint8_t reduce(__m256i v) {
    __m128i x = _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_or_si128(x, _mm_srli_si128(x, 8));
    x = _mm_or_si128(x, _mm_srli_si128(x, 4));
    x = _mm_or_si128(x, _mm_srli_si128(x, 2));
    x = _mm_or_si128(x, _mm_srli_si128(x, 1));
    return std::uint8_t(_mm_cvtsi128_si32(x));
  }
};

} // namespace

std::unique_ptr<ofVisualStateTableBufferUpdaterInterface>
impl::createAvx2BufferUpdater(std::uint8_t* states, std::uint8_t* shadow, std::size_t elementCount) {
  return std::make_unique<ofVisualStateTableAvx2BufferUpdater>(states, shadow, elementCount);
}

} // namespace of
