#include "qzQtTextFileDriver.h"

#include <qzSystem/qzStringUtils.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTextStream>

namespace qz {

qzQtTextFileDriver::qzQtTextFileDriver() = default;
qzQtTextFileDriver::~qzQtTextFileDriver() = default;

bool qzQtTextFileDriver::readTextFile(std::string& text, const std::string& path) const {
  text.clear();
  std::string slashed = path;
  qzStringUtils::ReplaceAllOccurences(slashed, "\\", "/");
  QFile file(QString::fromUtf8(slashed.data(), int(slashed.size())));
  // Binary mode: the stream itself takes "\r\n" and "\n" as line ends.
  if (!file.open(QIODevice::ReadOnly)) return false;
  QTextStream stream(&file);
  // Shader sources and every other text of the system are UTF-8, whatever
  // the process locale says.
  stream.setCodec("UTF-8");
  while (!stream.atEnd()) {
    const QString line = stream.readLine();
    if (line.isEmpty()) continue;
    const QByteArray utf8 = line.toUtf8();
    text.append(utf8.constData(), std::size_t(utf8.size()));
    text += '\n';
  }
  // A device that failed part-way must not pass for a shorter file.
  if (file.error() != QFileDevice::NoError) {
    text.clear();
    return false;
  }
  return true;
}

bool qzQtTextFileDriver::saveTextFile(const std::string&, const std::string&) const {
  return false;
}

} // namespace qz
