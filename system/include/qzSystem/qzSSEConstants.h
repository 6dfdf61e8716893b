#pragma once

// Read-only 128-bit constants for vectorised code in every deliverable: four
// 32-bit lanes in the SSE register format, lane 0 at the lowest address.
// They are global data of the system library, outside any namespace, and
// their values are part of the library's interface.
//
// Everything except the ten lane masks holds its value from the moment the
// library is loaded. The lane masks (sSSE_FF_FF_FF_FF ... sSSE_0_0_0_FF) are
// zero until the first qz::initializeQzSystem and never change afterwards;
// they are declared writable only so that initialisation can fill them:
// treat them as constants. Any thread may read them once the library is up.

#include <qzSystem/qzSystemExport.h>

#include <emmintrin.h>
#include <xmmintrin.h>

// Floating-point constants, all four lanes equal.
extern QZSYSTEM_EXPORT const __m128 sSSEZero;
extern QZSYSTEM_EXPORT const __m128 sSSEOne;
extern QZSYSTEM_EXPORT const __m128 sSSETwo;
extern QZSYSTEM_EXPORT const __m128 sSSEThree;
extern QZSYSTEM_EXPORT const __m128 sSSEFour;
extern QZSYSTEM_EXPORT const __m128 sSSETen;
extern QZSYSTEM_EXPORT const __m128 sSSEHalf;
extern QZSYSTEM_EXPORT const __m128 sSSEMOne;
extern QZSYSTEM_EXPORT const __m128 sSSEMTwo;
extern QZSYSTEM_EXPORT const __m128 sSSEAlmostOne;
extern QZSYSTEM_EXPORT const __m128 sSSEDelta;
extern QZSYSTEM_EXPORT const __m128 sSSEFromPurcent;
extern QZSYSTEM_EXPORT const __m128 sSSEToPurcent;
extern QZSYSTEM_EXPORT const __m128 sSSEMillion;
extern QZSYSTEM_EXPORT const __m128 sSSEPow;
extern QZSYSTEM_EXPORT const __m128 sSSERed;
extern QZSYSTEM_EXPORT const __m128 sSSEWhite;
extern QZSYSTEM_EXPORT const __m128 sSSEHalfWhite;
extern QZSYSTEM_EXPORT const __m128 sSSE_255_Div;
extern QZSYSTEM_EXPORT const __m128 sSSEPi;
extern QZSYSTEM_EXPORT const __m128 sSSEPi_Over_Two;
extern QZSYSTEM_EXPORT const __m128 sSSEPi_Over_Four;
extern QZSYSTEM_EXPORT const __m128 sSSEReflecMagicNumber;
/// 1.0e12, a "large enough" bound for coordinates; not the largest float.
extern QZSYSTEM_EXPORT const __m128 sSSE_FLT_MAX;
extern QZSYSTEM_EXPORT const __m128 sSSE_MINUS_FLT_MAX;
/// The largest finite float and its negative.
extern QZSYSTEM_EXPORT const __m128 sSSE_MATH_FLT_MAX;
extern QZSYSTEM_EXPORT const __m128 sSSE_MATH_MINUS_FLT_MAX;

// Bit patterns.
extern QZSYSTEM_EXPORT const __m128 sSSESignBitMask;
extern QZSYSTEM_EXPORT const __m128i sSSEMaskRound;
extern QZSYSTEM_EXPORT const __m128 sSSEMaskRoundFloat;
extern QZSYSTEM_EXPORT const __m128 sSSE_ALL_BIT_ONE;

// Signed 32-bit integer constants, all four lanes equal.
extern QZSYSTEM_EXPORT const __m128i sZeroI;
extern QZSYSTEM_EXPORT const __m128i sSSEOneI;
extern QZSYSTEM_EXPORT const __m128i sSSEThreeI;
extern QZSYSTEM_EXPORT const __m128i sSSEFirst;
extern QZSYSTEM_EXPORT const __m128i sSSERedI;
extern QZSYSTEM_EXPORT const __m128i sSSEHalfWhiteI;

// Lane masks. The name lists the lanes from lane 3 down to lane 0, in the
// argument order of _mm_set_ps; FF is a lane with all bits set.
extern QZSYSTEM_EXPORT __m128 sSSE_FF_FF_FF_FF;
extern QZSYSTEM_EXPORT __m128 sSSE_0_FF_FF_FF;
extern QZSYSTEM_EXPORT __m128 sSSE_FF_0_FF_FF;
extern QZSYSTEM_EXPORT __m128 sSSE_FF_FF_0_FF;
extern QZSYSTEM_EXPORT __m128 sSSE_FF_FF_FF_0;
extern QZSYSTEM_EXPORT __m128 sSSE_FF_FF_0_0;
extern QZSYSTEM_EXPORT __m128 sSSE_FF_0_0_0;
extern QZSYSTEM_EXPORT __m128 sSSE_0_FF_0_0;
extern QZSYSTEM_EXPORT __m128 sSSE_0_0_FF_0;
extern QZSYSTEM_EXPORT __m128 sSSE_0_0_0_FF;

/// Turns a four-bit lane mask, as _mm_movemask_ps produces it, back into a
/// lane mask: entry i has lane k all ones exactly when bit k of i is set.
struct MaskTable {
  __m128 mMasks[16];

  const __m128& operator[](int index) const { return mMasks[index]; }
};

extern QZSYSTEM_EXPORT const MaskTable sMaskTable;
