#include <qzSingleApplication/qzSingleInstanceMessage.h>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

namespace qz {

QString qzSingleInstanceMessage::Encode(const QStringList& strings) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QDataStream stream(&buffer);
  stream << static_cast<qint32>(strings.size());
  for (const QString& text : strings) stream << text;
  buffer.close();
  return QString::fromLatin1(bytes.toBase64());
}

QStringList qzSingleInstanceMessage::Decode(const QString& message) {
  const QByteArray bytes = QByteArray::fromBase64(message.toUtf8());
  QDataStream stream(bytes);
  qint32 count = 0;
  stream >> count;
  QStringList strings;
  // Every string takes at least its 4-byte length, so the data bounds the
  // loop whatever count it announces.
  for (qint32 i = 0; i < count && !stream.atEnd(); ++i) {
    QString text;
    stream >> text;
    if (stream.status() != QDataStream::Ok) break;
    strings.append(text);
  }
  return strings;
}

} // namespace qz
