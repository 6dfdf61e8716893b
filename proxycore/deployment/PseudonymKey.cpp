#include "PseudonymKey.h"

#include "LocalSecretFile.h"

#include <qzSystem/qzSystemUtils.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kv::deployment {
namespace {

constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned kAlphabetSize = sizeof(kAlphabet) - 1;

bool ValidKey(const std::string& key) {
  if (key.size() != PseudonymKey::kLength) return false;
  for (char c : key)
    if (!std::strchr(kAlphabet, c) || c == '\0') return false;
  return true;
}

std::string MakeKey() { return PseudonymKey::RandomLettersAndDigits(PseudonymKey::kLength); }

constexpr kv::proxy::impl::LocalSecretFile kKeyFile = {
    "pseudonym.key", "Pseudonym key", PseudonymKey::kLength, &MakeKey, &ValidKey,
    "not a key of 8 letters and digits"};
static_assert(PseudonymKey::kLength == 8, "the refusal text names the length");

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

std::string PseudonymKey::Path() { return kKeyFile.path(); }

bool PseudonymKey::Get(std::string& key) { return kKeyFile.get(key); }

} // namespace kv::deployment
