#pragma once

#include <HttpKit/HttpKitExport.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// Addresses whose certificates go unchecked even when verification is on,
/// beside the exempt host of HttpKitInit.h: local servers with self-made
/// certificates, every other address staying checked.
namespace qz {

/// Replaces the list of exempt addresses (host as a URL names it, and port),
/// empty for none; every other port of those hosts stays checked. Any
/// thread; transfers started later read it.
HTTPKIT_EXPORT void
SetSSLVerificationExemptAddresses(std::vector<std::pair<std::string, std::uint16_t>> addresses);
/// Whether a transfer to `host` and `port` leaves the checks out: the host
/// is the exempt host (compared exactly), or the address is an exempt one
/// (its host compared without case).
HTTPKIT_EXPORT bool IsSSLVerificationExempt(const std::string& host, std::uint16_t port);

} // namespace qz
