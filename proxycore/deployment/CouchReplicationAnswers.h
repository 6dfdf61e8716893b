#pragma once
// The readings of a CouchDB server's answers that the asset-database
// administration relies on, and its database name rule. Plain functions,
// any thread; kept apart so that the tests and the fuzz target try them on
// any text without a server.

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::deployment::impl {

using tMap = qz::qzVariant::qzVariantMapImpl;

/// The text member `key` of `map`; empty when absent or not a text.
std::string TextOf(const tMap& map, const char* key);

/// The database name rule applied before creation: a lower-case letter,
/// then lower-case letters, digits and "_$()+-/".
bool IsValidDbName(const std::string& name);

/// What a "_replicator" document says of its replication.
struct ReplicationState {
  bool mError = false;
  bool mTriggered = false;
  std::string mReplicationId;
  std::string mMessage;
};

/// Reads a "_replicator" document; false when the text is not a JSON object.
bool ReadReplicationDocument(const std::string& text, ReplicationState& state);
/// Reads the checkpoint of `replicationId` from an "_active_tasks" list (0
/// when no task reports it); false, with `message` set and `sequence` 0,
/// when the text is not a list or the checkpoint is not an integer.
bool ReadCheckpoint(const std::string& text, const std::string& replicationId, std::uint64_t& sequence,
                    std::string& message);
/// Appends the names of an "_all_dbs" list but "_replicator" and "_users";
/// false when the text is not a JSON list.
bool ReadDbList(const std::string& text, std::vector<std::string>& names);

} // namespace kv::deployment::impl
