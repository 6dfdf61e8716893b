#pragma once

// Keys made with the openssl command line, the outside issuer and verifier
// (tools/jwt_peer.py over PyJWT), and tokens built by hand for the cases our
// creators refuse to make.

#include <HttpKit/Jwt.h>
#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzAsymmetricKey.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzEllipticCurveKey.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzOpenSSL/qzRSAKey.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

namespace qztest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs a shell command; its standard output without the last line end.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
  const int code = pclose(pipe);
  if (status != nullptr) *status = code;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// PEM files of an RSA 2048 and a P-256 key pair, made once per run.
struct TestKeys {
  std::string mDir;
  std::string mRsaPrivate, mRsaPublic, mEcPrivate, mEcPublic;

  static const TestKeys& Get() {
    static const TestKeys keys = Make();
    return keys;
  }

  /// A private folder that goes with the test process: each test is a
  /// process of its own, so a folder kept past it would pile up in /tmp.
  static std::string MakeKeyFolder() {
    static std::string folder;
    char pattern[] = "/tmp/qzjwt-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return std::string();
    folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return folder;
  }

  static TestKeys Make() {
    TestKeys keys;
    keys.mDir = MakeKeyFolder();
    keys.mRsaPrivate = keys.mDir + "/rsa.pem";
    keys.mRsaPublic = keys.mDir + "/rsa-pub.pem";
    keys.mEcPrivate = keys.mDir + "/ec.pem";
    keys.mEcPublic = keys.mDir + "/ec-pub.pem";
    const std::string openssl = QZ_OPENSSL;
    RunCommand(openssl + " genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
               keys.mRsaPrivate + " 2>/dev/null");
    RunCommand(openssl + " pkey -in " + keys.mRsaPrivate + " -pubout -out " + keys.mRsaPublic);
    RunCommand(openssl + " genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " +
               keys.mEcPrivate + " 2>/dev/null");
    RunCommand(openssl + " pkey -in " + keys.mEcPrivate + " -pubout -out " + keys.mEcPublic);
    return keys;
  }
};

/// An elliptic-curve key from a PEM file with a key id of our choosing.
class EcKeyWithId : public qz::EllipticCurveKey {
public:
  EcKeyWithId(Secrecy secrecy, const std::string& path, const std::string& id)
      : EllipticCurveKey(secrecy, path, "", false) {
    mKeyId = id;
  }
};

inline std::shared_ptr<qz::AsymmetricKey> RsaPrivate(const std::string& id) {
  return std::make_shared<qz::RSAKey>(ReadFile(TestKeys::Get().mRsaPrivate), id,
                                      qz::AsymmetricKey::PRIVATE_KEY);
}
inline std::shared_ptr<qz::AsymmetricKey> RsaPublic(const std::string& id) {
  return std::make_shared<qz::RSAKey>(ReadFile(TestKeys::Get().mRsaPublic), id,
                                      qz::AsymmetricKey::PUBLIC_KEY);
}

/// PyJWT: sign, verify (claims as sorted compact JSON, empty when refused), jwk.
inline std::string Peer(const std::string& arguments, int* status = nullptr) {
  return RunCommand(std::string(QZ_JWT_PEER) + " " + arguments, status);
}

inline std::string B64Url(const std::string& bytes) {
  std::string text;
  qz::base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), text,
                   qz::BASE64_URL_NO_PADDING);
  return text;
}

/// header.claims.HMAC-SHA-256 over raw JSON texts, for claims our creator
/// would refuse.
inline std::string HandMadeHs256(const std::string& headerJson, const std::string& claimsJson,
                                 const std::string& secret) {
  const std::string input = B64Url(headerJson) + "." + B64Url(claimsJson);
  std::vector<std::uint8_t> mac;
  qz::ComputeHmac(qz::HASH_SHA256, secret.data(), secret.size(), input.data(), input.size(), mac);
  return input + "." + B64Url(std::string(mac.begin(), mac.end()));
}

} // namespace qztest
