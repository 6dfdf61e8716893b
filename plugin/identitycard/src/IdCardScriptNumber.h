#pragma once

#include <QVariant>

namespace kv::client::idcardscript {

/// A number of the customisation script's answer as an int. The script's
/// numbers arrive as doubles (or 64-bit integers), which a plain conversion
/// to int wraps round beyond the int range (2^32 + 1 gives 1) and leaves
/// undefined for NaN: here they are rounded half up and saturate at the int
/// range; NaN and a missing value give 0, any other value its own
/// conversion.
int toInt(const QVariant& value);

} // namespace kv::client::idcardscript
