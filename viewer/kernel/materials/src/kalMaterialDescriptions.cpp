#include <KalKernel/kalMaterialDescriptions.h>

#include <QCoreApplication>
#include <QIODevice>
#include <QStringList>

namespace kal {

bool readMaterialDescriptions(QIODevice& device, std::map<QString, unsigned>& names,
                              const std::function<void(unsigned, const QString&)>& rename) {
  if (!device.isOpen() && !device.open(QIODevice::ReadOnly)) return false;
  if (!device.isReadable()) return false;
  // 2047 bytes: a read gives at most 2046 and the terminating zero; a longer
  // line arrives as several pieces, each taken as a line.
  char buffer[2047];
  while (!device.atEnd()) {
    const qint64 read = device.readLine(buffer, sizeof(buffer));
    if (read <= 0) break;
    const QStringList parts = QString::fromUtf8(buffer, int(read)).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (parts.size() != 2) continue;
    const QString key = parts[0].trimmed();
    const QString value = parts[1].trimmed();
    const auto found = names.find(key);
    if (found == names.end()) continue;
    const unsigned index = found->second;
    const QByteArray source = value.toUtf8();
    if (rename) rename(index, QCoreApplication::translate("MaterialLibrary", source.constData()));
    names.erase(found);
    names[value] = index;
  }
  return true;
}

} // namespace kal
