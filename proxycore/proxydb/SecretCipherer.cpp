// The cipherer of stored connection secrets: AES-CBC keyed by the
// installation's cipher phrase, its initialisation vector derived from a
// per-record seed.

#include <DaemonRelayCore/AesBlobCipherer.h>
#include <DaemonRelayCore/AesBlobKey.h>

#include "CipherPhrase.h"
#include "DaemonRelayCoreLog.h"

#include <qzSystem/qzStringUtils.h>

#include <climits>
#include <string.h>

namespace kv::proxy {
namespace {

using impl::Critical;

// Accepts both letter cases and gives -1 for any other character, which DecodePhrase uses to
// reject the phrase.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The key bytes of the phrase; false after the CRITICAL line.
bool DecodePhrase(const std::string& phrase, std::vector<char>& bytes) {
  // Two hex digits make one byte, so these lengths give 16, 24 or 32 bytes, the three key sizes of
  // AES.
  if (phrase.size() != 32 && phrase.size() != 48 && phrase.size() != 64) {
    Critical() << "Invalid cipher phrase";
    return false;
  }
  bytes.assign(phrase.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexValue(phrase[2 * i]);
    const int low = HexValue(phrase[2 * i + 1]);
    if (high < 0 || low < 0) {
      explicit_bzero(bytes.data(), bytes.size());
      bytes.clear();
      Critical() << "Invalid cipher phrase";
      return false;
    }
    // The first digit of a pair is the high half: "4f" becomes 4 * 16 + 15 = 79.
    bytes[i] = static_cast<char>(high << 4 | low);
  }
  return true;
}

bool Decipher(const std::unique_ptr<AesBlobCipherer>& slot, const char* data, std::size_t size,
              std::string& output, bool logChecksumError) {
  if (!slot) return false;
  // The size is passed on as a signed 32-bit number, so a larger one is refused before the cast
  // could change it.
  if (size > static_cast<std::size_t>(INT_MAX)) {
    Critical() << "Fail to decrypt data";
    return false;
  }
  std::vector<char> clear;
  const bool deciphered =
      slot->decipher(data, static_cast<std::int32_t>(size), clear, logChecksumError);
  // Bytes that were produced reach the output even when the deciphering reports failure, so
  // callers have to wipe it in both cases. With no bytes produced the output keeps its former
  // content.
  if (!clear.empty()) {
    output.assign(clear.data(), clear.size());
    explicit_bzero(clear.data(), clear.size());
  }
  return deciphered;
}

} // namespace

// Expects an empty pointer and refuses to replace an existing cipherer. A failure empties the
// pointer again, so a non-null one is ready for use. The seed determines the initialisation
// vector, so deciphering needs the seed that was used for enciphering.
bool CreateSecretCipherer(std::unique_ptr<AesBlobCipherer>& slot, const std::string& seed) {
  if (slot) return false;
  slot = std::make_unique<AesBlobCipherer>();
  std::string phrase;
  std::vector<char> bytes;
  AesBlobKey key;
  // A refused phrase file leaves the phrase empty, which is no phrase either.
  impl::CipherPhrase::Get(phrase);
  bool ready = DecodePhrase(phrase, bytes);
  if (ready) {
    key.set(bytes, AesBlobKey::AM_Cbc);
    std::vector<char> iv;
    ComputeIvFromText(seed, iv);
    ready = slot->init(key, iv);
    if (!ready) Critical() << "Fail to init cipherer";
  }
  // Failures above only clear the flag instead of returning, so that key, bytes and phrase are
  // wiped on every path.
  key.clear();
  if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
  qz::qzStringUtils::SecureClear(phrase);
  if (!ready) slot.reset();
  return ready;
}

bool DecipherToString(const std::unique_ptr<AesBlobCipherer>& slot, const std::string& stored,
                      std::string& output, bool logChecksumError) {
  return Decipher(slot, stored.data(), stored.size(), output, logChecksumError);
}

bool DecipherToString(const std::unique_ptr<AesBlobCipherer>& slot,
                      const std::vector<char>& stored, std::string& output,
                      bool logChecksumError) {
  return Decipher(slot, stored.data(), stored.size(), output, logChecksumError);
}

} // namespace kv::proxy
