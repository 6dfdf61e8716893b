#include <LumerisHubTray/JvmOptionsReader.h>

#include <QString>
#include <QStringList>

namespace kv {

std::vector<std::string> JvmOptionsReader::Read(const std::string& text, const std::string& temporaryFolder) {
  QString all = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QString folder = QString::fromStdString(temporaryFolder);
  std::vector<std::string> options;
  for (const QString& raw : all.split(QLatin1Char('\n'))) {
    QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("8:")) ||
        line.startsWith(QLatin1String("9-:")))
      continue;
    line.replace(QLatin1String("${ES_TMPDIR}"), folder);
    options.push_back(line.toStdString());
  }
  return options;
}

} // namespace kv
