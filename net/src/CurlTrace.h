#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace qz::http::impl {

/// One trace entry for libcurl's debug callback ("> " header lines, "DataIn
/// 12B" ...); empty for kinds that make none. The values of Authorization,
/// Proxy-Authorization, Cookie and Set-Cookie headers are written as
/// "********", so that a trace never carries a credential.
std::string MakeTraceEntry(curl_infotype kind, const char* data, std::size_t size);

/// The certificate-store hook for CURLOPT_SSL_CTX_FUNCTION: the system's
/// root certificates (qzOpenSSL's store) verify the peer.
CURLcode InstallCertStore(CURL* curl, void* sslContext, void* userData);

} // namespace qz::http::impl
