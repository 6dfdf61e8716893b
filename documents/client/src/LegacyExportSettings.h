#pragma once

#include <TaskCore/ExportProfilModelInterface.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <initializer_list>
#include <utility>

namespace kv::client {

/// The options an earlier version kept under key: Base64 of a JSON object.
/// False when the value is absent or empty or does not parse; an empty text
/// gives an empty object.
inline bool ReadLegacyExportSettings(const QSettings& settings, const char* key,
                                     QJsonObject& object) {
  const QByteArray stored = settings.value(QLatin1String(key)).toByteArray();
  if (stored.isEmpty()) return false;
  const QByteArray text = QByteArray::fromBase64(stored);
  if (text.isEmpty()) {
    object = QJsonObject();
    return true;
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  object = document.object();
  return true;
}

/// The format and command line of the old "extension" number; the result
/// extension becomes empty.
inline void ApplyLegacyFormat(const QJsonObject& object,
                              std::initializer_list<std::pair<int, const char*>> formats,
                              ExportProfilModelInterface& profile) {
  const int extension = object.value(QStringLiteral("extension")).toInt(0);
  for (const auto& [number, format] : formats)
    if (number == extension) profile.setFormatName(format);
  const QJsonObject commandLines = object.value(QStringLiteral("commandLines")).toObject();
  profile.setCommandLineTemplate(commandLines.value(QString::number(extension)).toString());
  profile.setCommandLineResultExtension(QString());
}

} // namespace kv::client
