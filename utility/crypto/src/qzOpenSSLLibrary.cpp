#include <qzOpenSSL/qzOpenSSLLibrary.h>

#include "qzCryptoProcessState.h"

#include <qzSystem/qzCPUInfo.h>
#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <stdexcept>

namespace qz::crypto {

namespace {
std::atomic<bool> gHasSse42{false};
}

bool HasSse42() { return gHasSse42.load(std::memory_order_relaxed); }
void SetHasSse42(bool available) { gHasSse42.store(available, std::memory_order_relaxed); }

} // namespace qz::crypto

namespace qzOpenSSL {

namespace {

qz::impl::LibInitCounter& counter() {
  static qz::impl::LibInitCounter sCounter("ssl", true);
  return sCounter;
}

qzOpenSSLVersion gVersion = OPENSSL_UNKNOWN;

// Present only when initialisation was asked for it; the store itself may be
// missing when OpenSSL could not make one.
struct StoreHolder {
  X509_STORE* mStore = nullptr;
};
StoreHolder* gStoreHolder = nullptr;

void buildStore() {
  gStoreHolder = new StoreHolder;
  gStoreHolder->mStore = X509_STORE_new();
  if (!gStoreHolder->mStore) return;
  // The system's trusted roots are the CA certificates of OpenSSL's default
  // verify paths (the bundle file and the hashed folder).
  if (X509_STORE_set_default_paths(gStoreHolder->mStore) != 1)
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
        << "Could not open system certificate store " << X509_get_default_cert_file();
}

} // namespace

qzOpenSSLVersion ParseOpenSSLVersionString(const std::string& text) {
  static const char* const kOld[] = {"1.0.0", "1.0.1", "1.0.2", "1.1.0", "1.1.1"};
  for (int i = 0; i < 5; ++i)
    if (text.rfind(kOld[i], 0) == 0 && text.size() > 5 && text[5] >= 'a' && text[5] <= 'z')
      return static_cast<qzOpenSSLVersion>(i + 1);
  if (text.rfind("3.", 0) == 0 && text.size() > 4) return OPENSSL_3;
  if (!text.empty())
    qz::qzLogObject(qz::DEBUG, "", qz::qzLog::editPtr()) << "Unknown OpenSSL version string";
  return OPENSSL_UNKNOWN;
}

qzOpenSSLVersion getOpenSSLVersion() { return gVersion; }

void initializeLibrary(bool loadCertStore) {
  if (!counter().incrementInitCounter()) return;
  const char* line = OpenSSL_version(OPENSSL_VERSION);
  if (line) {
    const auto words = qz::qzStringUtils::Split(line, ' ', true);
    if (words.size() >= 2 && words[0] == "OpenSSL") gVersion = ParseOpenSSLVersionString(words[1]);
  }
  if (gVersion == OPENSSL_UNKNOWN) {
    qz::qzLogObject(qz::CRITICAL, nullptr, nullptr, "qzOpenSSL")
        << "Cannot get openssl version " << (line ? line : "NULL");
    counter().decrementInitCounter();
    throw std::runtime_error("qzOpenSSL : ssl versionning error");
  }
  // All ciphers and digests, and no engines: code that is not OpenSSL's own
  // default provider is not loaded into the process.
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS |
                       OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS,
                   nullptr);
  qz::crypto::SetHasSse42(
      qz::qzSystemUtils::CPUInfo().isInstructionSetAvailable(qz::qzSystemUtils::CPUInfo::SSE4_2));
  unsigned char discarded[4];
  RAND_bytes(discarded, sizeof discarded);
  qz::qzSystemUtils::SetRandGenerator(&RAND_bytes);
  if (loadCertStore) buildStore();
  qz::impl::RegisterThirdPartyLibVersionInfo("openssl", line);
}

void finalizeLibrary() {
  if (!counter().decrementInitCounter()) return;
  qz::impl::UnRegisterThirdPartyLibVersionInfo("openssl");
  if (gStoreHolder) {
    X509_STORE_free(gStoreHolder->mStore);
    delete gStoreHolder;
    gStoreHolder = nullptr;
  }
  qz::qzSystemUtils::SetRandGenerator(nullptr);
  // OpenSSL is not torn down here: it cannot be started again in the same
  // process afterwards, and other libraries of the process use it too. It
  // cleans itself up at exit.
  gVersion = OPENSSL_UNKNOWN;
}

bool setCertStore(qzOpenSSLVersion version, void* sslContext) {
  if (version != gVersion) return false;
  if (!gStoreHolder || !gStoreHolder->mStore) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
        << "Connection is set to verify peer but the system certificate store is not loaded. "
           "Verification will fail.";
    return false;
  }
  if (!sslContext || X509_STORE_up_ref(gStoreHolder->mStore) != 1) return false;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), gStoreHolder->mStore);
  return true;
}

} // namespace qzOpenSSL
