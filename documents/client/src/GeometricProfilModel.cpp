#include <TaskCore/GeometricProfilModel.h>

#include "LegacyExportSettings.h"

#include <cmath>
#include <limits>

namespace kv::client {

namespace {

/// A stored number as the float field holds it: one beyond the float range
/// (or no number) reads as 0, since infinity cannot be written back into
/// the profiles file and would come back as another value.
float SimplificationFromNumber(double number) {
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) return 0;
  return float(number);
}

} // namespace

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
  mSimplification =
      SimplificationFromNumber(map.value(QStringLiteral("simplification"), 0.0).toDouble());
  mNodeNaming = map.value(QStringLiteral("nodenaming"), 0u).toUInt();
  return true;
}

void GeometricProfilModel::initializeWithSettings(const QSettings& settings) {
  QJsonObject object;
  if (!ReadLegacyExportSettings(settings, "Export/geometric", object)) return;
  ApplyLegacyFormat(object, {{0, "Format_3D_OBJ"}, {1, "Format_3D_WRL"}, {2, "Format_3D_FBX"}},
                    *this);
  mSimplification =
      SimplificationFromNumber(object.value(QStringLiteral("simplification")).toDouble(0));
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
