// The project's default-settings and scripts documents are written by the
// project's administrators and read whenever a build opens: any bytes must be
// refused or read into values that hold what the plug-in relies on, and what
// a reading keeps must read again the same, without a warning.
#include <LumerisPlugin/DynamicModelProfile.h>
#include <LumerisPlugin/ProjectDefaultSettings.h>
#include <LumerisPlugin/ProjectScripts.h>

#include <JsonQtKit/Json2Qt.h>

#include <QVariantList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool isObject(const QByteArray& text) {
  // Empty text counts as acceptable here, so the callers demand no warning for it.
  QVariantMap document;
  return text.isEmpty() || qz::json::Json2Qt::Convert(text.constData(), std::uint64_t(text.size()), document);
}

void CheckDefaultSettings(const QByteArray& text) {
  using kv::client::ProjectDefaultSettings;
  const ProjectDefaultSettings read = ProjectDefaultSettings::Read(text);
  // The check runs one way: text that is no object must warn, while an object may warn too, for
  // instance over a single bad value.
  if (!isObject(text)) Check(!read.warnings.empty());
  Check(std::isfinite(read.fieldOfViewDegrees) && read.fieldOfViewDegrees >= 5.0f && read.fieldOfViewDegrees <= 179.0f);
  Check(read.modelProfiles[kv::client::DMP_Disabled] == 0);
  Check(read.modelProfiles[kv::client::DMP_Standard] <= read.modelProfiles[kv::client::DMP_High]);
  // Staying below 2^63 lets the casts to `qlonglong` below keep the value positive; the order
  // checked above extends the bound to the standard profile.
  Check(read.modelProfiles[kv::client::DMP_High] < (std::uint64_t(1) << 63));

  // What was kept, written back as a document.
  QVariantMap settings{
      {"fieldofview", QVariantMap{{"degree", double(read.fieldOfViewDegrees)},
                                  {"orientation", read.horizontalFieldOfView ? "horizontal" : "vertical"}}},
      {"dynamiclowdefprofiles", QVariantMap{{"standard", qlonglong(read.modelProfiles[kv::client::DMP_Standard])},
                                            {"high", qlonglong(read.modelProfiles[kv::client::DMP_High])}}}};
  // An unset option is left out of the document instead of written as a default, so the second
  // reading must find it unset as well.
  if (read.backfaceCulling) settings.insert("backfaceculling", *read.backfaceCulling);
  if (read.frameOrientation) settings.insert("frameorientation", *read.frameOrientation);
  QVariantList profiles;
  for (const QVariantMap& profile : read.exportProfiles) profiles.append(profile);
  settings.insert("profiles", profiles);
  // This round trip hands over the map directly, without JSON text in between, so it tests the
  // reading of values and not the parser.
  const ProjectDefaultSettings again =
      ProjectDefaultSettings::FromDocument({{"settings", settings}, {"tasksettings", read.taskSettings}});
  Check(again.warnings.empty());
  Check(again.backfaceCulling == read.backfaceCulling && again.frameOrientation == read.frameOrientation);
  // Exact equality is fair: widening a float to double loses nothing, and narrowing it back gives
  // the same float.
  Check(again.fieldOfViewDegrees == read.fieldOfViewDegrees);
  Check(again.horizontalFieldOfView == read.horizontalFieldOfView && again.modelProfiles == read.modelProfiles);
  Check(again.exportProfiles == read.exportProfiles && again.taskSettings == read.taskSettings);
}

void CheckScripts(const QByteArray& text) {
  using kv::client::ProjectScripts;
  const ProjectScripts read = ProjectScripts::Read(text);
  if (!isObject(text)) Check(!read.warnings.empty() && !read.script && read.taskScripts.isEmpty());
  // A script that is set is never empty, so callers need only test whether it is set.
  if (read.script) Check(!read.script->isEmpty());
  for (const QVariant& script : read.taskScripts) Check(script.type() == QVariant::String);

  QVariantMap document{{"taskscripts", read.taskScripts}};
  // The document carries the script as base64 of its UTF-8 bytes: "é" is C3 A9 and is written
  // "w6k=".
  if (read.script) document.insert("scriptbase64", QString::fromLatin1(read.script->toUtf8().toBase64()));
  QByteArray written;
  // Unlike the settings, the scripts go back through JSON text, so escaping and parsing of the
  // task scripts are part of the comparison.
  Check(qz::json::Json2Qt::Convert(document, written, false));
  const ProjectScripts again = ProjectScripts::Read(written);
  Check(again.warnings.empty() && again.script == read.script && again.taskScripts == read.taskScripts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  // Both readers get the same bytes whether or not they are JSON, since refusal is checked too.
  CheckDefaultSettings(text);
  CheckScripts(text);
  return 0;
}
