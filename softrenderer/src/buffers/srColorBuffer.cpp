/*
 * Owns a 32-bit-per-pixel colour array and fills it either with zeros or with one packed colour. A
 * resize to new dimensions drops the old pixels and leaves the new array uncleared, so a clear has
 * to follow before pixels are read.
 */
#include <qzSoftwareRenderer/srColorBuffer.h>

#include "srAlignedMemory.h"

#include <emmintrin.h>

#include <algorithm>

namespace sr {

namespace {
// Clamping comes before the conversion because an out-of-range float has no defined unsigned
// value. The fraction is cut off: 0.5 gives 127.5, hence 127.
std::uint32_t toByte(float component) {
  return std::uint32_t(std::max(0.0f, std::min(255.0f * component, 255.0f)));
}
} // namespace

srColorBuffer::~srColorBuffer() { impl::alignedFree(data); }

void srColorBuffer::resize(std::uint32_t newWidth, std::uint32_t newHeight) {
  if (newWidth == width && newHeight == height) return;
  impl::alignedFree(data);
  width = newWidth;
  height = newHeight;
  data = impl::alignedAlloc<unsigned char>(std::size_t(width) * height * 4);
}

void srColorBuffer::clear() { impl::zeroWords(data, std::size_t(width) * height); }

// Opaque red packs to 0xFFFF0000.
std::uint32_t srColorBuffer::PackColor(const Wm4::ColorRGBA& color) {
  return toByte(color.A()) << 24 | toByte(color.R()) << 16 | toByte(color.G()) << 8 | toByte(color.B());
}

void srColorBuffer::clear(const Wm4::ColorRGBA& color) {
  if (!data) return;
  const __m128i word = _mm_set1_epi32(int(PackColor(color)));
  // The allocation is rounded up to 16 bytes, so the last group of four
  // words stays inside it.
  const std::size_t groups = (std::size_t(width) * height + 3) / 4;
  auto* out = reinterpret_cast<__m128i*>(data);
  for (std::size_t i = 0; i < groups; ++i) _mm_store_si128(out + i, word);
}

} // namespace sr
