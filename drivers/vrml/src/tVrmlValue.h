#pragma once

// The parser's value and location types. Both stay trivially copyable: the
// generated parser moves its stacks with memcpy when they grow.

#include <cstdint>

namespace qz {

/// An index into one of the reader's tables, a token code, or a number: the
/// 64-bit integer itself when integer is 1, else a float in the first four
/// bytes.
struct tVrmlValue {
  std::int64_t value;
  std::int32_t integer;
};

/// Lines from 1, columns from 0.
struct tVrmlLocation {
  int first_line;
  int first_column;
  int last_line;
  int last_column;
};

} // namespace qz
