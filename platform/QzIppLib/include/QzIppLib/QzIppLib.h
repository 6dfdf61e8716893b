#pragma once

// The image primitives library the viewer kernel (and later the picture
// tools) call for aligned pixel buffers and for reducing supersampled tiles.
// Plain C++ of ours: only what the callers use is here, with C linkage and
// the names and argument order they call.
//
// Every function may run on any thread; a call touches nothing but its
// arguments. Failures are the negative status codes below; nothing is
// logged and nothing throws.

#include <QzIppLib/QzIppLibExport.h>

#include <cstddef>

extern "C" {

typedef unsigned char Ipp8u;
typedef int IppStatus;

struct IppiSize {
  int width;
  int height;
};

struct IppiRect {
  int x;
  int y;
  int width;
  int height;
};

enum : IppStatus {
  ippStsNoErr = 0,
  ippStsSizeErr = -6,
  ippStsNullPtrErr = -8,
  ippStsNoMemErr = -9,
  ippStsStepErr = -14,
  ippStsInterpolationErr = -22,
  ippStsResizeFactorErr = -23,
  ippStsResizeNoOperationErr = -24
};

enum {
  /// The source pixel at offset S/2 of each S x S block.
  IPPI_INTER_NN = 1,
  /// The exact mean of each S x S block, rounded half up:
  /// (sum + S*S/2) / (S*S).
  IPPI_INTER_SUPER = 8
};

/// `length` bytes aligned to 64; null for a length <= 0 or when memory is
/// short. Freed with ippsFree only.
QZIPPLIB_EXPORT Ipp8u* ippsMalloc_8u(int length);
/// Null is ignored.
QZIPPLIB_EXPORT void ippsFree(void* pointer);

/// The work buffer that ippiResizeSqrPixel needs to reduce srcRoi to dstRoi
/// with that channel count and interpolation, in *size: 0 for nearest
/// neighbour (no buffer is used), a row of sums for super-sampling.
QZIPPLIB_EXPORT IppStatus ippiResizeGetBufSize(IppiRect srcRoi, IppiRect dstRoi, int channels, int interpolation,
                                               int* size);

/// Reduces the srcRoi part of the source image (srcSize pixels, rows
/// srcStep bytes apart, first row first) by whole factors S = 1 / xFactor
/// horizontally and 1 / yFactor vertically (1 <= S <= 64; the factors must
/// be such reciprocals and both shifts 0) into the dstRoi part of the
/// destination (rows dstStep bytes apart). Destination pixel (i, j) of the
/// region is made from the source block at (srcRoi.x + i*Sx, srcRoi.y +
/// j*Sy); only whole blocks inside srcRoi count, so min(dstRoi.width,
/// srcRoi.width / Sx) by min(dstRoi.height, srcRoi.height / Sy) pixels are
/// written, nothing else. Channels are 8-bit, three (C3R) or four (C4R) a
/// pixel, each reduced on its own. buffer holds at least what
/// ippiResizeGetBufSize reports (it may be null when that is 0).
QZIPPLIB_EXPORT IppStatus ippiResizeSqrPixel_8u_C3R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                                    Ipp8u* dst, int dstStep, IppiRect dstRoi, double xFactor,
                                                    double yFactor, double xShift, double yShift, int interpolation,
                                                    Ipp8u* buffer);
QZIPPLIB_EXPORT IppStatus ippiResizeSqrPixel_8u_C4R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                                    Ipp8u* dst, int dstStep, IppiRect dstRoi, double xFactor,
                                                    double yFactor, double xShift, double yShift, int interpolation,
                                                    Ipp8u* buffer);

} // extern "C"
