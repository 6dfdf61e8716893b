// The readings of a CouchDB server's replication answers: a "_replicator"
// document, an "_active_tasks" list and an "_all_dbs" list, from any text.
// None may crash; what they accept must be consistent.

#include "CouchReplicationAnswers.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Silent(const std::string&, qz::qzLogType, const std::string&, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool initialised = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzLog::edit().installCustomHandler(&Silent, nullptr);
    return true;
  }();
  (void)initialised;
  const std::string text(reinterpret_cast<const char*>(data), size);
  kv::deployment::impl::ReplicationState state;
  if (kv::deployment::impl::ReadReplicationDocument(text, state) && state.mError && state.mTriggered)
    std::abort();
  std::uint64_t sequence = 1;
  std::string message;
  if (!kv::deployment::impl::ReadCheckpoint(text, "abc", sequence, message) && sequence != 0) std::abort();
  std::vector<std::string> names;
  if (kv::deployment::impl::ReadDbList(text, names))
    for (const std::string& name : names)
      if (name == "_replicator" || name == "_users") std::abort();
  return 0;
}
