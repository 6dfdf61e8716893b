#pragma once

// The squared diagonal of an oriented box as the build database's
// kv_obbf_diagonal_squared(obb) answers it, computed where the geometry rows
// are read instead of by the server for every row.

#include <string>

namespace of {

/// `bytes` holds the box as the Geometries table stores it: fifteen
/// little-endian float4 (centre, three axes, three half sizes), 60 bytes.
/// Sets `value` to the sum over the axes of 4 * half^2 * |axis|^2, with the
/// server function's steps in its order, in double, rounded once to float:
/// the same bits for every box, NaN and infinities included. Answers false
/// with `why` set where the server function raises an error instead: not 60
/// bytes, or a sum that overflows a float or rounds to zero from above it.
/// Thread-safe.
bool ObbDiagonalSquared(const char* bytes, int length, float& value, std::string& why);

} // namespace of
