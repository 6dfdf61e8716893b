// Float vector arithmetic and a least-significant-digit radix index sort.
//
// The sort maps each float to an unsigned key whose integer order is the
// float order (negative values: all bits flipped; others: the sign bit
// set), packs key and index into one 64-bit word, and scatters the words
// three times by 11-bit digits (2048 buckets, low digit first). Every pass
// is a stable counting scatter, so equal keys keep their index order. A
// pass whose digit is the same for every key is skipped: distances of a
// scene often share their high bits.

#include <QzIppLib/QzIppLibVector.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kDigitBits = 11;
constexpr int kBuckets = 1 << kDigitBits;
constexpr int kPasses = 3; // 33 bits cover the 32 of the key
constexpr int kCountBytes = kPasses * kBuckets * int(sizeof(std::uint32_t));

template <typename T> T* mallocOf(int length) {
  if (length <= 0 || length > INT_MAX / int(sizeof(T))) return nullptr;
  return reinterpret_cast<T*>(ippsMalloc_8u(length * int(sizeof(T))));
}

std::uint32_t orderedBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (bits == 0x80000000u) bits = 0; // -0 sorts with +0
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

} // namespace

Ipp32f* ippsMalloc_32f(int length) { return mallocOf<Ipp32f>(length); }

Ipp32s* ippsMalloc_32s(int length) { return mallocOf<Ipp32s>(length); }

IppStatus ippsSubC_32f(const Ipp32f* src, Ipp32f value, Ipp32f* dst, int length) {
  if (!src || !dst) return ippStsNullPtrErr;
  if (length <= 0) return ippStsSizeErr;
  for (int i = 0; i < length; ++i) dst[i] = src[i] - value;
  return ippStsNoErr;
}

IppStatus ippsMul_32f_I(const Ipp32f* src, Ipp32f* srcDst, int length) {
  if (!src || !srcDst) return ippStsNullPtrErr;
  if (length <= 0) return ippStsSizeErr;
  for (int i = 0; i < length; ++i) srcDst[i] *= src[i];
  return ippStsNoErr;
}

IppStatus ippsAdd_32f_I(const Ipp32f* src, Ipp32f* srcDst, int length) {
  if (!src || !srcDst) return ippStsNullPtrErr;
  if (length <= 0) return ippStsSizeErr;
  for (int i = 0; i < length; ++i) srcDst[i] += src[i];
  return ippStsNoErr;
}

IppStatus ippsSortRadixIndexGetBufferSize_32f(int length, int* size) {
  if (!size) return ippStsNullPtrErr;
  if (length <= 0) return ippStsSizeErr;
  // Two arrays of 64-bit words, the digit counts and the alignment slack.
  constexpr int kWord = int(sizeof(std::uint64_t));
  constexpr int kFixed = kCountBytes + kWord;
  if (length > (INT_MAX - kFixed) / (2 * kWord)) return ippStsSizeErr;
  *size = 2 * kWord * length + kFixed;
  return ippStsNoErr;
}

IppStatus ippsSortRadixIndexAscend_32f(const Ipp32f* src, Ipp32s srcStrideBytes, Ipp32s* dstIndex,
                                       int length, Ipp8u* buffer) {
  if (!src || !dstIndex || !buffer) return ippStsNullPtrErr;
  if (length <= 0) return ippStsSizeErr;
  if (srcStrideBytes < int(sizeof(Ipp32f)) || srcStrideBytes % int(sizeof(Ipp32f)) != 0)
    return ippStsStepErr;

  auto address = reinterpret_cast<std::uintptr_t>(buffer);
  address = (address + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t) * sizeof(std::uint64_t);
  auto* words = reinterpret_cast<std::uint64_t*>(address);
  std::uint64_t* spare = words + length;
  auto* counts = reinterpret_cast<std::uint32_t(*)[kBuckets]>(spare + length);

  // One read of the keys fills the words and the three digit histograms.
  static_assert(kDigitBits * kPasses >= 32, "the digits must cover the key");
  std::memset(counts, 0, kCountBytes);
  const std::ptrdiff_t stride = srcStrideBytes / std::ptrdiff_t(sizeof(Ipp32f));
  for (int i = 0; i < length; ++i) {
    const std::uint32_t key = orderedBits(src[std::ptrdiff_t(i) * stride]);
    words[i] = (std::uint64_t(key) << 32) | std::uint32_t(i);
    for (int p = 0; p < kPasses; ++p) ++counts[p][(key >> (p * kDigitBits)) & (kBuckets - 1)];
  }

  for (int p = 0; p < kPasses; ++p) {
    const int shift = 32 + p * kDigitBits;
    const std::uint32_t firstDigit = std::uint32_t(words[0] >> shift) & (kBuckets - 1);
    if (counts[p][firstDigit] == std::uint32_t(length)) continue;
    std::uint32_t offset = 0;
    for (std::uint32_t& count : counts[p]) {
      const std::uint32_t n = count;
      count = offset;
      offset += n;
    }
    for (int i = 0; i < length; ++i) {
      const std::uint64_t word = words[i];
      spare[counts[p][std::uint32_t(word >> shift) & (kBuckets - 1)]++] = word;
    }
    std::uint64_t* swap = words;
    words = spare;
    spare = swap;
  }
  for (int i = 0; i < length; ++i) dstIndex[i] = Ipp32s(std::uint32_t(words[i]));
  return ippStsNoErr;
}
