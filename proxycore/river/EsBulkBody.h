#pragma once

// The pieces of the search river that read or write bytes on their own: the
// NDJSON body of a `_bulk` request, the reading of `_bulk` and
// `_delete_by_query` answers and the rate text of the upload line. Plain
// functions, any thread; kept apart so that the fuzz targets and the
// benchmark reach them without a server.

#include <PgRecordStore/DocStoreRiverDstAdapter.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace kv::proxy::impl {

/// The largest body of one `_bulk` request (90 MiB).
inline constexpr std::uint64_t kMaxBulkBodyBytes = 94371840;

/// Bytes that one document adds to a body: the action line
/// {"index":{"_id":"<escaped name>"}} and its line feed, the content and a
/// line feed. `escapedNameSize` is the size of the name's JSON escape.
inline std::uint64_t BulkEntrySize(std::uint64_t escapedNameSize, std::uint64_t contentSize) {
  return 17 + escapedNameSize + 4 + contentSize + 1;
}

/// Appends one document's lines to `body`; `escapedName` is already escaped.
void AppendBulkEntry(std::vector<char>& body, const std::string& escapedName, const char* content,
                     std::size_t contentSize);

/// Empties `body`, then moves entries from the front of `entries` into it
/// while it stays below `cap` bytes; `escapedNames` holds the escaped name of
/// every entry, `next` the index of the front one (advanced). Returns the
/// number of entries taken (0 when the front one alone reaches the cap).
std::size_t FillBulkBody(std::list<DocStoreRiver::DocStoreEntry>& entries, const std::vector<std::string>& escapedNames,
                         std::size_t& next, std::uint64_t cap, std::vector<char>& body);

/// Logs the failed items of a `_bulk` answer (CRITICAL lines). An answer
/// whose "errors" is false is not walked; a missing "errors" counts as true.
/// Returns the number of failed items.
std::size_t ReportBulkAnswer(const std::string& answer);

/// Reads a `_delete_by_query` answer: `deleted` gets its "deleted" count;
/// false (CRITICAL line) when it does not parse, holds version conflicts or
/// any failure.
bool ReadDeleteByQueryAnswer(const std::string& answer, int& deleted);

/// n items in `elapsedMs` as a rate text with an SI prefix: "1.5k", "250".
std::string FormatRate(std::uint64_t count, std::int64_t elapsedMs);

} // namespace kv::proxy::impl
