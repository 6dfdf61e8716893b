// The notification handler over arbitrary channels and payloads, as a
// server or another session may send them: the input is the channel, a
// zero byte, then the payload (no zero byte: all of it is the payload of
// the proxy channel). It must never crash, and one notification calls the
// change hook at most once.

#include <DaemonRelayCore/ProxyDb.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Probe : public kv::proxy::ProxyDb {
public:
  Probe() : ProxyDb(qz::pg::qzPostgreConnectionParameters(), AllProxies()) {}
  using ProxyDb::PgNotifyCallback;
  int mModifications = 0;

protected:
  void onModification() override { ++mModifications; }
};

void Silent(const std::string&, qz::qzLogType, const std::string&, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool silenced = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzLog::edit().installCustomHandler(&Silent, nullptr);
    return true;
  }();
  (void)silenced;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string channel = split == std::string::npos ? "ProxyDbChangeChannel" : input.substr(0, split);
  const std::string payload = split == std::string::npos ? input : input.substr(split + 1);
  Probe probe;
  Probe::PgNotifyCallback(channel, payload, &probe);
  Probe::PgNotifyCallback(channel, payload, nullptr);
  if (probe.mModifications > 1) std::abort();
  return 0;
}
