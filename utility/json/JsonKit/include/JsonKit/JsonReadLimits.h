#pragma once

namespace qz::json {

/// The deepest nesting of arrays and objects that the system's JSON reader
/// accepts, the outermost array or object being level 1: a text nested
/// deeper fails to read as a whole. A writer whose text the system must
/// read again checks what it writes against it.
inline constexpr int kMaxReadDepth = 32;

} // namespace qz::json
