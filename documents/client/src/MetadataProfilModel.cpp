#include <TaskCore/MetadataProfilModel.h>

#include "LegacyExportSettings.h"

namespace kv::client {

const QString MetadataProfilModel::cProfilType = QStringLiteral("metadata");

QByteArrayList MetadataProfilModel::GetExtensions() {
  return {"Format_Metadata_CSV", "Format_Metadata_CSVFR", "Format_Metadata_JSON",
          "Format_Metadata_XML", "Format_Metadata_JSON_AllMetadata"};
}

MetadataProfilModel::MetadataProfilModel() : ExportProfilModelInterface(cProfilType) {
  setFormatName("Format_Metadata_CSV");
}

QVariantMap MetadataProfilModel::toQVariantMap() const {
  return ExportProfilModelInterface::toQVariantMap();
}

bool MetadataProfilModel::fromQVariantMap(const QVariantMap& map) {
  return ExportProfilModelInterface::fromQVariantMap(map);
}

void MetadataProfilModel::initializeWithSettings(const QSettings& settings) {
  QJsonObject object;
  if (!ReadLegacyExportSettings(settings, "Export/metadata", object)) return;
  ApplyLegacyFormat(object,
                    {{6, "Format_Metadata_CSV"},
                     {7, "Format_Metadata_CSVFR"},
                     {8, "Format_Metadata_XML"},
                     {9, "Format_Metadata_JSON"}},
                    *this);
}

void MetadataProfilModel::reset() { *this = MetadataProfilModel(); }

bool MetadataProfilModel::areDifferent(const ExportProfilModelInterface& other) const {
  const auto* same = dynamic_cast<const MetadataProfilModel*>(&other);
  return same ? areDifferent(*same) : false;
}

bool MetadataProfilModel::areDifferent(const MetadataProfilModel& other) const {
  return ExportProfilModelInterface::areDifferent(other);
}

} // namespace kv::client
