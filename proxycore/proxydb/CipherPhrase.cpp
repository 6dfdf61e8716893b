#include "CipherPhrase.h"

#include "SecretFile.h"

#include <HttpKit/Jwt.h>

namespace kv::proxy::impl {
namespace {

constexpr const char* kWhat = "Cipher phrase";
constexpr std::size_t kPhraseBytes = 32;
// The longest stored text handed out; its users check its form.
constexpr std::size_t kLongestPhrase = 256;

} // namespace

bool CipherPhrase::Get(std::string& phrase) {
  phrase.clear();
  if (!SecretFile::EnsurePrivateFolder(kWhat, SecretFile::ConfigFolder())) return false;
  return SecretFile::GetOrCreate(kWhat, Path(), kLongestPhrase,
                                 [] { return qz::jwt::CreateRandHexString(kPhraseBytes); }, phrase);
}

std::string CipherPhrase::Path() { return SecretFile::ConfigFolder() + "/cipher.phrase"; }

} // namespace kv::proxy::impl
