/*
 * Holds a cutting plane as a 4x4 placement with a cutting and a selected flag, and stores the
 * placement and the cutting flag in a map. Setters ignore equal values, signal the change and then
 * mark the content modified, with a guard between the two because a slot may delete the plane.
 * adaptToBox derives a placement from a box and a camera and goes through setTransformation, so it
 * signals like any other move.
 */
#include <TaskCore/CutPlaneModel.h>

#include <qzGlView/qzCameraFrame.h>
#include <qzGlView/qzQtUtils.h>

#include "QueryLog.h"

#include <QPointer>
#include <QVariantList>

#include <cmath>

namespace kv::client {

namespace {

constexpr int cMatrixEntries = 16;

} // namespace

const QByteArray CutPlaneModel::sCutPlaneTypeName = QByteArrayLiteral("cutplane");

CutPlaneModel::CutPlaneModel(QObject* parent) : Notable(sCutPlaneTypeName, parent) {}
CutPlaneModel::~CutPlaneModel() = default;

kv::asset::Content* CutPlaneModel::CreateInstance() { return new CutPlaneModel(); }

void CutPlaneModel::setTransformation(const QMatrix4x4& transformation) {
  if (transformation == mTransformation) return;
  mTransformation = transformation;
  const QPointer<CutPlaneModel> alive(this);
  emit transformationChanged();
  if (alive) setModified();
}

void CutPlaneModel::setIsCutting(bool isCutting) {
  if (isCutting == mIsCutting) return;
  mIsCutting = isCutting;
  const QPointer<CutPlaneModel> alive(this);
  emit isCuttingChanged(mIsCutting);
  if (alive) setModified();
}

// The selection is not written by toVariantMap, so a stored plane carries none.
void CutPlaneModel::setSelected(bool selected) {
  if (selected == mSelected) return;
  mSelected = selected;
  const QPointer<CutPlaneModel> alive(this);
  emit selectedChanged();
  if (alive) setModified();
}

// Centres the plane on the box and turns it to the world axis closest to the line of sight, facing
// the viewer. A camera direction of (0.2, -0.9, -0.3) gives the normal (-0.2, 0.9, 0.3); Y
// dominates with a positive sign, so the columns become (0,1,0), (0,0,1) and their cross product
// (1,0,0).
void CutPlaneModel::adaptToBox(const Wm4::Box3<float>& box, const qzCameraFrame& view) {
  Wm4::Vector3<float> direction, up, right;
  view.getCamVectors(direction, up, right);
  const QVector3D normal(-direction.X(), -direction.Y(), -direction.Z());
  const float onX = std::fabs(normal.x()), onY = std::fabs(normal.y()), onZ = std::fabs(normal.z());

  const QVector3D axisX(1, 0, 0), axisY(0, 1, 0), axisZ(0, 0, 1);
  QVector3D along = axisZ, inPlane = axisX;
  // Ties go to X before Y and to Y before Z, so a view along a diagonal still gives one definite
  // axis.
  if (onX >= onY && onX >= onZ) {
    along = axisX;
    inPlane = axisY;
  } else if (onY >= onZ) {
    along = axisY;
    inPlane = axisZ;
  }
  const float sign = QVector3D::dotProduct(normal, along) > 0 ? 1.0f : -1.0f;
  const QVector3D facing = sign * along;

  QMatrix4x4 placed = mTransformation;
  // The four columns cover all 16 entries, so nothing of the earlier rotation, scale or position
  // survives.
  placed.setColumn(0, QVector4D(facing, 0));
  placed.setColumn(1, QVector4D(inPlane, 0));
  placed.setColumn(2, QVector4D(QVector3D::crossProduct(facing, inPlane), 0));
  placed.setColumn(3, QVector4D(box.Center.X(), box.Center.Y(), box.Center.Z(), 1));
  setTransformation(placed);
}

void CutPlaneModel::toVariantMap(QVariantMap& map) const {
  Notable::toVariantMap(map);
  map.insert(QStringLiteral("cutplaneversion"), cCutPlaneVersion);
  QVariantList entries;
  entries.reserve(cMatrixEntries);
  // Row order is part of the stored form: the translation lands at entries 3, 7 and 11, and
  // fromVariantMap relies on the same order.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      entries.push_back(static_cast<double>(mTransformation(row, column)));
  map.insert(QStringLiteral("parameters"), entries);
  map.insert(QStringLiteral("iscutting"), mIsCutting);
}

bool CutPlaneModel::fromVariantMap(const QVariantMap& map) {
  if (!Notable::fromVariantMap(map)) return false;
  const auto version = map.constFind(QStringLiteral("cutplaneversion"));
  if (version == map.constEnd()) return false;
  if (qz::qzQtUtils::StoredVersion(*version) > cCutPlaneVersion) {
    LogQueryWarning("Fail to load CutPlaneModel, incompatible version");
    return false;
  }
  if (const auto stored = map.constFind(QStringLiteral("parameters")); stored != map.constEnd()) {
    const QVariantList entries = stored->toList();
    // The loop below indexes 16 entries without checking, so a shorter list is refused here.
    // Entries beyond the sixteenth are ignored.
    if (entries.size() < cMatrixEntries) {
      LogQueryWarning("Fail to load CutPlaneModel, parameters hold fewer than 16 entries");
      return false;
    }
    float values[cMatrixEntries];
    for (int i = 0; i < cMatrixEntries; ++i) values[i] = entries[i].toFloat();
    // The constructor reads the entries row by row, as they are stored.
    mTransformation = QMatrix4x4(values);
  }
  if (const auto cutting = map.constFind(QStringLiteral("iscutting")); cutting != map.constEnd())
    mIsCutting = cutting->toBool();
  return true;
}

} // namespace kv::client
