#pragma once

#include <qzOpenSSL/qzOpenSSLExport.h>
#include <qzSystem/qzVersionRecord.h>

#include <cstdint>
#include <string>

/// OpenSSL for the whole process: started and stopped once (counted), its
/// generation, its random generator as the system's random source, and the
/// store of trusted root certificates that verifying TLS connections use.
/// The life-cycle functions run on the thread that initialises the libraries,
/// before and after the worker threads; the rest may be called from any
/// thread in between.
namespace qzOpenSSL {

enum qzOpenSSLVersion : std::int32_t {
  OPENSSL_UNKNOWN = 0,
  OPENSSL_1_0_0 = 1,
  OPENSSL_1_0_1 = 2,
  OPENSSL_1_0_2 = 3,
  OPENSSL_1_1_0 = 4,
  OPENSSL_1_1_1 = 5,
  OPENSSL_3 = 6,
};

/// The first call of the process finds the OpenSSL generation (an unknown one
/// is fatal: a CRITICAL line in the system log under "qzOpenSSL" and a
/// std::runtime_error), initialises OpenSSL without engines, installs its
/// random generator as the system's, and with `loadCertStore` builds the
/// certificate store from OpenSSL's default verify paths (the system's CA
/// certificates). Later calls only count.
QZOPENSSL_EXPORT void initializeLibrary(bool loadCertStore);
/// The last call frees the store and removes the random generator.
QZOPENSSL_EXPORT void finalizeLibrary();

/// The generation named by the text after "OpenSSL " of a version line:
/// "1.1.1k" gives OPENSSL_1_1_1, "3.0.2" OPENSSL_3; anything else unknown.
QZOPENSSL_EXPORT qzOpenSSLVersion ParseOpenSSLVersionString(const std::string& text);
/// The generation found by initializeLibrary; unknown before.
QZOPENSSL_EXPORT qzOpenSSLVersion getOpenSSLVersion();

/// Makes the certificate store the verification store of the TLS context
/// `sslContext` (an SSL_CTX of the given generation), which takes its own
/// reference. False, without a log line, for a context of another generation;
/// false with a CRITICAL line when no store was built.
QZOPENSSL_EXPORT bool setCertStore(qzOpenSSLVersion version, void* sslContext);

/// The version of the OpenSSL library of the system: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace qzOpenSSL
