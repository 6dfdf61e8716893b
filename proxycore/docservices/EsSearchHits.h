#pragma once

// The hits of a search answer as the synchronisation check compares them.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace kv::proxy::impl {

/// Document name to (time stamp, type code), bytewise ordered.
using tIndexedDocuments = std::map<std::string, std::pair<std::int64_t, short>>;

/// Reads "hits/hits" of a search answer: each hit's "_id", "_source/ts"
/// (-1 when absent, a negative value counting as 0) and "_source/type".
/// False with `reason` for an answer that is not JSON, a hit that is not an
/// object, or a type that is missing or unknown.
bool ReadSearchHits(const std::string& answer, tIndexedDocuments& found, std::string& reason);

} // namespace kv::proxy::impl
