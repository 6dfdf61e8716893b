// Drop payloads come from any application: reading any bytes as one id or
// as an id pair must give a whole payload or none.
#include <LumerisWidgets/DragPayload.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  (void)kv::client::DragPayload::ReadId(bytes);
  const auto pair = kv::client::DragPayload::Read(bytes, 2);
  if (pair && kv::client::DragPayload::Write(*pair) != bytes) __builtin_trap();
  return 0;
}
