/*
 * Keeps an object group that also has a colour and a visual state, and moves both to and from a
 * stored map on top of what ObjectGroupModel stores. The setters drop equal values, then mark the
 * content modified and signal the change. Reading writes the fields directly and signals nothing
 * itself, so the code that loads a map announces the new state.
 */
#include <TaskCore/ColorBucketModel.h>

#include "QueryLog.h"

#include <qzGlView/qzQtUtils.h>

#include <QPointer>

namespace kv::client {

const QByteArray ColorBucketModel::sColorBucketTypeName = QByteArrayLiteral("colorBucket");

ColorBucketModel::ColorBucketModel(QObject* parent)
    : ColorBucketModel(sColorBucketTypeName, parent) {}
ColorBucketModel::ColorBucketModel(const QByteArray& typeName, QObject* parent)
    : ObjectGroupModel(typeName, parent) {}
ColorBucketModel::~ColorBucketModel() = default;

kv::asset::Content* ColorBucketModel::CreateInstance() { return new ColorBucketModel(); }

void ColorBucketModel::setColor(const QColor& color) {
  // Compared before the alpha is forced: the same colour with another
  // alpha is a change, though it stores the same opaque colour.
  if (color == mColor) return;
  mColor = color;
  mColor.setAlpha(255);
  // A slot run by setModified may delete this bucket, so the guard is tested before the signal is
  // emitted on it.
  const QPointer<ColorBucketModel> alive(this);
  setModified();
  if (alive) emit colorChanged();
}

void ColorBucketModel::setVisualState(int visualState) {
  if (visualState == mVisualState) return;
  mVisualState = visualState;
  const QPointer<ColorBucketModel> alive(this);
  setModified();
  if (alive) emit visualStateChanged();
}

void ColorBucketModel::toVariantMap(QVariantMap& map) const {
  ObjectGroupModel::toVariantMap(map);
  map.insert(QStringLiteral("ColorBucketModelVersion"), cColorBucketVersion);
  // name() gives the #rrggbb form without alpha, which loses nothing because setColor stores
  // opaque colours.
  map.insert(QStringLiteral("color"), mColor.name());
  map.insert(QStringLiteral("visualState"), mVisualState);
}

bool ColorBucketModel::fromVariantMap(const QVariantMap& map) {
  if (!ObjectGroupModel::fromVariantMap(map)) return false;
  const auto version = map.constFind(QStringLiteral("ColorBucketModelVersion"));
  if (version == map.constEnd()) return false;
  if (qz::qzQtUtils::StoredVersion(*version) > cColorBucketVersion) {
    LogQueryWarning("Fail to load ColorBucketModel, incompatible version");
    return false;
  }
  if (const auto color = map.constFind(QStringLiteral("color")); color != map.constEnd())
    mColor.setNamedColor(color->toString());
  // The fallback reads mColor, so the colour has to be read first: with no stored state, a valid
  // colour gives 3 and an invalid one 1.
  if (const auto state = map.constFind(QStringLiteral("visualState")); state != map.constEnd())
    mVisualState = state->toInt();
  else
    mVisualState = mColor.isValid() ? 3 : 1;
  return true;
}

} // namespace kv::client
