/*
 * Turns a JSON object into one project script and a map of scripts by task. An entry of the wrong
 * type becomes a warning and the rest is still read, so a bad document yields fewer scripts rather
 * than a failure.
 */
#include <LumerisPlugin/ProjectScripts.h>

#include <JsonQtKit/Json2Qt.h>

namespace kv::client {

ProjectScripts ProjectScripts::Read(const QByteArray& json) {
  ProjectScripts read;
  QVariantMap document;
  if (!qz::json::Json2Qt::Convert(json.constData(), std::uint64_t(json.size()), document)) {
    read.warnings.emplace_back("Ignoring the project scripts: not a JSON object");
    return read;
  }
  const auto encoded = document.constFind(QStringLiteral("scriptbase64"));
  if (encoded != document.constEnd()) {
    // Only a wrong type warns here. The text "YWJj" decodes to "abc", while one that decodes to
    // nothing leaves script as it was, without a warning.
    if (encoded->type() != QVariant::String)
      read.warnings.emplace_back("Ignoring the project script: not a text");
    else if (const QString script = QString::fromUtf8(QByteArray::fromBase64(encoded->toString().toLatin1()));
             !script.isEmpty())
      read.script = script;
  }
  const auto tasks = document.constFind(QStringLiteral("taskscripts"));
  if (tasks == document.constEnd()) return read;
  if (tasks->type() != QVariant::Map) {
    read.warnings.emplace_back("Ignoring the task scripts: not a JSON object");
    return read;
  }
  const QVariantMap scripts = tasks->toMap();
  for (auto script = scripts.cbegin(); script != scripts.cend(); ++script) {
    if (script->type() == QVariant::String)
      read.taskScripts.insert(script.key(), script.value());
    else
      read.warnings.push_back("Ignoring the task script of '" + script.key().toStdString() + "': not a text");
  }
  return read;
}

} // namespace kv::client
