#include <TaskCore/GeometricProfilModel.h>

#include "LegacyExportSettings.h"

namespace kv::client {

const QString GeometricProfilModel::cProfilType = QStringLiteral("geometry");

QByteArrayList GeometricProfilModel::GetExtensions() {
  return {"Format_3D_FBX",      "Format_3D_GLTF",     "Format_3D_JT",
          "Format_3D_OBJ",      "Format_3D_STEP+JT",  "Format_3D_STEP+WRL",
          "Format_3D_WRL",      "Format_3D_WRL+WRL",  "Format_3D_WRZ+WRZ"};
}

GeometricProfilModel::GeometricProfilModel() : ExportProfilModelInterface(cProfilType) {
  setFormatName("Format_3D_FBX");
}

QVariantMap GeometricProfilModel::toQVariantMap() const {
  QVariantMap map = ExportProfilModelInterface::toQVariantMap();
  map.insert(QStringLiteral("simplification"), QVariant::fromValue(mSimplification));
  map.insert(QStringLiteral("nodenaming"), mNodeNaming);
  return map;
}

bool GeometricProfilModel::fromQVariantMap(const QVariantMap& map) {
  if (!ExportProfilModelInterface::fromQVariantMap(map)) return false;
  mSimplification = map.value(QStringLiteral("simplification"), 0.0f).toFloat();
  mNodeNaming = map.value(QStringLiteral("nodenaming"), 0u).toUInt();
  return true;
}

void GeometricProfilModel::initializeWithSettings(const QSettings& settings) {
  QJsonObject object;
  if (!ReadLegacyExportSettings(settings, "Export/geometric", object)) return;
  ApplyLegacyFormat(object, {{0, "Format_3D_OBJ"}, {1, "Format_3D_WRL"}, {2, "Format_3D_FBX"}},
                    *this);
  mSimplification = float(object.value(QStringLiteral("simplification")).toDouble(0));
  mNodeNaming = quint32(object.value(QStringLiteral("nodenaming")).toInt(0));
}

void GeometricProfilModel::reset() { *this = GeometricProfilModel(); }

bool GeometricProfilModel::areDifferent(const ExportProfilModelInterface& other) const {
  const auto* same = dynamic_cast<const GeometricProfilModel*>(&other);
  return same ? areDifferent(*same) : true;
}

bool GeometricProfilModel::areDifferent(const GeometricProfilModel& other) const {
  // A NaN never equals anything, itself included: such a pair differs.
  return !(mSimplification == other.mSimplification) || mNodeNaming != other.mNodeNaming ||
         ExportProfilModelInterface::areDifferent(other);
}

} // namespace kv::client
