#include "PseudonymKey.h"

#include "SecretFile.h"

#include <qzSystem/qzSystemUtils.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kv::deployment {
namespace {

using kv::proxy::impl::SecretFile;

constexpr const char* kWhat = "Pseudonym key";
constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned kAlphabetSize = sizeof(kAlphabet) - 1;

bool ValidKey(const std::string& key) {
  if (key.size() != PseudonymKey::kLength) return false;
  for (char c : key)
    if (!std::strchr(kAlphabet, c) || c == '\0') return false;
  return true;
}

} // namespace

std::string PseudonymKey::RandomLettersAndDigits(std::size_t count) {
  std::vector<unsigned char> random(4 * count);
  qz::qzSystemUtils::Rand(random.data(), random.size());
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t value = 0;
    std::memcpy(&value, random.data() + 4 * i, 4);
    text += kAlphabet[value % kAlphabetSize];
  }
  return text;
}

std::string PseudonymKey::Path() { return SecretFile::ConfigFolder() + "/pseudonym.key"; }

bool PseudonymKey::Get(std::string& key) {
  key.clear();
  if (!SecretFile::EnsurePrivateFolder(kWhat, SecretFile::ConfigFolder())) return false;
  const std::string path = Path();
  // One byte more than a key, so that a longer file is told by its content.
  if (!SecretFile::GetOrCreate(kWhat, path, kLength + 1, [] { return RandomLettersAndDigits(kLength); }, key))
    return false;
  if (ValidKey(key)) return true;
  key.clear();
  return SecretFile::Refuse(kWhat, path, "not a key of " + std::to_string(kLength) + " letters and digits");
}

} // namespace kv::deployment
