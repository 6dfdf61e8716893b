#include <LumerisTasks/DatapackageProfilModel.h>

namespace kv::client {

namespace {

const QString cGeometricKey = QStringLiteral("geometric");
const QString cMetadataKey = QStringLiteral("metadata");
const QString cExportBomKey = QStringLiteral("exportBom");

} // namespace

const QString DatapackageProfilModel::cProfilType = QStringLiteral("datapackage");

std::vector<QByteArray> DatapackageProfilModel::GetExtensions() {
  return {QByteArrayLiteral("Format_Datapackage")};
}

DatapackageProfilModel::DatapackageProfilModel() : ExportProfilModelInterface(cProfilType) {
  setFormatName(QByteArrayLiteral("Format_Datapackage"));
}

QVariantMap DatapackageProfilModel::toQVariantMap() const {
  QVariantMap map = ExportProfilModelInterface::toQVariantMap();
  map.insert(cGeometricKey, mGeometricProfil.toQVariantMap());
  map.insert(cMetadataKey, mMetadataProfil.toQVariantMap());
  map.insert(cExportBomKey, mExportBom);
  return map;
}

bool DatapackageProfilModel::fromQVariantMap(const QVariantMap& map) {
  if (!ExportProfilModelInterface::fromQVariantMap(map)) return false;
  if (!mGeometricProfil.fromQVariantMap(map.value(cGeometricKey).toMap())) return false;
  if (!mMetadataProfil.fromQVariantMap(map.value(cMetadataKey).toMap())) return false;
  mExportBom = map.value(cExportBomKey, false).toBool();
  return true;
}

void DatapackageProfilModel::initializeWithSettings(const QSettings&) {}

void DatapackageProfilModel::reset() { *this = DatapackageProfilModel(); }

bool DatapackageProfilModel::areDifferent(const ExportProfilModelInterface& other) const {
  if (other.getProfilType() != cProfilType) return false;
  const auto* same = dynamic_cast<const DatapackageProfilModel*>(&other);
  return same ? areDifferent(*same) : false;
}

bool DatapackageProfilModel::areDifferent(const DatapackageProfilModel& other) const {
  return mGeometricProfil.areDifferent(other.mGeometricProfil) ||
         mMetadataProfil.areDifferent(other.mMetadataProfil) || mExportBom != other.mExportBom ||
         ExportProfilModelInterface::areDifferent(other);
}

} // namespace kv::client
