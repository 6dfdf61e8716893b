// A forwarded start's message comes from another process: decoding any
// text, as Base64 or as the stream behind it, must end cleanly; what a
// start encodes decodes to the same arguments.
#include <KalViewer/SingleInstanceMessage.h>

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  (void)kal::SingleInstanceMessage::Decode(QString::fromLatin1(bytes));
  (void)kal::SingleInstanceMessage::Decode(QString::fromLatin1(bytes.toBase64()));
  // Any argument list (the input cut at its NUL bytes, read as UTF-8)
  // reaches the running instance whole.
  QStringList arguments;
  for (const QByteArray& part : bytes.split('\0')) arguments << QString::fromUtf8(part);
  if (kal::SingleInstanceMessage::Decode(kal::SingleInstanceMessage::Encode(arguments)) != arguments) std::abort();
  return 0;
}
