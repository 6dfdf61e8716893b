#pragma once

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpKitExport.h>

#include <cstdint>
#include <string>
#include <vector>

#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

/// The JSON conveniences of the document and search clients. They log
/// nothing themselves; failures are false.
namespace qz::json {

/// Clear the output; an empty text is true with nothing in it.
HTTPKIT_EXPORT bool ParseJsonMap(const std::string& text, qz::qzVariant::qzVariantMapImpl& out);
HTTPKIT_EXPORT bool ParseJsonMap(const std::vector<char>& text,
                                 qz::qzVariant::qzVariantMapImpl& out);
HTTPKIT_EXPORT bool ParseJsonList(const std::string& text, qz::qzVariant::qzVariantListImpl& out);
HTTPKIT_EXPORT bool ParseJsonList(const std::vector<char>& text,
                                  qz::qzVariant::qzVariantListImpl& out);

} // namespace qz::json

namespace qz::http {

/// GET (with an optional body) and parse the answer into `out`. A cancel flag
/// that is true afterwards gives false and leaves `out` untouched.
HTTPKIT_EXPORT bool HttpGetJsonMap(HttpConnection& connection, const qz::Url& url,
                                   qz::qzVariant::qzVariantMapImpl& out,
                                   HttpHelpers::HttpResult* result = nullptr,
                                   const HttpConnection::ConnectionParameters* parameters = nullptr,
                                   const std::list<std::string>* headers = nullptr,
                                   const bool* cancel = nullptr, const std::string* body = nullptr,
                                   bool jsonBody = true);
/// POST the map as compact JSON; false without a request when it does not convert.
HTTPKIT_EXPORT bool HttpPostJsonMap(HttpConnection& connection, const qz::Url& url,
                                    const qz::qzVariant::qzVariantMapImpl& in,
                                    std::uint8_t expectedCode,
                                    HttpHelpers::HttpResult* result = nullptr,
                                    const HttpConnection::ConnectionParameters* parameters = nullptr,
                                    const std::list<std::string>* headers = nullptr,
                                    const bool* cancel = nullptr);
/// PUT the map as compact JSON; false without a request when it does not convert.
HTTPKIT_EXPORT bool HttpPutJsonMap(HttpConnection& connection, const qz::Url& url,
                                   const qz::qzVariant::qzVariantMapImpl& in,
                                   std::uint8_t expectedCode,
                                   HttpHelpers::HttpResult* result = nullptr,
                                   const HttpConnection::ConnectionParameters* parameters = nullptr,
                                   const std::list<std::string>* headers = nullptr,
                                   const bool* cancel = nullptr);

} // namespace qz::http
