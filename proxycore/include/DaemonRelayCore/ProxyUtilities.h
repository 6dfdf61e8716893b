#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/Url.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

/// Small tools that the proxy's document services share. Plain functions,
/// callable from any thread (the requests with distinct connections).
namespace kv::proxy {

/// The metadata document types; also the "type" column of a document store
/// and the doctypeid of a build's documents.
enum DocType : std::int16_t {
  DT_Unknown = 0,
  DT_ProjectDocument = 1,
  DT_AttachedDocument = 2,
  DT_PartMetadata = 3,
  DT_LinkMetadata = 4,
  DT_Conf = 5,
  DT_InstanceMetadata = 6,
  DT_Raster = 7,
};

/// The code of an exact, case-sensitive type name; DT_Unknown for anything else.
DAEMONRELAYCORE_EXPORT short DocTypeFromName(const std::string& name);
/// The name of a code; "unknown" outside 1 to 7.
DAEMONRELAYCORE_EXPORT const char* DocTypeToName(short type);

/// GET expecting 200 and the answer parsed into `out`. A failed request
/// whose answer is JSON (an error body) still fills `out` and answers false;
/// the caller reads the status from `result`. A cancel flag set when the
/// request returns gives false with `out` untouched.
DAEMONRELAYCORE_EXPORT bool HttpGetJsonToVariantMap(
    qz::http::HttpConnection& connection, const qz::Url& url, qz::qzVariant::qzVariantMapImpl& out,
    qz::http::HttpHelpers::HttpResult* result = nullptr,
    const qz::http::HttpConnection::ConnectionParameters* parameters = nullptr,
    const std::list<std::string>* headers = nullptr, const bool* cancel = nullptr,
    const std::string* body = nullptr, bool jsonBody = true);
/// POST of the map as compact JSON; false without a request when it does
/// not convert, else whether the answer had `expectedCode`.
DAEMONRELAYCORE_EXPORT bool HttpPostJsonFromVariantMap(
    qz::http::HttpConnection& connection, const qz::Url& url, const qz::qzVariant::qzVariantMapImpl& in,
    std::uint8_t expectedCode, qz::http::HttpHelpers::HttpResult* result = nullptr,
    const qz::http::HttpConnection::ConnectionParameters* parameters = nullptr,
    const std::list<std::string>* headers = nullptr, const bool* cancel = nullptr);

/// The strings with `separator` between neighbours.
DAEMONRELAYCORE_EXPORT std::string JoinStrings(const std::vector<std::string>& strings,
                                               const std::string& separator);

} // namespace kv::proxy
