#pragma once

// Helpers of the field-index tests: the private builder of the destination,
// a reader of the binary COPY data the walk writes, and JSON documents as
// variant maps.

#include <PgRecordStore/DocStoreRiverPgIndexMapping.h>

#include <JsonKit/Json2Variant.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kv::proxy {
struct PgIndexAdapterTestAccess {
  static void Build(DocStoreRiverPgIndexAdapter::IndexMapping& mapping, const qz::qzVariant::qzVariantMapImpl& definition) {
    DocStoreRiverPgIndexAdapter::BuildIndexMappingRecurse(mapping, std::string(), definition, false);
  }
};
} // namespace kv::proxy

namespace pgindextest {

using Mapping = kv::proxy::DocStoreRiverPgIndexAdapter::IndexMapping;
using Map = qz::qzVariant::qzVariantMapImpl;

inline Map Json(const std::string& text) {
  Map map;
  EXPECT_TRUE(qz::json::Json2Variant::Convert(text.data(), text.size(), map)) << text;
  return map;
}

/// One tuple of binary COPY data: the raw bytes of each field, none for NULL.
using Tuple = std::vector<std::optional<std::string>>;

/// The tuples of a complete binary COPY stream (header to trailer).
inline std::vector<Tuple> ReadCopy(const std::vector<char>& data) {
  std::vector<Tuple> tuples;
  std::size_t at = 0;
  const auto take = [&](std::size_t n) {
    EXPECT_LE(at + n, data.size());
    std::string bytes(data.data() + at, std::min(n, data.size() - std::min(at, data.size())));
    at += n;
    return bytes;
  };
  const auto be = [](const std::string& bytes) {
    std::uint64_t v = 0;
    for (const char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
  };
  EXPECT_EQ(take(11), std::string("PGCOPY\n\377\r\n\0", 11));
  take(4);
  at += be(take(4));
  for (;;) {
    const auto count = static_cast<std::int16_t>(be(take(2)));
    if (count == -1 || at >= data.size()) break;
    Tuple tuple;
    for (int i = 0; i < count; ++i) {
      const auto length = static_cast<std::int32_t>(be(take(4)));
      if (length < 0) tuple.emplace_back();
      else tuple.emplace_back(take(static_cast<std::size_t>(length)));
    }
    tuples.push_back(std::move(tuple));
  }
  EXPECT_EQ(at, data.size());
  return tuples;
}

inline std::int64_t Int(const std::optional<std::string>& field) {
  std::uint64_t v = 0;
  for (const char c : field.value()) v = (v << 8) | static_cast<unsigned char>(c);
  return field->size() == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int64_t>(v);
}

inline double Real(const std::optional<std::string>& field) {
  const auto bits = static_cast<std::uint64_t>(Int(field));
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

} // namespace pgindextest
