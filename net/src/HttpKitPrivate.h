#pragma once

// What the library's sources share and do not export.

#include <qzOpenSSL/qzOpenSSLLibrary.h>

namespace qz {
class qzThreadPeriodicalUpdater;
}

namespace qz::http::impl {

/// The periodic thread made by the library start; null while not started.
qzThreadPeriodicalUpdater* GetPeriodicUpdater();
/// The OpenSSL generation libcurl runs with, found by the library start.
qzOpenSSL::qzOpenSSLVersion GetCurlOpenSSLVersion();

} // namespace qz::http::impl
