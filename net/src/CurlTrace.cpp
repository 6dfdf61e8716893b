/*
 * Turns what libcurl passes to its debug callback into one printable entry, and hooks a
 * certificate store into an SSL context. MakeTraceEntry chooses by kind: text and header data go
 * through the masking helpers, while body and SSL data are reduced to a byte count. The helpers
 * build on one another: header lines lead to MaskRequestLine or MaskUrl, and MaskUrl leads to
 * MaskQuery. They work on copies, so libcurl's buffer stays untouched.
 */
#include "CurlTrace.h"

#include "HttpKitPrivate.h"
#include "SecretNames.h"

#include <qzSystem/qzStringUtils.h>

#include <algorithm>

namespace qz::http::impl {

namespace {

// Takes the name by value because trimming and lowering change it; header names are
// case-insensitive, so "LOCATION" has to match too.
bool IsLocationHeader(std::string name) {
  qzStringUtils::trim(name);
  qzStringUtils::toLower(name);
  return name == "location";
}

bool IsSecretHeader(std::string name) {
  qzStringUtils::trim(name);
  qzStringUtils::toLower(name);
  return name == "authorization" || name == "proxy-authorization" || name == "cookie" ||
         name == "set-cookie";
}

// "a=1&user=u&password=p": credentials on query parameters have their values
// masked as in a displayable URL.
std::string MaskQuery(const std::string& query) {
  // Keeps the items in order: "a=1&user=u" gives "a=1&user=********". An item without an equal
  // sign has no value to mask and is copied as it is.
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(start, end - start);
    const std::size_t equal = item.find('=');
    const std::string name = item.substr(0, equal);
    if (equal != std::string::npos && (IsSecretParameterName(name) || name == "user"))
      out += name + "=********";
    else
      out += item;
    if (end == query.size()) break;
    out += "&";
    start = end + 1;
  }
  return out;
}

// A URL or request target: the password of its user information and its
// secret query values are masked.
std::string MaskUrl(std::string url) {
  if (const std::size_t scheme = url.find("://"); scheme != std::string::npos) {
    const std::size_t host = scheme + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", host), url.size());
    // The last '@' of the authority ends the user information, so a password that itself holds an
    // '@' is masked as a whole.
    const std::size_t at = url.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= host) {
      const std::size_t colon = url.find(':', host);
      if (colon < at) url.replace(colon + 1, at - colon - 1, "********");
    }
  }
  // Looked up only now, since the replacement above shifts the positions behind it.
  const std::size_t query = url.find('?');
  if (query == std::string::npos) return url;
  const std::size_t fragment = std::min(url.find('#', query), url.size());
  return url.substr(0, query + 1) + MaskQuery(url.substr(query + 1, fragment - query - 1)) +
         url.substr(fragment);
}

// "GET /db?user=u&password=p HTTP/1.1": credentials on query parameters
// travel in the request line.
std::string MaskRequestLine(const std::string& line) {
  const std::size_t target = line.find(' ');
  const std::size_t version = line.rfind(" HTTP/");
  // With a single space, as in "GET HTTP/1.1", both searches meet at the same position and there
  // is no target to cut out.
  if (target == std::string::npos || version == std::string::npos || version <= target)
    return line;
  return line.substr(0, target + 1) + MaskUrl(line.substr(target + 1, version - target - 1)) +
         line.substr(version);
}

std::string MaskHeaderLines(const char* data, std::size_t size) {
  const std::string text(data, size);
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    const std::size_t colon = line.find(':');
    // Only the first line can be a request line. A status line starts with "HTTP/" without a space
    // before it and falls through to the last branch.
    if (start == 0 && line.find(" HTTP/") != std::string::npos) {
      out += MaskRequestLine(line);
    } else if (colon != std::string::npos && IsLocationHeader(line.substr(0, colon))) {
      // The line end is set aside first; otherwise it would count as part of the last query value
      // and vanish with it, joining two lines.
      std::size_t contentEnd = line.size();
      while (contentEnd > colon && (line[contentEnd - 1] == '\n' || line[contentEnd - 1] == '\r'))
        --contentEnd;
      out += line.substr(0, colon + 1) + MaskUrl(line.substr(colon + 1, contentEnd - colon - 1)) +
             line.substr(contentEnd);
    } else if (colon != std::string::npos && IsSecretHeader(line.substr(0, colon))) {
      std::size_t contentEnd = line.size();
      while (contentEnd > colon && (line[contentEnd - 1] == '\n' || line[contentEnd - 1] == '\r'))
        --contentEnd;
      out += line.substr(0, colon) + ": ********" + line.substr(contentEnd);
    } else {
      out += line;
    }
    start = end;
  }
  return out;
}

// libcurl reports the cookies it stores: "Added cookie name="value" for ...",
// and where a redirection leads: "Issue another request to this URL: '...'".
std::string MaskCookieText(const char* data, std::size_t size) {
  std::string text(data, size);
  static const std::string kNext = "Issue another request to this URL: '";
  if (const std::size_t open = text.find(kNext); open != std::string::npos) {
    const std::size_t first = open + kNext.size();
    const std::size_t close = std::min(text.find('\'', first), text.size());
    return text.substr(0, first) + MaskUrl(text.substr(first, close - first)) +
           text.substr(close);
  }
  if (text.find("cookie ") == std::string::npos) return text;
  const std::size_t open = text.find("=\"");
  if (open == std::string::npos) return text;
  // In sid="abc" open is at the equal sign, so the value starts two characters later and ends at
  // the next quote.
  const std::size_t close = text.find('"', open + 2);
  if (close == std::string::npos) return text;
  return text.replace(open + 2, close - open - 2, "********");
}

} // namespace

std::string MakeTraceEntry(curl_infotype kind, const char* data, std::size_t size) {
  const std::string count = std::to_string(size) + "B";
  switch (kind) {
  case CURLINFO_TEXT: return "* " + MaskCookieText(data, size);
  case CURLINFO_HEADER_IN: return "< " + MaskHeaderLines(data, size);
  case CURLINFO_HEADER_OUT: return "> " + MaskHeaderLines(data, size);
  // Payloads are reported by size alone, so no body content enters the entry.
  case CURLINFO_DATA_IN: return "DataIn " + count;
  case CURLINFO_DATA_OUT: return "DataOut " + count;
  case CURLINFO_SSL_DATA_IN: return "SSLIn " + count;
  case CURLINFO_SSL_DATA_OUT: return "SSLOut " + count;
  case CURLINFO_END: return "End";
  default: return {};
  }
}

CURLcode InstallCertStore(CURL*, void* sslContext, void*) {
  // An error returned from this hook makes libcurl give up the connection.
  return qzOpenSSL::setCertStore(GetCurlOpenSSLVersion(), sslContext) ? CURLE_OK
                                                                      : CURLE_SSL_CERTPROBLEM;
}

} // namespace qz::http::impl
