/*
 * Reads the bare file name from the raw bytes of a drop descriptor and returns an empty string for
 * input it can't use.
 */
#include <LumerisPlugin/DroppedFileName.h>

#include <algorithm>
#include <cstring>

namespace kv::client {

namespace {

constexpr int kNameOffset = 76;
constexpr int kNameField = 260;

} // namespace

QString readDroppedFileName(const QByteArray& descriptor) {
  if (descriptor.size() <= kNameOffset) return QString();
  const auto* bytes = reinterpret_cast<const unsigned char*>(descriptor.constData());
  // Built byte by byte, lowest first, so the host's byte order doesn't matter.
  const quint32 count = quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 |
                        quint32(bytes[3]) << 24;
  if (count != 1) return QString();
  // A short block limits the field: 100 bytes leave 24 for the name, all taken if none is zero.
  const int available = std::min(kNameField, int(descriptor.size()) - kNameOffset);
  const char* name = descriptor.constData() + kNameOffset;
  const void* end = std::memchr(name, '\0', std::size_t(available));
  const int length = end ? int(static_cast<const char*>(end) - name) : available;
  QString fileName = QString::fromUtf8(name, length);
  // "a/b\c.txt" gives "c.txt". Without a separator the cut is -1, and mid(0) keeps the whole name.
  const int cut =
      std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
  fileName = fileName.mid(cut + 1);
  if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
    return QString();
  return fileName;
}

} // namespace kv::client
