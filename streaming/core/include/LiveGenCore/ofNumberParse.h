#pragma once

// Number helpers shared by the streamed-geometry readers: integer text in
// the "C" locale (never the process locale, which Qt sets at start-up), and
// the float-to-integer step of the fixed-point encodings. Any thread.

#include <LiveGenCore/LiveGenCoreExport.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace of::impl {

/// The whole text as a C-library integer of automatic base (0x hexadecimal,
/// a leading 0 octal), leading blanks and a sign accepted; an empty text is
/// 0. Empty result when characters are left over or the value lies outside
/// [min, max].
LIVEGENCORE_EXPORT std::optional<std::int64_t> parseAutoBase(std::string_view text, std::int64_t min,
                                                             std::int64_t max);

/// A node name read as a source-model build id: automatic base, 0 unless the
/// whole text is a number from 0 to 4294967295.
inline std::uint32_t ParseSourceModelBuildId(std::string_view name) {
  return std::uint32_t(parseAutoBase(name, 0, UINT32_MAX).value_or(0));
}

/// A float product truncated toward zero through 64 bits, saturating (NaN
/// gives 0): casting such a value straight to a narrow integer is undefined.
/// Callers keep the low bits, as the encodings always did for in-range input.
inline std::int64_t truncSaturating(float value) {
  if (!(value == value)) return 0;
  if (value >= 9.2233720368547758e18f) return INT64_MAX;
  if (value <= -9.2233720368547758e18f) return INT64_MIN;
  return std::int64_t(value);
}

} // namespace of::impl
