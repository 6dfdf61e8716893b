// The directory's and the proxy's replies reach the hub from the network:
// every reader must end cleanly on any bytes and on every cut of a reply
// (a reply can stop anywhere), and what it accepts must hold together. The
// first byte picks the reader, the rest is the reply body.
#include <LumerisHubTray/NetworkReplies.h>

#include "EveryCut.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using kv::NetworkReplies;

void readOnce(std::uint8_t which, const std::string& body) {
  switch (which % 7) {
  case 0: {
    std::int64_t discrepancy = 0;
    (void)NetworkReplies::ReadTimeBase(body, "challenge", "key", 1'800'000'000, discrepancy);
    break;
  }
  case 1: (void)NetworkReplies::ReadClientVersion(body, "3.2.18.237"); break;
  case 2: {
    NetworkReplies::SignInReply reply;
    if (NetworkReplies::ReadSignIn(body, reply).isEmpty() && reply.mSubInfoJson.empty()) std::abort();
    break;
  }
  case 3: {
    std::string token;
    std::int64_t validity = 0;
    if (NetworkReplies::ReadRenewal(body, "max_age", false, token, validity) && body.empty()) std::abort();
    (void)NetworkReplies::ReadRenewal(body, "data_session_max_heartbeat_interval_sec", true, token, validity);
    break;
  }
  case 4: {
    NetworkReplies::DataSessionOpenReply reply;
    if (NetworkReplies::ReadDataSessionOpen(body, reply).isEmpty() && reply.mBuildProperties.empty()) std::abort();
    break;
  }
  case 5: {
    std::string url;
    if (NetworkReplies::ReadParcelaUrl(body, "b1", url) && url.rfind("https://", 0) != 0) std::abort();
    (void)NetworkReplies::ProxyInfoError(400, body);
    break;
  }
  default: {
    std::string masked = NetworkReplies::MaskTokens(body);
    (void)masked;
    // Heartbeat timing over two raw 64-bit times.
    if (body.size() >= 16) {
      std::int64_t now = 0;
      std::int64_t expiry = 0;
      std::memcpy(&now, body.data(), 8);
      std::memcpy(&expiry, body.data() + 8, 8);
      std::int64_t next = 0;
      if (NetworkReplies::NextDirectoryHeartbeat(now, expiry, next) && (next <= now || next > expiry)) std::abort();
      if (NetworkReplies::NextDataSessionHeartbeat(now, expiry, next) && (next <= now || next > expiry)) std::abort();
    }
  }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hubfuzz::ForEveryCut(data, size, 1u << 16, 512, 256, readOnce);
  return 0;
}
