#include <TaskCore/VisibilityModel.h>


#include "QueryLog.h"

#include <qzGlView/qzQtUtils.h>

#include <QPointer>

namespace kv::client {

VisibilityModel::VisibilityModel(QObject* parent)
    : VisibilityModelBase(parent), mBaseColor(Qt::transparent) {}
VisibilityModel::~VisibilityModel() = default;

kv::asset::Content* VisibilityModel::CreateInstance() { return new VisibilityModel(); }

void VisibilityModel::setBaseVisualState(int visualState) {
  if (visualState == mBaseVisualState) return;
  mBaseVisualState = visualState;
  const QPointer<VisibilityModel> alive(this);
  setModified();
  if (alive) emit baseVisualStateChanged();
}

void VisibilityModel::setBaseColor(const QColor& color) {
  if (color == mBaseColor) return;
  mBaseColor = color;
  const QPointer<VisibilityModel> alive(this);
  setModified();
  if (alive) emit baseColorChanged();
}

void VisibilityModel::toVariantMap(QVariantMap& map) const {
  VisibilityModelBase::toVariantMap(map);
  map.insert(QStringLiteral("VisibilityModelVersion"), cVisibilityModelVersion);
  map.insert(QStringLiteral("baseVisualState"), mBaseVisualState);
  map.insert(QStringLiteral("baseColor"), qz::qzQtUtils::GetHexColorName(mBaseColor));
}

bool VisibilityModel::fromVariantMap(const QVariantMap& map) {
  // Documents written before the model had a version of its own carry none.
  if (const auto version = map.constFind(QStringLiteral("VisibilityModelVersion"));
      version != map.constEnd() && qz::qzQtUtils::StoredVersion(*version) > cVisibilityModelVersion) {
    LogQueryWarning("Fail to load Visibility Model, incompatible version");
    return false;
  }
  mBaseVisualState = map.value(QStringLiteral("baseVisualState"), 0).toInt();
  mBaseColor = qz::qzQtUtils::GetColorFromHex(
      map.value(QStringLiteral("baseColor"), QStringLiteral("#00000000")).toString());
  return VisibilityModelBase::fromVariantMap(map);
}

} // namespace kv::client
