/*
 * Builds a session's quoted schema identifier, doubling embedded quotes: a"b becomes
 * "UserData_a""b", still one identifier.
 */
#include <KevraneDBAdapter/SessionSchemaName.h>

namespace kv::kvimpl {

std::string QuoteSessionSchemaName(const std::string& sessionId) {
  std::string out = "\"UserData_";
  out.reserve(out.size() + sessionId.size() + 1);
  for (char c : sessionId) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

} // namespace kv::kvimpl
