#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <string>
#include <vector>

namespace kv::client {

/// The project's scripts document, read when a build opens: the project's
/// customisation script and the scripts of its task types. A value of the
/// wrong type is refused with one warning line, worded as the plug-in logs
/// it; the rest is kept. A plain value; any thread.
struct LUMERISPLUGIN_EXPORT ProjectScripts {
  /// The customisation script, decoded from "scriptbase64" (Base64 of its
  /// UTF-8 text; bytes outside the alphabet are skipped); unset when the
  /// document holds no such text or it decodes to nothing.
  std::optional<QString> script;
  /// "taskscripts": a task type to its script as stored (Base64 text).
  QVariantMap taskScripts;
  /// What was refused, in reading order.
  std::vector<std::string> warnings;

  /// Reads the UTF-8 JSON text of the document; an empty text is an empty
  /// document, and text that is no JSON object is refused as a whole.
  static ProjectScripts Read(const QByteArray& json);
};

} // namespace kv::client
