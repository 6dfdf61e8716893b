#include "LocalBuildId.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kv {

bool LocalBuildId::IsValid(const std::string& buildId) {
  if (buildId.empty() || buildId == "." || buildId == "..") return false;
  return std::none_of(buildId.begin(), buildId.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

bool LocalBuildId::Check(const std::string& buildId, QString& message) {
  if (IsValid(buildId)) return true;
  message = QCoreApplication::translate("VerdanceProxy", "Invalid build id");
  return false;
}

bool LocalBuildId::CheckMirrorVersion(const std::string& mirrorVersion, QString& message) {
  if (IsValid(mirrorVersion)) return true;
  message = QCoreApplication::translate("VerdanceProxy", "Invalid source model mirror version");
  return false;
}

bool LocalBuildId::FolderOf(const std::string& workingFolder, const std::string& buildId, std::string& folder,
                            QString& message) {
  if (!Check(buildId, message)) return false;
  const QString root = QDir::cleanPath(QFileInfo(QString::fromStdString(workingFolder)).absoluteFilePath());
  const QString candidate = QDir::cleanPath(root + QLatin1Char('/') + QString::fromStdString(buildId));
  if (root.isEmpty() || !candidate.startsWith(root + QLatin1Char('/')) || candidate.size() <= root.size() + 1) {
    message = QCoreApplication::translate("VerdanceProxy", "Invalid build id");
    return false;
  }
  folder = workingFolder + "/" + buildId;
  return true;
}

} // namespace kv
