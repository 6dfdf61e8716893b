/*
 * Translates document type codes to names and back through one table, forwards JSON requests to
 * the HTTP library with their arguments unchanged, and joins strings.
 */
#include <DaemonRelayCore/ProxyUtilities.h>

#include <HttpKit/HttpJson.h>

#include <array>

namespace kv::proxy {
namespace {

// The position in the table is the type code, so the order must follow the DT_ constants: "conf"
// stands at index 5 and belongs to code 5. A new type needs its name at the matching index, and
// the DT_Raster bound below moved if it comes last.
constexpr std::array<const char*, 8> kTypeNames = {
    "unknown",     "projectdocument", "attacheddocument", "partmetadata",
    "linkmetadata", "conf",           "instancemetadata", "raster"};

} // namespace

// The match is exact, so "Conf" gives DT_Unknown. The entry "unknown" is not searched, but it ends
// in the same result.
short DocTypeFromName(const std::string& name) {
  for (short type = DT_ProjectDocument; type <= DT_Raster; ++type)
    if (name == kTypeNames[type]) return type;
  return DT_Unknown;
}

// The range test keeps a negative or too large code from indexing outside the table; such codes
// read as "unknown".
const char* DocTypeToName(short type) {
  return type >= DT_ProjectDocument && type <= DT_Raster ? kTypeNames[type] : kTypeNames[0];
}

bool HttpGetJsonToVariantMap(qz::http::HttpConnection& connection, const qz::Url& url,
                             qz::qzVariant::qzVariantMapImpl& out, qz::http::HttpHelpers::HttpResult* result,
                             const qz::http::HttpConnection::ConnectionParameters* parameters,
                             const std::list<std::string>* headers, const bool* cancel,
                             const std::string* body, bool jsonBody) {
  return qz::http::HttpGetJsonMap(connection, url, out, result, parameters, headers, cancel, body, jsonBody);
}

bool HttpPostJsonFromVariantMap(qz::http::HttpConnection& connection, const qz::Url& url,
                                const qz::qzVariant::qzVariantMapImpl& in, std::uint8_t expectedCode,
                                qz::http::HttpHelpers::HttpResult* result,
                                const qz::http::HttpConnection::ConnectionParameters* parameters,
                                const std::list<std::string>* headers, const bool* cancel) {
  return qz::http::HttpPostJsonMap(connection, url, in, expectedCode, result, parameters, headers, cancel);
}

// Separators go only between elements, and empty elements are kept: "a", "" and "b" joined with
// "," give "a,,b". An empty list gives an empty string.
std::string JoinStrings(const std::vector<std::string>& strings, const std::string& separator) {
  std::string joined;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (i != 0) joined += separator;
    joined += strings[i];
  }
  return joined;
}

} // namespace kv::proxy
