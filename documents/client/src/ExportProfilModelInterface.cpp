#include <TaskCore/ExportProfilModelInterface.h>

#include "QueryLog.h"

#include <qzGlView/qzQtUtils.h>
#include <qzSystem/qzProcess.h>

namespace kv::client {

namespace {

/// Replaces "%s" and "%o" in one left-to-right pass; the inserted texts are
/// never scanned again.
QString Substitute(const QString& text, const QString& s, const QString& o) {
  QString result;
  result.reserve(text.size() + s.size() + o.size());
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
      const QChar next = text[i + 1];
      if (next == QLatin1Char('s')) {
        result += s;
        ++i;
        continue;
      }
      if (next == QLatin1Char('o')) {
        result += o;
        ++i;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

QString Quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

} // namespace

ExportProfilModelInterface::ExportProfilModelInterface(const QString& type) : mType(type) {}

ExportProfilModelInterface::~ExportProfilModelInterface() = default;

QVariantMap ExportProfilModelInterface::toQVariantMap() const {
  QVariantMap map;
  map.insert(QStringLiteral("version"), 1);
  map.insert(QStringLiteral("formatname"), QString::fromUtf8(mFormatName));
  map.insert(QStringLiteral("type"), mType);
  map.insert(QStringLiteral("name"), mName);
  map.insert(QStringLiteral("commandLine"), mCommandLine);
  map.insert(QStringLiteral("commandLineResultExt"), mResultExtension);
  return map;
}

bool ExportProfilModelInterface::fromQVariantMap(const QVariantMap& map) {
  const auto version = map.find(QStringLiteral("version"));
  if (version == map.end()) {
    LogQueryWarning("Export profile, missing version field");
    return false;
  }
  const double number = qz::qzQtUtils::StoredVersion(*version);
  if (number > 1) {
    LogQueryWarning("Export profile, invalid version");
    return false;
  }
  if (!map.contains(QStringLiteral("type"))) {
    LogQueryWarning("Export profile, missing type field");
    return false;
  }
  mType = map.value(QStringLiteral("type")).toString();
  mName = map.value(QStringLiteral("name")).toString();
  mFormatName = map.value(QStringLiteral("formatname")).toString().toUtf8();
  mCommandLine = map.value(QStringLiteral("commandLine")).toString();
  mResultExtension = map.value(QStringLiteral("commandLineResultExt")).toString();
  if (number == 1) {
    if (mFormatName == "Format_3D_VRML+WRL") mFormatName = "Format_3D_WRL+WRL";
    else if (mFormatName == "Format_3D_VRML") mFormatName = "Format_3D_WRL";
  }
  return true;
}

bool ExportProfilModelInterface::areDifferent(const ExportProfilModelInterface& other) const {
  return mType != other.mType || mName != other.mName || mFormatName != other.mFormatName ||
         mCommandLine != other.mCommandLine || mResultExtension != other.mResultExtension;
}

void ExportProfilModelInterface::setProfileName(const QString& name) {
  if (mName != name) mName = name;
}

void ExportProfilModelInterface::setFormatName(const QByteArray& format) {
  if (mFormatName != format) mFormatName = format;
}

void ExportProfilModelInterface::setCommandLineTemplate(const QString& commandLine) {
  if (mCommandLine != commandLine) mCommandLine = commandLine;
}

void ExportProfilModelInterface::setCommandLineResultExtension(const QString& extension) {
  if (mResultExtension != extension) mResultExtension = extension;
}

void ExportProfilModelInterface::setReadOnly(bool readOnly) { mReadOnly = readOnly; }

QString ExportProfilModelInterface::getFinalCommandLine(const QString& requestedPath,
                                                        const QString& exportedPath) const {
  return Substitute(mCommandLine, Quoted(requestedPath), Quoted(exportedPath));
}

bool ExportProfilModelInterface::getFinalCommand(const QString& requestedPath,
                                                 const QString& exportedPath, std::string& program,
                                                 std::vector<std::string>& arguments) const {
  program.clear();
  arguments.clear();
  if (mCommandLine.trimmed().isEmpty()) return false;
  std::string splitProgram;
  std::vector<std::string> splitArguments;
  if (!qz::qzProcess::SplitCommandLine(mCommandLine.toStdString(), splitProgram, splitArguments))
    return false;
  const auto fill = [&](const std::string& part) {
    return Substitute(QString::fromStdString(part), requestedPath, exportedPath).toStdString();
  };
  program = fill(splitProgram);
  for (const std::string& argument : splitArguments) arguments.push_back(fill(argument));
  return true;
}

void ExportProfilModelInterface::resetBase() {
  mName.clear();
  mFormatName.clear();
  mCommandLine.clear();
  mResultExtension.clear();
  mReadOnly = false;
}

} // namespace kv::client
