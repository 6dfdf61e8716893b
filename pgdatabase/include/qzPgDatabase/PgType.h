#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>

#include <cstdint>

namespace qz::pg {

/// The type codes of statement parameters and result columns. The values
/// travel on the wire between the viewer and the proxy (SQL over HTTP), so
/// they never change; each stands for one PostgreSQL type, named in the
/// comment with its type oid.
enum PgType : std::int32_t {
  PG_INT2 = 0,          // int2 (21)
  PG_INT4 = 1,          // int4 (23)
  PG_INT8 = 2,          // int8 (20)
  PG_FLOAT4 = 3,        // float4 (700)
  PG_FLOAT8 = 4,        // float8 (701)
  PG_TEXT = 5,          // text (25)
  PG_BYTEA = 6,         // bytea (17)
  PG_INT2_ARRAY = 7,    // int2[] (1005)
  PG_INT4_ARRAY = 8,    // int4[] (1007)
  PG_INT8_ARRAY = 9,    // int8[] (1016)
  PG_FLOAT4_ARRAY = 10, // float4[] (1021)
  PG_FLOAT8_ARRAY = 11, // float8[] (1022)
  PG_TEXT_ARRAY = 12,   // text[] (1009)
  PG_BYTEA_ARRAY = 13,  // bytea[] (1001)
  PG_BOOL = 14,         // bool (16)
  PG_OID = 15,          // oid (26)
  PG_OID_ARRAY = 16,    // oid[] (1028)
  PG_NAME = 17,         // name (19)
  PG_JSON = 18,         // json (114)
  PG_BOOL_ARRAY = 19,   // bool[] (1000)
  PG_UNKNOWN = 20       // any other type (jsonb among them), or no such column
};

/// The type oid of a code; 0 for PG_UNKNOWN and for values outside the table.
QZPGDATABASE_EXPORT std::uint32_t PgTypeToOid(PgType type);
/// The code of a type oid; PG_UNKNOWN for an oid outside the table.
QZPGDATABASE_EXPORT PgType OidToPgType(std::uint32_t oid);

} // namespace qz::pg
