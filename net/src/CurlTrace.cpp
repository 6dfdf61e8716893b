#include "CurlTrace.h"

#include "HttpKitPrivate.h"
#include "SecretNames.h"

#include <qzSystem/qzStringUtils.h>

namespace qz::http::impl {

namespace {

bool IsSecretHeader(std::string name) {
  qzStringUtils::trim(name);
  qzStringUtils::toLower(name);
  return name == "authorization" || name == "proxy-authorization" || name == "cookie" ||
         name == "set-cookie";
}

// "GET /db?user=u&password=p HTTP/1.1": credentials on query parameters
// travel in the request line; their values are masked as in a displayable URL.
std::string MaskRequestLine(const std::string& line) {
  const std::size_t query = line.find('?');
  const std::size_t version = line.rfind(" HTTP/");
  if (query == std::string::npos || version == std::string::npos || version < query) return line;
  std::string out = line.substr(0, query + 1);
  std::size_t start = query + 1;
  while (start <= version) {
    std::size_t end = line.find('&', start);
    if (end == std::string::npos || end > version) end = version;
    const std::string item = line.substr(start, end - start);
    const std::size_t equal = item.find('=');
    const std::string name = item.substr(0, equal);
    if (equal != std::string::npos && (IsSecretParameterName(name) || name == "user"))
      out += name + "=********";
    else
      out += item;
    if (end == version) break;
    out += "&";
    start = end + 1;
  }
  return out + line.substr(version);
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
    if (start == 0 && line.find(" HTTP/") != std::string::npos) {
      out += MaskRequestLine(line);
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

// libcurl reports the cookies it stores: "Added cookie name="value" for ...".
std::string MaskCookieText(const char* data, std::size_t size) {
  std::string text(data, size);
  if (text.find("cookie ") == std::string::npos) return text;
  const std::size_t open = text.find("=\"");
  if (open == std::string::npos) return text;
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
  case CURLINFO_DATA_IN: return "DataIn " + count;
  case CURLINFO_DATA_OUT: return "DataOut " + count;
  case CURLINFO_SSL_DATA_IN: return "SSLIn " + count;
  case CURLINFO_SSL_DATA_OUT: return "SSLOut " + count;
  case CURLINFO_END: return "End";
  default: return {};
  }
}

CURLcode InstallCertStore(CURL*, void* sslContext, void*) {
  return qzOpenSSL::setCertStore(GetCurlOpenSSLVersion(), sslContext) ? CURLE_OK
                                                                      : CURLE_SSL_CERTPROBLEM;
}

} // namespace qz::http::impl
