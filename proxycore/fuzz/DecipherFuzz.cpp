// The decipher step over arbitrary stored forms, as they come back from a
// database: a fixed AES-128-CBC key and a pass-through cipherer. It must
// never read past the input nor hand out more bytes than the cipher could
// have written; and the input enciphered must decipher to itself.

#include <DaemonRelayCore/AesBlobCipherer.h>
#include <DaemonRelayCore/AesBlobKey.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void Silent(const std::string&, qz::qzLogType, const std::string&, void*) {}

struct Cipherers {
  kv::proxy::AesBlobCipherer aes;
  kv::proxy::AesBlobCipherer passThrough;
  Cipherers() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzLog::edit().installCustomHandler(&Silent, nullptr);
    kv::proxy::AesBlobKey key;
    key.set(std::vector<char>(16, '\x5a'), kv::proxy::AesBlobKey::AM_Cbc);
    if (!aes.init(key, std::vector<char>(16, '\x11'))) std::abort();
    key.set({}, kv::proxy::AesBlobKey::AM_None);
    if (!passThrough.init(key, {})) std::abort();
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Cipherers cipherers;
  if (size > (1u << 20)) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  for (const kv::proxy::AesBlobCipherer* cipherer : {&cipherers.aes, &cipherers.passThrough}) {
    std::vector<char> clear;
    if (cipherer->decipher(bytes, static_cast<std::int32_t>(size), clear, true) && size > 0 &&
        clear.size() >= size)
      std::abort();
    std::vector<char> stored;
    if (!cipherer->cipher(bytes, static_cast<std::uint32_t>(size), size % 2 == 0, stored))
      std::abort();
    std::vector<char> back;
    if (!cipherer->decipher(stored.data(), static_cast<std::int32_t>(stored.size()), back, true))
      std::abort();
    if (back != std::vector<char>(bytes, bytes + size)) std::abort();
  }
  return 0;
}
