// The hand-over comes from another process through shared memory: any text
// must read cleanly into values within their ranges, and the addresses and
// database parameters built from it must stay well-formed.
#include <LumerisPlugin/HandOver.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const kv::client::HandOver handOver = kv::client::HandOver::Read(bytes);
  if (handOver.maxIdleDurationMs < 0) std::abort();
  if (handOver.isConnected() && handOver.isLocalAccount()) std::abort();
  qz::Url address;
  handOver.fillAddress(address, handOver.httpPort, handOver.httpPath);
  if (address.getPort() != handOver.httpPort || address.getPath() != handOver.httpPath) std::abort();
  qz::pg::qzPostgreConnectionParameters database;
  handOver.fillDatabase(database, "3.2.18.237");
  if (database.mSslRequired != handOver.isConnected()) std::abort();
  return 0;
}
