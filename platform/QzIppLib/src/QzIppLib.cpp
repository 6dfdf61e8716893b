// Aligned buffers and whole-factor image reduction.
//
// Super-sampling is a box filter: each destination byte is the mean of the
// S x S source bytes of its channel, rounded half up. One destination row
// at a time, the Sy source rows are first added column by column into a row
// of 16-bit sums (Sy * 255 fits for Sy <= 64), a loop the compiler turns
// into wide vector adds; the row of sums is then folded Sx pixels at a time.
// The common square factors 2, 4 and 8 are compiled as their own loops, so
// that the fold is unrolled and the division by S*S is a shift.

#include <QzIppLib/QzIppLib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kAlignment = 64;
constexpr int kMaxFactor = 64;

struct Reduction {
  const Ipp8u* src;
  std::ptrdiff_t srcStep;
  Ipp8u* dst;
  std::ptrdiff_t dstStep;
  int width;  // destination pixels written per row
  int height; // destination rows written
  int sx;
  int sy;
};

// S when factor is 1 / S for a whole S in 1 .. kMaxFactor, else 0.
int wholeFactor(double factor) {
  if (!(factor > 0.0) || !std::isfinite(factor)) return 0;
  const double inverse = 1.0 / factor;
  const long s = std::lround(inverse);
  if (s < 1 || s > kMaxFactor || std::fabs(inverse - double(s)) > 1e-9 * double(s)) return 0;
  return int(s);
}

template <int C, int SX, int SY> void superSample(const Reduction& r, std::uint16_t* sums) {
  const int sx = SX ? SX : r.sx;
  const int sy = SY ? SY : r.sy;
  const std::uint32_t area = std::uint32_t(sx) * std::uint32_t(sy);
  const std::uint32_t half = area / 2;
  const int count = r.width * sx * C;
  for (int j = 0; j < r.height; ++j) {
    const Ipp8u* row = r.src + std::ptrdiff_t(j) * sy * r.srcStep;
    for (int k = 0; k < count; ++k) sums[k] = row[k];
    for (int q = 1; q < sy; ++q) {
      row += r.srcStep;
      for (int k = 0; k < count; ++k) sums[k] = std::uint16_t(sums[k] + row[k]);
    }
    Ipp8u* out = r.dst + std::ptrdiff_t(j) * r.dstStep;
    const std::uint16_t* block = sums;
    for (int i = 0; i < r.width; ++i, block += sx * C, out += C) {
      for (int c = 0; c < C; ++c) {
        std::uint32_t total = 0;
        for (int q = 0; q < sx; ++q) total += block[q * C + c];
        out[c] = Ipp8u((total + half) / area);
      }
    }
  }
}

template <int C> void nearest(const Reduction& r) {
  for (int j = 0; j < r.height; ++j) {
    const Ipp8u* in = r.src + (std::ptrdiff_t(j) * r.sy + r.sy / 2) * r.srcStep + std::ptrdiff_t(r.sx / 2) * C;
    Ipp8u* out = r.dst + std::ptrdiff_t(j) * r.dstStep;
    const std::ptrdiff_t stride = std::ptrdiff_t(r.sx) * C;
    for (int i = 0; i < r.width; ++i, in += stride, out += C) std::memcpy(out, in, C);
  }
}

template <int C> void superSampleAny(const Reduction& r, std::uint16_t* sums) {
  if (r.sx == r.sy) {
    switch (r.sx) {
    case 2: return superSample<C, 2, 2>(r, sums);
    case 4: return superSample<C, 4, 4>(r, sums);
    case 8: return superSample<C, 8, 8>(r, sums);
    default: break;
    }
  }
  superSample<C, 0, 0>(r, sums);
}

bool inside(const IppiRect& rect, int width, int height) {
  return rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 && rect.x <= width - rect.width &&
         rect.y <= height - rect.height;
}

template <int C>
IppStatus resize(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep,
                 IppiRect dstRoi, double xFactor, double yFactor, double xShift, double yShift, int interpolation,
                 Ipp8u* buffer) {
  if (!src || !dst) return ippStsNullPtrErr;
  if (srcSize.width <= 0 || srcSize.height <= 0 || !inside(srcRoi, srcSize.width, srcSize.height) ||
      dstRoi.x < 0 || dstRoi.y < 0 || dstRoi.width <= 0 || dstRoi.height <= 0)
    return ippStsSizeErr;
  if (std::int64_t(srcStep) < std::int64_t(srcSize.width) * C ||
      std::int64_t(dstStep) < (std::int64_t(dstRoi.x) + dstRoi.width) * C)
    return ippStsStepErr;
  if (interpolation != IPPI_INTER_NN && interpolation != IPPI_INTER_SUPER) return ippStsInterpolationErr;
  const int sx = wholeFactor(xFactor);
  const int sy = wholeFactor(yFactor);
  if (!sx || !sy || xShift != 0.0 || yShift != 0.0) return ippStsResizeFactorErr;

  Reduction r;
  r.width = dstRoi.width < srcRoi.width / sx ? dstRoi.width : srcRoi.width / sx;
  r.height = dstRoi.height < srcRoi.height / sy ? dstRoi.height : srcRoi.height / sy;
  if (r.width <= 0 || r.height <= 0) return ippStsResizeNoOperationErr;
  r.src = src + std::ptrdiff_t(srcRoi.y) * srcStep + std::ptrdiff_t(srcRoi.x) * C;
  r.srcStep = srcStep;
  r.dst = dst + std::ptrdiff_t(dstRoi.y) * dstStep + std::ptrdiff_t(dstRoi.x) * C;
  r.dstStep = dstStep;
  r.sx = sx;
  r.sy = sy;
  if (interpolation == IPPI_INTER_NN || (sx == 1 && sy == 1)) {
    nearest<C>(r);
    return ippStsNoErr;
  }
  if (!buffer) return ippStsNullPtrErr;
  // The sums are 16-bit: the caller's buffer is only byte-aligned.
  if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(std::uint16_t) != 0) ++buffer;
  superSampleAny<C>(r, reinterpret_cast<std::uint16_t*>(buffer));
  return ippStsNoErr;
}

} // namespace

extern "C" {

Ipp8u* ippsMalloc_8u(int length) {
  if (length <= 0) return nullptr;
  // aligned_alloc wants a multiple of the alignment.
  const std::size_t size = (std::size_t(length) + kAlignment - 1) / kAlignment * kAlignment;
  return static_cast<Ipp8u*>(std::aligned_alloc(kAlignment, size));
}

void ippsFree(void* pointer) { std::free(pointer); }

IppStatus ippiResizeGetBufSize(IppiRect srcRoi, IppiRect dstRoi, int channels, int interpolation, int* size) {
  if (!size) return ippStsNullPtrErr;
  if (srcRoi.width <= 0 || srcRoi.height <= 0 || dstRoi.width <= 0 || dstRoi.height <= 0 || channels < 1 ||
      channels > 4)
    return ippStsSizeErr;
  if (interpolation == IPPI_INTER_NN) {
    *size = 0;
    return ippStsNoErr;
  }
  if (interpolation != IPPI_INTER_SUPER) return ippStsInterpolationErr;
  // One 16-bit sum per source byte of a row, and a byte to align them.
  const std::int64_t bytes = std::int64_t(srcRoi.width) * channels * 2 + 1;
  if (bytes > 0x7FFFFFFF) return ippStsSizeErr;
  *size = int(bytes);
  return ippStsNoErr;
}

IppStatus ippiResizeSqrPixel_8u_C3R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                    int dstStep, IppiRect dstRoi, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* buffer) {
  return resize<3>(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift,
                   interpolation, buffer);
}

IppStatus ippiResizeSqrPixel_8u_C4R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                    int dstStep, IppiRect dstRoi, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* buffer) {
  return resize<4>(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift,
                   interpolation, buffer);
}

} // extern "C"
