/*
 * Appends values to a growing byte vector, each call returning the same object so that a whole
 * reply can be written as one chain. Lengths and counts are taken from the data passed in; a test
 * that wants a false one writes it with i32. The header holds no NULL bitmap, so the caller adds
 * the bitmap words in front of each row's values.
 */
#pragma once

// Replies of SQL over HTTP built byte by byte, for the readers' tests.

#include <qzPgDatabase/PgType.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace adaptertest {

// Little-endian reply bytes, as the proxy writes them.
struct Reply {
  std::vector<char> bytes;

  // Copies the value's own bytes, so the width follows from the argument's type and the order is
  // the host's.
  template <class T> Reply& put(T value) {
    auto raw = std::bit_cast<std::array<char, sizeof(T)>>(value);
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return *this;
  }
  Reply& i32(std::int32_t value) { return put(value); }
  Reply& text(const std::string& value) {
    i32(std::int32_t(value.size()));
    bytes.insert(bytes.end(), value.begin(), value.end());
    return *this;
  }
  template <class T> Reply& array(const std::vector<T>& values) {
    i32(std::int32_t(values.size()));
    for (T value : values) put(value);
    return *this;
  }
  Reply& texts(const std::vector<std::string>& values) {
    i32(std::int32_t(values.size()));
    for (const auto& value : values) text(value);
    return *this;
  }
  Reply& header(std::int32_t rows, const std::vector<qz::pg::PgType>& types) {
    put(0xDEADBEEFu).i32(rows).i32(std::int32_t(types.size()));
    for (qz::pg::PgType type : types) i32(type);
    return *this;
  }
};

} // namespace adaptertest
