#include "CryptoTestSupport.h"

#include <qzOpenSSL/qzAsymmetricKey.h>
#include <qzOpenSSL/qzAsymmetricSignature.h>
#include <qzOpenSSL/qzEllipticCurveKey.h>
#include <qzOpenSSL/qzRSAKey.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using qz::AsymmetricKey;
using qztest::Bytes;

// Keys and signatures made by the openssl tool, once for the suite.
class AsymmetricKeyTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sDir = std::make_unique<qztest::ScopedTempDir>();
    const std::string tool = QZ_OPENSSL;
    const auto run = [&](const std::string& arguments) {
      ASSERT_TRUE(qztest::RunTool(tool + " " + arguments + " 2>/dev/null")) << arguments;
    };
    qztest::writeFile(file("message"), "header.payload of a web token");
    run("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + file("rsa.pem"));
    run("pkey -in " + file("rsa.pem") + " -pubout -out " + file("rsa.pub"));
    run("rsa -in " + file("rsa.pem") + " -RSAPublicKey_out -out " + file("rsa.pkcs1"));
    run("pkey -in " + file("rsa.pem") + " -aes256 -passout pass:open-sesame -out " +
        file("rsa.enc"));
    run("dgst -sha256 -sign " + file("rsa.pem") + " -out " + file("rsa.sig") + " " +
        file("message"));
    run("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + file("rsa1024.pem"));
    run("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + file("ec.pem"));
    run("pkey -in " + file("ec.pem") + " -pubout -out " + file("ec.pub"));
    run("dgst -sha256 -sign " + file("ec.pem") + " -out " + file("ec.sig") + " " + file("message"));
    run("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-192 -out " + file("ec192.pem"));
    run("pkey -in " + file("ec192.pem") + " -pubout -out " + file("ec192.pub"));
  }
  static void TearDownTestSuite() { sDir.reset(); }

  static std::string file(const std::string& name) { return sDir->file(name); }
  static std::string text(const std::string& name) { return qztest::readFile(file(name)); }
  static std::string tool(const std::string& arguments) {
    return qztest::ToolOutput(*sDir, std::string(QZ_OPENSSL) + " " + arguments);
  }

  static bool verify(const AsymmetricKey& key, const std::string& signatureFile, qz::HashType type,
                     qz::SignatureError& error) {
    const std::string signature = text(signatureFile);
    const std::string message = text("message");
    return qz::VerifyDigestAsymmetric(
        reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size(),
        reinterpret_cast<const std::uint8_t*>(message.data()), message.size(), key, type, &error);
  }

  static std::unique_ptr<qztest::ScopedTempDir> sDir;
};

std::unique_ptr<qztest::ScopedTempDir> AsymmetricKeyTest::sDir;

TEST_F(AsymmetricKeyTest, Rs256FromPemTextAndFromComponents) {
  qz::RSAKey fromPem(text("rsa.pub"), "kid-1", AsymmetricKey::PUBLIC_KEY);
  ASSERT_FALSE(fromPem.hasError()) << fromPem.getErrorMessage();
  EXPECT_EQ(fromPem.getSecrecy(), AsymmetricKey::PUBLIC_KEY);
  EXPECT_EQ(fromPem.getKeyId(), "kid-1");

  // "Modulus=<hex>" as the tool prints it.
  const std::string modulus = tool("rsa -in " + file("rsa.pem") + " -noout -modulus").substr(8);
  qz::RSAKey fromComponents(qztest::FromHexText(modulus), {0x01, 0x00, 0x01});
  ASSERT_FALSE(fromComponents.hasError()) << fromComponents.getErrorMessage();

  for (const AsymmetricKey* key : {static_cast<const AsymmetricKey*>(&fromPem),
                                   static_cast<const AsymmetricKey*>(&fromComponents)}) {
    qz::SignatureError error = qz::SIGNATURE_NOT_CHECKED;
    EXPECT_TRUE(verify(*key, "rsa.sig", qz::HASH_SHA256, error));
    EXPECT_EQ(error, qz::SIGNATURE_CHECKED);
    EXPECT_FALSE(verify(*key, "rsa.sig", qz::HASH_SHA384, error));
    EXPECT_EQ(error, qz::SIGNATURE_CHECKED);
    EXPECT_FALSE(verify(*key, "rsa.sig", qz::HASH_SHA1, error));
    EXPECT_EQ(error, qz::SIGNATURE_BAD_HASH_TYPE);
  }
}

TEST_F(AsymmetricKeyTest, Es256FromPemFileAndFromCoordinates) {
  qz::EllipticCurveKey fromFile(AsymmetricKey::PUBLIC_KEY, file("ec.pub"), "", false);
  ASSERT_FALSE(fromFile.hasError()) << fromFile.getErrorMessage();

  // The uncompressed point 04 || X || Y of the public key.
  const std::string point =
      tool("ec -in " + file("ec.pem") +
           " -pubout -conv_form uncompressed -outform DER 2>/dev/null | tail -c 65 | "
           "od -An -v -tx1 | tr -d ' \\n'");
  ASSERT_EQ(point.size(), 130u);
  const auto bytes = qztest::FromHexText(point);
  qz::EllipticCurveKey fromPoint(qz::CURVE_P256, {bytes.begin() + 1, bytes.begin() + 33},
                                 {bytes.begin() + 33, bytes.end()});
  ASSERT_FALSE(fromPoint.hasError()) << fromPoint.getErrorMessage();

  for (const AsymmetricKey* key : {static_cast<const AsymmetricKey*>(&fromFile),
                                   static_cast<const AsymmetricKey*>(&fromPoint)}) {
    qz::SignatureError error = qz::SIGNATURE_NOT_CHECKED;
    EXPECT_TRUE(verify(*key, "ec.sig", qz::HASH_SHA256, error));
    EXPECT_EQ(error, qz::SIGNATURE_CHECKED);
  }

  auto offCurve = std::vector<std::uint8_t>(bytes.begin() + 33, bytes.end());
  offCurve.back() ^= 1;
  qz::EllipticCurveKey bad(qz::CURVE_P256, {bytes.begin() + 1, bytes.begin() + 33}, offCurve);
  EXPECT_EQ(bad.getError(), qz::KEY_INPUT_ERROR);
  EXPECT_EQ(bad.getErrorMessage(), "Invalid points provided for elliptic curve");
  EXPECT_EQ(bad.getSecrecy(), AsymmetricKey::NO_KEY);
}

TEST_F(AsymmetricKeyTest, OurSignaturesVerifyWithTheTool) {
  const std::string message = text("message");
  const auto* data = reinterpret_cast<const std::uint8_t*>(message.data());
  struct Case {
    const char* privateKey;
    const char* publicKey;
    bool rsa;
  };
  for (const Case& c : {Case{"rsa.pem", "rsa.pub", true}, Case{"ec.pem", "ec.pub", false}}) {
    std::unique_ptr<AsymmetricKey> key;
    if (c.rsa)
      key = std::make_unique<qz::RSAKey>(AsymmetricKey::PRIVATE_KEY, file(c.privateKey), "", false,
                                         true);
    else
      key = std::make_unique<qz::EllipticCurveKey>(AsymmetricKey::PRIVATE_KEY, file(c.privateKey),
                                                   "", false);
    ASSERT_FALSE(key->hasError()) << key->getErrorMessage();
    EXPECT_EQ(key->getSecrecy(), AsymmetricKey::PRIVATE_KEY);
    for (qz::HashType type : {qz::HASH_SHA256, qz::HASH_SHA512}) {
      std::vector<std::uint8_t> signature;
      qz::SignatureError error = qz::SIGNATURE_CHECKED;
      ASSERT_TRUE(qz::SignDigestAsymmetric(signature, data, message.size(), *key, type, &error));
      EXPECT_EQ(error, qz::SIGNATURE_NOT_CHECKED);
      qztest::writeFile(file("ours.sig"), std::string(signature.begin(), signature.end()));
      EXPECT_TRUE(qztest::RunTool(std::string(QZ_OPENSSL) + " dgst -" +
                                  (type == qz::HASH_SHA256 ? "sha256" : "sha512") + " -verify " +
                                  file(c.publicKey) + " -signature " + file("ours.sig") + " " +
                                  file("message") + " > /dev/null"));
    }
  }
}

TEST_F(AsymmetricKeyTest, FileAndTextForms) {
  qz::RSAKey pkcs1(AsymmetricKey::PUBLIC_KEY, file("rsa.pkcs1"), "", false, true);
  EXPECT_FALSE(pkcs1.hasError()) << pkcs1.getErrorMessage();
  qz::RSAKey pkcs1Text(AsymmetricKey::PUBLIC_KEY, text("rsa.pkcs1"), "", false, false);
  EXPECT_FALSE(pkcs1Text.hasError()) << pkcs1Text.getErrorMessage();
  qz::RSAKey encrypted(AsymmetricKey::PRIVATE_KEY, file("rsa.enc"), "open-sesame", false, true);
  EXPECT_FALSE(encrypted.hasError()) << encrypted.getErrorMessage();
  // Without the pass phrase nothing prompts: the key fails.
  qz::RSAKey locked(AsymmetricKey::PRIVATE_KEY, file("rsa.enc"), "", false, true);
  EXPECT_EQ(locked.getError(), qz::KEY_INPUT_ERROR);
  EXPECT_EQ(locked.getErrorMessage(), "Could not create key from file " + file("rsa.enc"));
  // Key text never enters a message.
  qz::RSAKey garbled(AsymmetricKey::PRIVATE_KEY, "-----BEGIN PRIVATE KEY-----\nsecret", "", false,
                     false);
  EXPECT_EQ(garbled.getErrorMessage(), "Could not create key from file ");
  qz::RSAKey notPem("not a key", "id", AsymmetricKey::PUBLIC_KEY);
  EXPECT_EQ(notPem.getError(), qz::KEY_OPENSSL_ERROR);
  EXPECT_EQ(notPem.getErrorMessage(), "Could not initialize OpenSSL key");

  const std::string missing = file("missing.pem");
  qz::RSAKey absent(AsymmetricKey::PUBLIC_KEY, missing, "", false, true);
  EXPECT_EQ(absent.getError(), qz::KEY_INPUT_ERROR);
  EXPECT_EQ(absent.getErrorMessage(), "Could not open file " + missing);
  EXPECT_EQ(absent.getSecrecy(), AsymmetricKey::NO_KEY);
  qz::EllipticCurveKey absentEc(AsymmetricKey::PUBLIC_KEY, missing, "", false);
  EXPECT_EQ(absentEc.getErrorMessage(), "Could not open file " + missing);
}

TEST_F(AsymmetricKeyTest, WeakKeysAndBadInputsAreRefused) {
  qz::RSAKey rsa1024(AsymmetricKey::PRIVATE_KEY, file("rsa1024.pem"), "", false, true);
  EXPECT_EQ(rsa1024.getError(), qz::KEY_INPUT_ERROR);
  EXPECT_EQ(rsa1024.getKey(), nullptr);
  const std::string modulus = tool("rsa -in " + file("rsa1024.pem") + " -noout -modulus").substr(8);
  qz::RSAKey components1024(qztest::FromHexText(modulus), {1, 0, 1});
  EXPECT_EQ(components1024.getError(), qz::KEY_INPUT_ERROR);

  qz::EllipticCurveKey p192(AsymmetricKey::PUBLIC_KEY, file("ec192.pub"), "", false);
  EXPECT_EQ(p192.getError(), qz::KEY_INPUT_ERROR);
  qz::EllipticCurveKey curve1(qz::CURVE_P192, {1}, {2});
  EXPECT_EQ(curve1.getError(), qz::KEY_INPUT_ERROR);
  qz::EllipticCurveKey curve6(static_cast<qz::EllipticCurve>(6), {1}, {2});
  EXPECT_EQ(curve6.getError(), qz::KEY_INPUT_ERROR);
  EXPECT_EQ(curve6.getErrorMessage(), "Invalid elliptic curve identifier");

  // A key in error signs and verifies nothing.
  std::vector<std::uint8_t> signature;
  qz::SignatureError error = qz::SIGNATURE_CHECKED;
  EXPECT_FALSE(qz::SignDigestAsymmetric(signature, nullptr, 0, curve6, qz::HASH_SHA256, &error));
  EXPECT_EQ(error, qz::SIGNATURE_CONTEXT_ERROR);
  EXPECT_FALSE(verify(curve6, "ec.sig", qz::HASH_SHA256, error));
  EXPECT_EQ(error, qz::SIGNATURE_CONTEXT_ERROR);
}

TEST_F(AsymmetricKeyTest, CopiesShareTheHandleAndMovesTakeIt) {
  qz::RSAKey original(text("rsa.pub"), "kid-7", AsymmetricKey::PUBLIC_KEY);
  qz::RSAKey copy(original);
  EXPECT_EQ(copy.getKey(), original.getKey());
  EXPECT_EQ(copy.getSecrecy(), AsymmetricKey::PUBLIC_KEY);
  EXPECT_TRUE(copy.getKeyId().empty());
  qz::RSAKey assigned(text("rsa.pkcs1"), "other", AsymmetricKey::PUBLIC_KEY);
  assigned = copy;
  EXPECT_EQ(assigned.getKey(), original.getKey());
  qz::RSAKey moved(std::move(copy));
  EXPECT_EQ(moved.getKey(), original.getKey());
  EXPECT_EQ(copy.getKey(), nullptr); // NOLINT: the moved-from state is specified
  EXPECT_EQ(copy.getSecrecy(), AsymmetricKey::NO_KEY);
  qz::SignatureError error = qz::SIGNATURE_NOT_CHECKED;
  EXPECT_TRUE(verify(moved, "rsa.sig", qz::HASH_SHA256, error));
}

} // namespace
