#pragma once

// Whether a stored SCRAM-SHA-256 verifier was made from a password: the
// server's own check, redone from the verifier's salt and iteration count.

#include <qzOpenSSL/qzBase64.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstdint>
#include <string>
#include <vector>

namespace proxytest {

// "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>".
inline bool VerifierMatches(const std::string& verifier, const std::string& password) {
  const std::size_t colon = verifier.find(':'), dollar = verifier.find('$', colon), colon2 = verifier.find(':', dollar);
  if (verifier.rfind("SCRAM-SHA-256$", 0) != 0 || colon == std::string::npos || dollar == std::string::npos ||
      colon2 == std::string::npos)
    return false;
  const int iterations = std::stoi(verifier.substr(14, colon - 14));
  std::vector<std::uint8_t> salt, stored;
  if (!qz::base64Decode(verifier.substr(colon + 1, dollar - colon - 1), salt, qz::BASE64_STANDARD) ||
      !qz::base64Decode(verifier.substr(dollar + 1, colon2 - dollar - 1), stored, qz::BASE64_STANDARD))
    return false;
  unsigned char salted[32], client[32], storedKey[32];
  unsigned int length = 0;
  PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()), iterations, EVP_sha256(),
                    32, salted);
  HMAC(EVP_sha256(), salted, 32, reinterpret_cast<const unsigned char*>("Client Key"), 10, client, &length);
  SHA256(client, 32, storedKey);
  return stored == std::vector<std::uint8_t>(storedKey, storedKey + 32);
}

} // namespace proxytest
