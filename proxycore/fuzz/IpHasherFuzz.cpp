// The IP hasher over arbitrary address texts: every token is 44 characters
// of the standard Base64 alphabet and one family digit.

#include <DaemonRelayCore/IpHasher.h>

#include "QzFuzzScratch.h"
#include "QzQuietLog.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qztest::QuietLog quiet;
  // The salt is made in the harness's own configuration folder.
  static kv::IpHasher hasher = [] {
    ::setenv("XDG_CONFIG_HOME", qzfuzz::ScratchFolder().c_str(), 1);
    return kv::IpHasher();
  }();
  static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string token;
  if (!hasher.hashIp(std::string(reinterpret_cast<const char*>(data), size), token)) std::abort();
  if (token.size() != 44 || !std::strchr("046", token.back()) || token.back() == '\0') std::abort();
  for (std::size_t i = 0; i < 43; ++i)
    if (!std::strchr(kAlphabet, token[i]) || token[i] == '\0') std::abort();
  return 0;
}
