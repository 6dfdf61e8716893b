#pragma once

// Request helpers that the search river's operations share: compact JSON,
// a GET that keeps the status, the "_meta" of a `_mapping` answer and its
// write-back.

#include <DaemonRelayCore/ProxyUtilities.h>

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <string>

namespace kv::proxy::impl {

using tEsMap = qz::qzVariant::qzVariantMapImpl;

inline std::string CompactJson(const tEsMap& map) {
  std::string text;
  qz::json::Json2Variant::Convert(map, text, false);
  return text;
}

/// GET into `answer`; `status` gets the HTTP status (0 without an answer).
inline bool GetJson(qz::http::HttpConnection& connection, const qz::Url& url, tEsMap& answer, long& status) {
  qz::http::HttpHelpers::HttpResult result;
  const bool ok = HttpGetJsonToVariantMap(connection, url, answer, &result);
  status = result.mHttpCode;
  return ok;
}

/// The map at the answer's first key + "/mappings/_doc/" + `what`; empty when
/// it is anything else than a map.
inline tEsMap MappingPart(const tEsMap& mappingAnswer, const char* what) {
  if (mappingAnswer.empty() || mappingAnswer.begin()->second.getType() != qz::qzVariant::MAP) return tEsMap();
  const qz::qzVariant* found =
      mappingAnswer.begin()->second.getMap().findPath((std::string("mappings/_doc/") + what).c_str(), '/');
  return found != nullptr && found->getType() == qz::qzVariant::MAP ? found->getMap() : tEsMap();
}

/// PUT {"_meta": meta} to `mappingUrl` (an index's "_mapping/_doc"), with a
/// minute of patience for a busy server.
inline bool PutMeta(qz::http::HttpConnection& connection, const qz::Url& mappingUrl, const tEsMap& meta) {
  tEsMap body;
  body["_meta"] = meta;
  qz::http::HttpConnection::ConnectionParameters parameters;
  parameters.mLowSpeedTimeSec = 60;
  return qz::http::HttpPutJsonMap(connection, mappingUrl, body, 200, nullptr, &parameters);
}

} // namespace kv::proxy::impl
