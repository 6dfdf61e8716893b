/*
 * Splits and builds CouchDB URLs and carries JSON maps and lists in and out of HTTP bodies.
 * BuildFromDbUrl cuts a database URL into server and database name; the URL builders go the other
 * way by handing path parts to toUrl. The parse functions share one template, which HttpGetJsonMap
 * also uses for its reply. The POST and PUT senders share SendJsonMap, which turns the map into
 * text before a request is made.
 */
#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpJson.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzCancelFlag.h>

namespace qz::couch {

CouchConnectionParameters::~CouchConnectionParameters() = default;

// The last path part becomes the database name and the parts before it stay in target: a path of
// proxy then sales gives dbName sales and leaves proxy. dbName may be null, and it is cleared
// first so that an early failure can't leave an old name behind.
bool CouchConnectionParameters::BuildFromDbUrl(CouchConnectionParameters* target,
                                               std::string* dbName, const std::string& dbUrlUtf8) {
  if (dbName != nullptr) dbName->clear();
  if (target == nullptr) return false;
  if (!target->fromEncodedUtf8String(dbUrlUtf8, nullptr, false)) return false;
  if (target->getPath().empty()) {
    target->clearUrl(CS_Empty);
  } else {
    if (dbName != nullptr) *dbName = target->getPath().back();
    target->editPath().pop_back();
  }
  // dbName may already be filled when this check fails, so callers must go by the return value.
  return target->isValid();
}

CouchConnectionParameters CouchConnectionParameters::toDatabaseUrl(
    const std::string& db, const tParameters& parameters) const {
  return toUrl(db, parameters);
}

// id can also be an endpoint of the database: the getter, uploader and updater pass _all_docs,
// _bulk_docs and _changes here.
CouchConnectionParameters CouchConnectionParameters::toDocumentUrl(
    const std::string& db, const std::string& id, const tParameters& parameters) const {
  return toUrl(db, id, parameters);
}

CouchConnectionParameters CouchConnectionParameters::toDesignDocumentUrl(
    const std::string& db, const std::string& design, const tParameters& parameters) const {
  return toUrl(db, "_design", design, parameters);
}

} // namespace qz::couch

namespace qz::json {

namespace {
template <class Container>
bool Parse(const char* text, std::size_t length, Container& out) {
  out.clear();
  // Empty text counts as success with an empty container. Returning here also keeps the data
  // pointer of an empty vector, which may be null, from being used.
  if (length == 0) return true;
  return Json2Variant::Convert(text, length, out);
}
} // namespace

bool ParseJsonMap(const std::string& text, qzVariant::qzVariantMapImpl& out) {
  return Parse(text.data(), text.size(), out);
}
bool ParseJsonMap(const std::vector<char>& text, qzVariant::qzVariantMapImpl& out) {
  return Parse(text.data(), text.size(), out);
}
bool ParseJsonList(const std::string& text, qzVariant::qzVariantListImpl& out) {
  return Parse(text.data(), text.size(), out);
}
bool ParseJsonList(const std::vector<char>& text, qzVariant::qzVariantListImpl& out) {
  return Parse(text.data(), text.size(), out);
}

} // namespace qz::json

namespace qz::http {

bool HttpGetJsonMap(HttpConnection& connection, const qz::Url& url,
                    qzVariant::qzVariantMapImpl& out, HttpHelpers::HttpResult* result,
                    const HttpConnection::ConnectionParameters* parameters,
                    const std::list<std::string>* headers, const bool* cancel,
                    const std::string* body, bool jsonBody) {
  std::string text;
  const bool ok = HttpHelpers::HttpGetJson(connection, url, text, result, parameters, headers,
                                           cancel, body, jsonBody);
  // A raised flag returns before out is touched, so the caller keeps its earlier contents.
  if (qz::qzCancelFlag::IsRaised(cancel)) return false;
  out.clear();
  // The text is parsed even when the request failed, so JSON left in it still reaches out, while
  // the result stays false.
  const bool parsed = json::ParseJsonMap(text, out);
  return ok && parsed;
}

namespace {

/// The map as compact JSON through one of the helpers' body senders.
template <class Send> bool SendJsonMap(const qzVariant::qzVariantMapImpl& in, Send send) {
  std::string text;
  // A failed conversion short-circuits, so no request is sent.
  return json::Json2Variant::Convert(in, text, false) && send(text);
}

} // namespace

// expectedCode is eight bits wide and must stay within 255: 201 fits, while 300 would arrive as
// 44.
bool HttpPostJsonMap(HttpConnection& connection, const qz::Url& url,
                     const qzVariant::qzVariantMapImpl& in, std::uint8_t expectedCode,
                     HttpHelpers::HttpResult* result,
                     const HttpConnection::ConnectionParameters* parameters,
                     const std::list<std::string>* headers, const bool* cancel) {
  return SendJsonMap(in, [&](const std::string& text) {
    return HttpHelpers::HttpPostJson(connection, url, text.data(), text.size(), expectedCode,
                                     result, parameters, headers, cancel);
  });
}

bool HttpPutJsonMap(HttpConnection& connection, const qz::Url& url,
                    const qzVariant::qzVariantMapImpl& in, std::uint8_t expectedCode,
                    HttpHelpers::HttpResult* result,
                    const HttpConnection::ConnectionParameters* parameters,
                    const std::list<std::string>* headers, const bool* cancel) {
  return SendJsonMap(in, [&](const std::string& text) {
    return HttpHelpers::HttpPutJson(connection, url, text.data(), text.size(), expectedCode,
                                    result, parameters, headers, cancel);
  });
}

} // namespace qz::http
