#pragma once

#include <qzSceneGraph/qzStreamVersion.h>

#include <cstdint>

namespace qz::impl {

/// From this stream version on, 32-bit indices are stored delta coded: a
/// width byte (1, 2 or 4), the first index, then each difference from the
/// previous index in that width.
constexpr qzStreamVersion kIndexDeltaVersion(6, 32);

inline bool validIndexDeltaWidth(int width) { return width == 1 || width == 2 || width == 4; }

/// Rebuilds `count` indices after `previous` from little-endian differences
/// of `width` bytes, sign-extended and added with 32-bit wrap-around; answers
/// the last index written.
std::uint32_t decodeIndexDifferences(const unsigned char* bytes, int width, int count, std::uint32_t previous,
                                     std::int32_t* out);

} // namespace qz::impl
