#include <KalViewer/SingleInstanceMessage.h>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

namespace kal {

QString SingleInstanceMessage::Encode(const QStringList& arguments) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QDataStream stream(&buffer);
  stream.setVersion(QDataStream::Qt_4_8);
  stream << static_cast<qint32>(arguments.size());
  for (const QString& argument : arguments) stream << argument;
  buffer.close();
  return QString::fromLatin1(bytes.toBase64());
}

QStringList SingleInstanceMessage::Decode(const QString& message) {
  const QByteArray bytes = QByteArray::fromBase64(message.toUtf8());
  QDataStream stream(bytes);
  stream.setVersion(QDataStream::Qt_4_8);
  qint32 count = 0;
  stream >> count;
  QStringList arguments;
  // Every string takes at least its 4-byte length, so the data bounds the
  // loop whatever count it announces.
  for (qint32 i = 0; i < count && !stream.atEnd(); ++i) {
    QString argument;
    stream >> argument;
    if (stream.status() != QDataStream::Ok) break;
    arguments.append(argument);
  }
  return arguments;
}

} // namespace kal
