// The version rule's reading of a build database's comment, which any
// session with rights on the database may set: it must never crash, and a
// comment that is not one JSON object must leave the properties' version in
// force.

#include "BuildVersionRule.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Silent(const std::string&, qz::qzLogType, const std::string&, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzLog::edit().installCustomHandler(&Silent, nullptr);
    return true;
  }();
  (void)silenced;
  const std::string comment(reinterpret_cast<const char*>(data), size);
  const std::string version = kv::proxy::impl::BuildVersionFromDbComment(comment, "\x01properties");
  // Only an object can replace the properties' version.
  if (version != "\x01properties" && comment.find('{') == std::string::npos) std::abort();
  return 0;
}
