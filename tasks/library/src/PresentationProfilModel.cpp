/*
 * Holds the settings of a presentation export, which are the base class's format and command line
 * plus a nested image profile, and converts them to and from a variant map. A new profile starts
 * on the JSON format. Settings stored by the old export dialog can be read over it, and comparison
 * covers the image part as well as the base part.
 */
#include <LumerisTasks/PresentationProfilModel.h>

#include <JsonQtKit/Json2Qt.h>

#include <QSettings>

namespace kv::client {

namespace {

const QString cImageKey = QStringLiteral("image");

/// The old export dialog's document format codes.
struct LegacyFormat {
  int mCode;
  const char* mFormat;
};
constexpr LegacyFormat cLegacyFormats[] = {
    {32, "Format_Presentation_MD"},
    {33, "Format_Presentation_ODP"},
    {34, "Format_Presentation_HTML"},
    {35, "Format_Presentation_HTMLDZ"},
};

} // namespace

const QString PresentationProfilModel::cProfilType = QStringLiteral("presentation");

std::vector<QByteArray> PresentationProfilModel::GetExtensions() {
  return {QByteArrayLiteral("Format_Presentation_JSON")};
}

PresentationProfilModel::PresentationProfilModel() : ExportProfilModelInterface(cProfilType) {
  setFormatName(QByteArrayLiteral("Format_Presentation_JSON"));
}

QVariantMap PresentationProfilModel::toQVariantMap() const {
  QVariantMap map = ExportProfilModelInterface::toQVariantMap();
  map.insert(cImageKey, mImageProfil.toQVariantMap());
  return map;
}

// The base part decides the result: if it is refused, the image is not looked at. A missing or
// refused image map still returns true.
bool PresentationProfilModel::fromQVariantMap(const QVariantMap& map) {
  if (!ExportProfilModelInterface::fromQVariantMap(map)) return false;
  const auto image = map.find(cImageKey);
  if (image == map.end()) return true;
  // A refused image map may have been read in part: keep what was there.
  ImageProfilModel read = mImageProfil;
  if (read.fromQVariantMap(image->toMap())) mImageProfil = read;
  return true;
}

void PresentationProfilModel::initializeWithSettings(const QSettings& settings) {
  const QByteArray stored = settings.value(QStringLiteral("Export/presentation")).toByteArray();
  if (stored.isEmpty()) return;
  const QByteArray text = QByteArray::fromBase64(stored);
  QVariantMap object;
  if (!qz::json::Json2Qt::Convert(text.constData(), std::uint64_t(text.size()), object)) return;

  // Code 34, say, selects Format_Presentation_HTML and the command line stored under the key "34".
  // A code that is not in the table, or a missing one, which reads as 0, keeps the current format
  // name.
  const int extension = object.value(QStringLiteral("extension"), 0).toInt();
  for (const LegacyFormat& legacy : cLegacyFormats)
    if (legacy.mCode == extension) setFormatName(legacy.mFormat);
  const QVariantMap commandLines = object.value(QStringLiteral("commandLines")).toMap();
  setCommandLineTemplate(commandLines.value(QString::number(extension)).toString());
  setCommandLineResultExtension(QString());
}

// Assigns a fresh object, so the base part and the image profile go back together.
void PresentationProfilModel::reset() { *this = PresentationProfilModel(); }

bool PresentationProfilModel::areDifferent(const ExportProfilModelInterface& other) const {
  if (other.getProfilType() != cProfilType) return false;
  const auto* same = dynamic_cast<const PresentationProfilModel*>(&other);
  return same ? areDifferent(*same) : false;
}

bool PresentationProfilModel::areDifferent(const PresentationProfilModel& other) const {
  // The base class name below must stay: a plain areDifferent(other) would pick this same overload
  // and recurse without end.
  return mImageProfil.areDifferent(other.mImageProfil) ||
         ExportProfilModelInterface::areDifferent(other);
}

} // namespace kv::client
