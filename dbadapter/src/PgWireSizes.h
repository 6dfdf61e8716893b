#pragma once

// Value sizes of the SQL-over-HTTP wire codes, shared by the request
// writer and the reply parser so that both sides read the table alike.

#include <qzPgDatabase/PgType.h>

#include <cstdint>

namespace kv::kvimpl {

/// Bytes of a fixed-size value (0 for the codes that carry none), or -1
/// for a code whose value is a length or count field and what it announces.
inline std::int64_t WireFixedSize(std::int32_t type) {
  switch (type) {
  case qz::pg::PG_BOOL:
    return 1;
  case qz::pg::PG_INT2:
    return 2;
  case qz::pg::PG_INT4:
  case qz::pg::PG_FLOAT4:
    return 4;
  case qz::pg::PG_INT8:
  case qz::pg::PG_FLOAT8:
    return 8;
  case qz::pg::PG_OID:
  case qz::pg::PG_OID_ARRAY:
  case qz::pg::PG_NAME:
  case qz::pg::PG_JSON:
    return 0;
  default:
    return -1;
  }
}

/// Bytes of one element after the count of a numeric or boolean array
/// code; -1 for the other codes.
inline std::int64_t WireArrayElementSize(std::int32_t type) {
  switch (type) {
  case qz::pg::PG_BOOL_ARRAY:
    return 1;
  case qz::pg::PG_INT2_ARRAY:
    return 2;
  case qz::pg::PG_INT4_ARRAY:
  case qz::pg::PG_FLOAT4_ARRAY:
    return 4;
  case qz::pg::PG_INT8_ARRAY:
  case qz::pg::PG_FLOAT8_ARRAY:
    return 8;
  default:
    return -1;
  }
}

} // namespace kv::kvimpl
