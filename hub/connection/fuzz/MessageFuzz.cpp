// A running hub decodes what any process of its user sends: any text, read
// as Base64 or as the stream behind it, must end cleanly with no more
// strings than the bytes can hold.
#include <LumerisHubTray/HubController.h>

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  (void)kv::HubController::DecodeMessage(QString::fromLatin1(bytes));
  const QStringList strings = kv::HubController::DecodeMessage(QString::fromLatin1(bytes.toBase64()));
  // A count and a length per string.
  if (static_cast<std::size_t>(strings.size()) * 4 + 4 > size + 4) std::abort();
  return 0;
}
