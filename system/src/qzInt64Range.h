#pragma once

namespace qz::impl {

// 2^63, the first double above every int64: a double d converts to int64
// without overflow exactly when -kTwoPow63 <= d < kTwoPow63.
inline constexpr double kTwoPow63 = 9223372036854775808.0;

} // namespace qz::impl
