#pragma once

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::couch {

/// One row of a view: its id, and its key and value, which the callback may
/// modify or move from (they live until it returns). False stops the walk.
using tViewRowCallback = bool (*)(const std::string& id, qz::qzVariant& key, qz::qzVariant& value,
                                  void* userData);

/// Walks the rows of one view (`design` without "_design/", and `view`), or
/// of "_all_docs" when both names are empty, handing each row to the
/// callback as soon as it has arrived: memory stays bounded by one partial
/// row plus one received block. With keys, they are posted as
/// {"keys":[...]} (keys that are not UTF-8 fail the call); a negative limit
/// sends none. A time-out is retried every
/// 250 ms while `timeoutBudgetMs` lasts (0: no retry); a retry skips the rows
/// already handed over, so each row reaches the callback once. Blocks the
/// calling thread; true when the whole reply was received and split. A set
/// cancel flag ends the walk with false and no log line.
HTTPKIT_EXPORT bool FetchCouchDbView(qz::http::HttpConnection& connection,
                                     const CouchConnectionParameters& server,
                                     const std::string& db, const std::string& design,
                                     const std::string& view,
                                     const std::vector<std::string>* keys,
                                     tViewRowCallback callback, void* userData,
                                     std::int64_t limit, std::uint32_t timeoutBudgetMs,
                                     const bool* cancel);

} // namespace qz::couch
