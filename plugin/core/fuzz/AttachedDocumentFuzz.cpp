// A stored attached document comes from the metadata database, written by
// whoever attached it: any bytes. The reply's decoding must refuse what is
// not a document with a reason and never yield bytes it does not hold; the
// previews of what it yields (text, and pictures read size first) must come
// back bounded, whatever the picture's header claims.
#include "AttachedDocumentContent.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Small limits keep each input fast; the logic is the one of the manager.
constexpr qint64 kTextBytes = 4096;
constexpr qint64 kPixels = 1 << 20;
constexpr int kSide = 64;

void CheckPreviews(QByteArray bytes) {
  {
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const QByteArray text = kv::client::attacheddocumentcontent::textPreview(device, kTextBytes);
    Check(text.size() <= kTextBytes && bytes.startsWith(text));
  }
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  const QByteArray preview = kv::client::attacheddocumentcontent::imagePreview(device, kSide, kPixels);
  if (preview.isEmpty()) return;
  const QByteArray head = "<body><img src=\"data:image/png;base64,";
  const QByteArray tail = "\"/></body>";
  Check(preview.startsWith(head) && preview.endsWith(tail));
  const QByteArray png = preview.mid(head.size(), preview.size() - head.size() - tail.size());
  const QImage picture = QImage::fromData(QByteArray::fromBase64(png), "PNG");
  Check(!picture.isNull() && picture.width() <= kSide && picture.height() <= kSide);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  static int argc = 1;
  static char name[] = "LumerisPluginFuzzAttachedDocument";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
  (void)app;

  const char* reply = reinterpret_cast<const char*>(data);
  QByteArray content;
  std::string why;
  if (kv::client::attacheddocumentcontent::decodeStoredDocument(reply, size, content, why)) {
    // Base64 gives three bytes for four characters, and the reply holds them.
    Check(why.empty() && static_cast<std::size_t>(content.size()) * 4 <= size * 3);
    CheckPreviews(content);
  } else {
    Check(!why.empty() && content.isEmpty());
  }
  // The bytes themselves as a stored file.
  CheckPreviews(QByteArray(reply, static_cast<int>(size)));
  return 0;
}
