#pragma once

// OpenSSL handles owned through unique_ptr, and the steps the RSA and the
// elliptic-curve keys share when they read PEM text or build a public key.

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <string>

namespace qz::crypto {

template <class T, void (*Free)(T*)> struct Deleter {
  void operator()(T* object) const { Free(object); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BigNumberPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBuildPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using GroupPtr = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using BigNumberContextPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using DecoderPtr =
    std::unique_ptr<OSSL_DECODER_CTX, Deleter<OSSL_DECODER_CTX, OSSL_DECODER_CTX_free>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// Hands OpenSSL the pass phrase when there is one, and otherwise refuses, so
// that an encrypted key without one fails instead of prompting on a terminal.
int passPhraseCallback(char* buffer, int size, int, void* passPhrase);

/// A reader over the file at pathOrText (isFile) or over the text itself.
BioPtr openSource(const std::string& pathOrText, bool isFile);

// A public key of `type` ("RSA" or "EC") from the parameters in `build`
// (`pushed` tells whether they all went in); null on failure, with the
// message of the step that failed.
EVP_PKEY* publicKeyFrom(const char* type, OSSL_PARAM_BLD* build, bool pushed,
                        const char* parametersFailure, const char*& failure);

} // namespace qz::crypto
