#include "qzIndexDeltaCoding.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz::impl {

namespace {

#if defined(__SSE2__)
// Four differences become four indices by an in-register prefix sum (two
// shifted adds) on top of the index before them; the last lane carries on.
inline __m128i accumulate(__m128i differences, __m128i& carry) {
  differences = _mm_add_epi32(differences, _mm_slli_si128(differences, 4));
  differences = _mm_add_epi32(differences, _mm_slli_si128(differences, 8));
  const __m128i indices = _mm_add_epi32(differences, carry);
  carry = _mm_shuffle_epi32(indices, _MM_SHUFFLE(3, 3, 3, 3));
  return indices;
}

// Eight 16-bit differences, sign-extended to 32 bits, into eight indices.
inline void accumulateShorts(__m128i shorts, __m128i& carry, std::int32_t* out) {
  const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(shorts, shorts), 16);
  const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(shorts, shorts), 16);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), accumulate(low, carry));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), accumulate(high, carry));
}

// The whole blocks of differences, as many as fill vectors; answers how many
// indices were written.
int decodeVectors(const unsigned char* bytes, int width, int count, std::uint32_t& previous, std::int32_t* out) {
  __m128i carry = _mm_set1_epi32(std::int32_t(previous));
  int done = 0;
  if (width == 1) {
    for (; done + 16 <= count; done += 16, bytes += 16) {
      const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      accumulateShorts(_mm_srai_epi16(_mm_unpacklo_epi8(raw, raw), 8), carry, out + done);
      accumulateShorts(_mm_srai_epi16(_mm_unpackhi_epi8(raw, raw), 8), carry, out + done + 8);
    }
  } else if (width == 2) {
    for (; done + 8 <= count; done += 8, bytes += 16)
      accumulateShorts(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), carry, out + done);
  } else {
    for (; done + 4 <= count; done += 4, bytes += 16) {
      const __m128i differences = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), accumulate(differences, carry));
    }
  }
  previous = std::uint32_t(_mm_cvtsi128_si32(carry));
  return done;
}
#endif

} // namespace

std::uint32_t decodeIndexDifferences(const unsigned char* bytes, int width, int count, std::uint32_t previous,
                                     std::int32_t* out) {
  int i = 0;
#if defined(__SSE2__)
  // Indices come in millions per mesh: most of them go four at a time.
  i = decodeVectors(bytes, width, count, previous, out);
  bytes += std::ptrdiff_t(i) * width;
#endif
  for (; i < count; ++i, bytes += width) {
    std::uint32_t difference;
    if (width == 1) {
      difference = std::uint32_t(std::int32_t(std::int8_t(bytes[0])));
    } else if (width == 2) {
      difference = std::uint32_t(std::int32_t(std::int16_t(std::uint16_t(bytes[0] | bytes[1] << 8))));
    } else {
      difference = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                   std::uint32_t(bytes[3]) << 24;
    }
    previous += difference;
    out[i] = std::int32_t(previous);
  }
  return previous;
}

} // namespace qz::impl
