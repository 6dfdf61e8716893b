/*
 * Tests the parsing of version texts, the counted initialisation of the library and the hand-over
 * of the system certificate store to a context. The tests share process-wide state: they expect
 * the library to be initialised once, with the store, before they start. The last test takes that
 * initialisation down and builds it up again, so it must end in the state it found.
 */
#include "QzLogCapture.h"

#include <qzOpenSSL/qzOpenSSLLibrary.h>
#include <qzSystem/qzSystemUtils.h>

#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

namespace {

TEST(OpenSSLLibrary, VersionTexts) {
  qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
  qztest::LogCapture log;
  struct Case {
    const char* text;
    qzOpenSSL::qzOpenSSLVersion version;
  };
  const Case cases[] = {{"1.1.1k", qzOpenSSL::OPENSSL_1_1_1},  {"1.0.2u", qzOpenSSL::OPENSSL_1_0_2},
                        {"1.1.1", qzOpenSSL::OPENSSL_UNKNOWN}, {"3.0.2", qzOpenSSL::OPENSSL_3},
                        {"3.", qzOpenSSL::OPENSSL_UNKNOWN},    {"3.1", qzOpenSSL::OPENSSL_UNKNOWN},
                        {"1.1.1K", qzOpenSSL::OPENSSL_UNKNOWN}};
  for (const Case& c : cases)
    EXPECT_EQ(qzOpenSSL::ParseOpenSSLVersionString(c.text), c.version) << c.text;
  // One line for each text expected as unknown: 1.1.1 lacks its letter, 3. and 3.1 lack parts, and
  // 1.1.1K has a capital letter.
  EXPECT_EQ(log.count("Unknown OpenSSL version string"), 4);
  log.clear();
  EXPECT_EQ(qzOpenSSL::ParseOpenSSLVersionString(""), qzOpenSSL::OPENSSL_UNKNOWN);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(qzOpenSSL::getOpenSSLVersion(), qzOpenSSL::OPENSSL_3);
}

TEST(OpenSSLLibrary, InitialisationInstallsTheRandomGeneratorAndTheVersion) {
  EXPECT_EQ(qz::qzSystemUtils::sRandGenerator, &RAND_bytes);
  const auto& versions = qz::qzSystemUtils::GetThirdPartyLibVersionInfo();
  ASSERT_TRUE(versions.contains("openssl"));
  EXPECT_EQ(versions.find("openssl")->second.toString(), OpenSSL_version(OPENSSL_VERSION));
  // Nested pairs only count.
  qzOpenSSL::initializeLibrary(false);
  qzOpenSSL::finalizeLibrary();
  EXPECT_EQ(qz::qzSystemUtils::sRandGenerator, &RAND_bytes);
  EXPECT_EQ(qzOpenSSL::getOpenSSLVersion(), qzOpenSSL::OPENSSL_3);
  EXPECT_STREQ(qzOpenSSL::Version::GetDescStringMajorMinorRelease(), "3.0.0");
}

TEST(OpenSSLLibrary, CertificateStoreGoesToVerifyingContexts) {
  qztest::LogCapture log;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  ASSERT_NE(context, nullptr);
  // Asking for a version other than the running OpenSSL 3 gives false without a log line.
  EXPECT_FALSE(qzOpenSSL::setCertStore(qzOpenSSL::OPENSSL_1_1_1, context));
  EXPECT_TRUE(log.lines().empty());
  ASSERT_TRUE(qzOpenSSL::setCertStore(qzOpenSSL::OPENSSL_3, context));
  // This getter hands out no reference of its own, so the store is not freed here and must not be
  // used after SSL_CTX_free.
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  ASSERT_NE(store, nullptr);
  // The system's roots, from the CA bundle.
  EXPECT_GT(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)), 10);
  SSL_CTX_free(context);

  // Initialised without the store: a verifying context cannot get one.
  qzOpenSSL::finalizeLibrary();
  EXPECT_NE(qz::qzSystemUtils::sRandGenerator, &RAND_bytes); // the built-in one again
  qzOpenSSL::initializeLibrary(false);
  context = SSL_CTX_new(TLS_client_method());
  EXPECT_FALSE(qzOpenSSL::setCertStore(qzOpenSSL::OPENSSL_3, context));
  EXPECT_EQ(log.count("Connection is set to verify peer but the system certificate store is not "
                      "loaded. Verification will fail."),
            1);
  SSL_CTX_free(context);
  // The initialisation without the store has to end first: a nested initialise would only count
  // and leave the store unloaded. The call after it restores what the environment set up and will
  // finalize in TearDown.
  qzOpenSSL::finalizeLibrary();
  qzOpenSSL::initializeLibrary(true);
}

} // namespace
