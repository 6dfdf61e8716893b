#include "qzKeyHandles.h"

#include <openssl/core_names.h>

#include <climits>
#include <cstring>

namespace qz::crypto {

// Hands OpenSSL the pass phrase when there is one, and otherwise refuses, so
// that an encrypted key without one fails instead of prompting on a terminal.
int passPhraseCallback(char* buffer, int size, int, void* passPhrase) {
  if (!passPhrase) return 0;
  const auto* text = static_cast<const std::string*>(passPhrase);
  if (text->size() > static_cast<std::size_t>(size)) return 0;
  std::memcpy(buffer, text->data(), text->size());
  return static_cast<int>(text->size());
}

BioPtr openSource(const std::string& pathOrText, bool isFile) {
  if (isFile) return BioPtr(BIO_new_file(pathOrText.c_str(), "r"));
  if (pathOrText.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  return BioPtr(BIO_new_mem_buf(pathOrText.data(), static_cast<int>(pathOrText.size())));
}

// A public key of `type` ("RSA" or "EC") from the parameters in `build`
// (`pushed` tells whether they all went in); null on failure, with the
// message of the step that failed.
EVP_PKEY* publicKeyFrom(const char* type, OSSL_PARAM_BLD* build, bool pushed,
                        const char* parametersFailure, const char*& failure) {
  ParamsPtr parameters(pushed ? OSSL_PARAM_BLD_to_param(build) : nullptr);
  if (!parameters) {
    failure = parametersFailure;
    return nullptr;
  }
  KeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (!context) {
    failure = "Could not create OpenSSL key";
    return nullptr;
  }
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()) != 1) {
    failure = "Could not initialize OpenSSL key";
    return nullptr;
  }
  return key;
}

} // namespace qz::crypto
