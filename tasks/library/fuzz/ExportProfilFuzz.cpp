// Feeds arbitrary bytes to the task types' export profiles: read as JSON,
// as a stored profile map of each type; and, raw and as Base64, as the
// presentation settings an earlier version left under
// "Export/presentation". A map that loads must write a map that loads again
// into an equal profile; an import names a presentation format.

#include <LumerisTasks/DatapackageProfilModel.h>
#include <LumerisTasks/MetaAnnotationProfilModel.h>
#include <LumerisTasks/PresentationProfilModel.h>

#include <JsonQtKit/Json2Qt.h>

#include "QzQuietLog.h"

#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

#ifndef QZ_EXPORT_PROFIL_FUZZ_ENTRY
#define QZ_EXPORT_PROFIL_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

template <class T> void RoundTrip(const QVariantMap& map) {
  T first;
  if (!first.fromQVariantMap(map)) return;
  T second;
  Check(second.fromQVariantMap(first.toQVariantMap()));
  T third;
  Check(third.fromQVariantMap(second.toQVariantMap()));
  Check(!third.areDifferent(second));
}

/// Settings of this process only, in a folder removed at exit (after the
/// settings, made later, have been written and destroyed).
QSettings& Settings() {
  static const QTemporaryDir folder;
  static QSettings settings(folder.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
  return settings;
}

void Import(const QByteArray& stored) {
  QSettings& settings = Settings();
  settings.setValue(QStringLiteral("Export/presentation"), stored);
  kv::client::PresentationProfilModel profile;
  profile.initializeWithSettings(settings);
  Check(profile.getFormatName().startsWith("Format_Presentation_"));
  Check(profile.getCommandLineResultExtension().isEmpty());
}

} // namespace

extern "C" int QZ_EXPORT_PROFIL_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const qztest::QuietLog quiet;
  const char* text = reinterpret_cast<const char*>(data);
  QVariantMap map;
  if (qz::json::Json2Qt::Convert(text, size, map)) {
    RoundTrip<kv::client::DatapackageProfilModel>(map);
    RoundTrip<kv::client::MetaAnnotationProfilModel>(map);
    RoundTrip<kv::client::PresentationProfilModel>(map);
  }
  const QByteArray bytes(text, static_cast<int>(size));
  Import(bytes);
  Import(bytes.toBase64());
  return 0;
}
