#include "CipherPhrase.h"

#include "LocalSecretFile.h"

#include <HttpKit/Jwt.h>

namespace kv::proxy::impl {
namespace {

constexpr std::size_t kPhraseBytes = 32;

std::string MakePhrase() { return qz::jwt::CreateRandHexString(kPhraseBytes); }

constexpr LocalSecretFile kPhraseFile = {"cipher.phrase", "Cipher phrase", 256, &MakePhrase,
                                         nullptr, nullptr};

} // namespace

bool CipherPhrase::Get(std::string& phrase) { return kPhraseFile.get(phrase); }

std::string CipherPhrase::Path() { return kPhraseFile.path(); }

} // namespace kv::proxy::impl
