#include "CouchReplicationAnswers.h"

#include <HttpKit/HttpJson.h>
#include <qzSystem/qzVariantListImpl.h>

#include <charconv>

namespace kv::deployment::impl {
namespace {

using tList = qz::qzVariant::qzVariantListImpl;

/// A sequence is an integer: a JSON number, or a text of decimal digits.
bool ReadSequence(const qz::qzVariant& value, std::uint64_t& sequence) {
  if (value.getType() == qz::qzVariant::INTEGER) {
    if (value.toInteger() < 0) return false;
    sequence = static_cast<std::uint64_t>(value.toInteger());
    return true;
  }
  if (value.getType() != qz::qzVariant::STRING) return false;
  const std::string& text = value.getString();
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, sequence);
  return !text.empty() && ec == std::errc() && ptr == end;
}

} // namespace

std::string TextOf(const tMap& map, const char* key) {
  const auto it = map.find(key);
  return it != map.end() && it->second.getType() == qz::qzVariant::STRING ? it->second.getString()
                                                                         : std::string();
}

bool IsValidDbName(const std::string& name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
                    c == '(' || c == ')' || c == '+' || c == '-' || c == '/';
    if (!ok) return false;
  }
  return true;
}

bool ReadDbList(const std::string& text, std::vector<std::string>& names) {
  tList list;
  if (!qz::json::ParseJsonList(text, list)) return false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].getType() != qz::qzVariant::STRING) continue;
    const std::string& name = list[i].getString();
    if (name != "_replicator" && name != "_users") names.push_back(name);
  }
  return true;
}

bool ReadReplicationDocument(const std::string& text, ReplicationState& state) {
  state = ReplicationState();
  tMap document;
  if (!qz::json::ParseJsonMap(text, document)) return false;
  const std::string status = TextOf(document, "_replication_state");
  if (status == "triggered") {
    state.mTriggered = true;
    state.mReplicationId = TextOf(document, "_replication_id");
  } else if (status == "error") {
    state.mError = true;
    state.mMessage = TextOf(document, "_replication_state_reason");
  } else {
    state.mMessage = "Unknown replication status" + status;
  }
  return true;
}

bool ReadCheckpoint(const std::string& text, const std::string& replicationId,
                                           std::uint64_t& sequence, std::string& message) {
  sequence = 0;
  tList tasks;
  if (!qz::json::ParseJsonList(text, tasks)) {
    message = "Fail to retrieve couchdb active task list";
    return false;
  }
  const std::string wanted = replicationId + "+continuous";
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (tasks[i].getType() != qz::qzVariant::MAP) continue;
    const tMap& task = tasks[i].getMap();
    if (TextOf(task, "replication_id") != wanted) continue;
    const auto it = task.find("checkpointed_source_seq");
    if (it == task.end()) return true;
    // Servers after CouchDB 1 send an opaque text here, which no integer
    // stands for: reading it as 0 would restart the replication's watch.
    if (!ReadSequence(it->second, sequence)) {
      sequence = 0;
      message = "Invalid checkpointed_source_seq " + it->second.toString();
      return false;
    }
    return true;
  }
  return true;
}

} // namespace kv::deployment::impl
