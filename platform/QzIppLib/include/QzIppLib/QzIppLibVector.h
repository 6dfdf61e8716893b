#pragma once

// Vector primitives over 32-bit floats and integers: aligned buffers, the
// element-wise arithmetic the search result controller runs on every frame
// (squared distances to the camera) and a stable index sort by ascending
// key. Same library and same rules as QzIppLib.h: C linkage, any thread, a
// call touches nothing but its arguments, failures are negative status
// codes, nothing is logged and nothing throws.

#include <QzIppLib/QzIppLib.h>

extern "C" {

typedef float Ipp32f;
typedef int Ipp32s;

/// `length` floats (or ints) aligned to 64 bytes; null for a length <= 0,
/// for a byte size beyond int, or when memory is short. Freed with ippsFree.
QZIPPLIB_EXPORT Ipp32f* ippsMalloc_32f(int length);
QZIPPLIB_EXPORT Ipp32s* ippsMalloc_32s(int length);

/// dst[i] = src[i] - value for i < length. src and dst may be the same
/// buffer (not otherwise overlapping).
QZIPPLIB_EXPORT IppStatus ippsSubC_32f(const Ipp32f* src, Ipp32f value, Ipp32f* dst, int length);
/// srcDst[i] *= src[i]; src may be srcDst itself (squares).
QZIPPLIB_EXPORT IppStatus ippsMul_32f_I(const Ipp32f* src, Ipp32f* srcDst, int length);
/// srcDst[i] += src[i]; src may be srcDst itself.
QZIPPLIB_EXPORT IppStatus ippsAdd_32f_I(const Ipp32f* src, Ipp32f* srcDst, int length);

/// Bytes of work buffer ippsSortRadixIndexAscend_32f needs for `length`
/// keys, in *size.
QZIPPLIB_EXPORT IppStatus ippsSortRadixIndexGetBufferSize_32f(int length, int* size);

/// Writes to dstIndex[0 .. length) the indices 0 .. length-1 of the keys
/// ordered by ascending value; the key of index i is the float at byte
/// offset i * srcStrideBytes from src (srcStrideBytes >= 4, a multiple of
/// 4). The sort is stable: equal keys keep their index order, and -0 equals
/// +0. Infinities sort at their ends; NaNs with the sign bit set sort
/// before everything, the others after everything. buffer holds at least
/// what ippsSortRadixIndexGetBufferSize_32f reports (null when that is 0).
QZIPPLIB_EXPORT IppStatus ippsSortRadixIndexAscend_32f(const Ipp32f* src, Ipp32s srcStrideBytes,
                                                       Ipp32s* dstIndex, int length, Ipp8u* buffer);

} // extern "C"
