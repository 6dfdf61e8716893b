#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreBinaryQueryInterface;
} // namespace qz::pg

namespace qz::pg::impl {

/// A binary query's parameters as libpq's PQsendQueryParams and
/// PQsendQueryPrepared take them, every one in binary format, and the bytes
/// the call sends: the statement and each value behind its 4-byte length.
/// The values point into the query, which must outlive the record.
struct BinaryParameters {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  std::int64_t bytes = 0;
};

BinaryParameters PackBinaryParameters(const qzPostgreBinaryQueryInterface& query, const std::string& statement);

} // namespace qz::pg::impl
