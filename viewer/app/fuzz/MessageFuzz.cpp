// A forwarded start's message comes from another process: decoding any
// text, as Base64 or as the stream behind it, must end cleanly.
#include <KalViewer/SingleInstanceMessage.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  (void)kal::SingleInstanceMessage::Decode(QString::fromLatin1(bytes));
  (void)kal::SingleInstanceMessage::Decode(QString::fromLatin1(bytes.toBase64()));
  return 0;
}
