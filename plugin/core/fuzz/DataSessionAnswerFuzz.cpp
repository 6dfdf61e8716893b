// The proxy's open and heartbeat answers are outside input: any bytes must be
// refused or read into values that hold what the client relies on.
#include <LumerisPlugin/DataSessionThread.h>

#include <JsonKit/Json2Variant.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool isObject(const std::string& text) {
  qz::qzVariant::qzVariantMapImpl map;
  return qz::json::Json2Variant::Convert(text.data(), text.size(), map);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string body(reinterpret_cast<const char*>(data), size);
  using kv::client::DataSessionThread;

  DataSessionThread::OpenAnswer open;
  if (DataSessionThread::DecodeOpenAnswer(body, open).isEmpty()) {
    if (body.empty() || !isObject(open.mBuildProperties)) std::abort();
    if (open.mAccessToken.empty()) std::abort();
  }

  DataSessionThread::HeartbeatAnswer heartbeat;
  if (DataSessionThread::DecodeHeartbeatAnswer(body, "127.0.0.1:8443", heartbeat).isEmpty() && heartbeat.mHasMessage) {
    qz::qzVariant::qzVariantMapImpl message;
    if (!qz::json::Json2Variant::Convert(heartbeat.mMessage.data(), heartbeat.mMessage.size(), message)) std::abort();
    if (message.getValue("id", qz::qzVariant()).toString() != "127.0.0.1:8443") std::abort();
  }
  return 0;
}
