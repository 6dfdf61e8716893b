/*
 * Maps PgType to PostgreSQL's type oids and back through one table, so the two directions cannot
 * disagree.
 */
#include <qzPgDatabase/PgType.h>

#include "PgWire.h"

#include <iterator>

namespace qz::pg {
namespace {

constexpr std::uint32_t kOids[] = {
    impl::OID_INT2,         impl::OID_INT4,        impl::OID_INT8,        impl::OID_FLOAT4,
    impl::OID_FLOAT8,       impl::OID_TEXT,        impl::OID_BYTEA,       impl::OID_INT2_ARRAY,
    impl::OID_INT4_ARRAY,   impl::OID_INT8_ARRAY,  impl::OID_FLOAT4_ARRAY, impl::OID_FLOAT8_ARRAY,
    impl::OID_TEXT_ARRAY,   impl::OID_BYTEA_ARRAY, impl::OID_BOOL,        impl::OID_OID,
    impl::OID_OID_ARRAY,    impl::OID_NAME,        impl::OID_JSON,        impl::OID_BOOL_ARRAY};
// Checks the number of entries only: a swapped pair still compiles, so the table must follow the
// order of PgType's enumerators.
static_assert(std::size(kOids) == PG_UNKNOWN);

} // namespace

std::uint32_t PgTypeToOid(PgType type) {
  // PG_UNKNOWN and values out of range give 0, PostgreSQL's invalid oid.
  return type >= 0 && type < PG_UNKNOWN ? kOids[type] : 0;
}

PgType OidToPgType(std::uint32_t oid) {
  for (std::size_t i = 0; i < std::size(kOids); ++i)
    if (kOids[i] == oid) return static_cast<PgType>(i);
  return PG_UNKNOWN;
}

} // namespace qz::pg
