/*
 * Describes an export profile fixed to the annotation JSON format, leaving storage and comparison
 * to ExportProfilModelInterface.
 */
#include <LumerisTasks/MetaAnnotationProfilModel.h>

namespace kv::client {

namespace {

// Has to equal MetaAnnotationExportAction::cFormatId, the id under which the format is registered.
const QByteArray cJsonFormat = QByteArrayLiteral("Format_MetaAnnotation_JSON");

} // namespace

const QString MetaAnnotationProfilModel::cProfilType = QStringLiteral("metaAnnotation");

std::vector<QByteArray> MetaAnnotationProfilModel::GetExtensions() { return {cJsonFormat}; }

MetaAnnotationProfilModel::MetaAnnotationProfilModel() : ExportProfilModelInterface(cProfilType) {
  setFormatName(cJsonFormat);
}

QVariantMap MetaAnnotationProfilModel::toQVariantMap() const {
  return ExportProfilModelInterface::toQVariantMap();
}

bool MetaAnnotationProfilModel::fromQVariantMap(const QVariantMap& map) {
  return ExportProfilModelInterface::fromQVariantMap(map);
}

// The settings are not read. An empty command template means that no post-export program is
// started.
void MetaAnnotationProfilModel::initializeWithSettings(const QSettings&) {
  setFormatName(cJsonFormat);
  setCommandLineTemplate(QString());
  setCommandLineResultExtension(QString());
}

void MetaAnnotationProfilModel::reset() { *this = MetaAnnotationProfilModel(); }

bool MetaAnnotationProfilModel::areDifferent(const ExportProfilModelInterface& other) const {
  if (other.getProfilType() != cProfilType) return false;
  const auto* same = dynamic_cast<const MetaAnnotationProfilModel*>(&other);
  // The static type of *same picks the overload below; passing other would call this method again
  // without end.
  return same ? areDifferent(*same) : false;
}

bool MetaAnnotationProfilModel::areDifferent(const MetaAnnotationProfilModel& other) const {
  return ExportProfilModelInterface::areDifferent(other);
}

} // namespace kv::client
