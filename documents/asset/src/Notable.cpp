/*
 * Gives a content a name and a description, stores them in a map and tells listeners when they
 * change. The setters mark the content modified before they emit their own signal.
 */
#include <TaskCore/Notable.h>

#include "AssetLog.h"

#include <qzGlView/qzQtUtils.h>

#include <QPointer>

namespace kv::asset {

Notable::Notable(const QByteArray& typeName, QObject* parent) : Content(typeName, parent) {}
Notable::~Notable() = default;

void Notable::setName(const QString& name) {
  // Setting the same name again neither marks the content modified nor emits a signal.
  if (name == mName) return;
  mName = name;
  // The change reaches the container, whose slots may delete the content.
  const QPointer<Notable> alive(this);
  setModified();
  if (alive) emit nameChanged(mName);
}

void Notable::setDescription(const QString& description) {
  if (description == mDescription) return;
  mDescription = description;
  const QPointer<Notable> alive(this);
  setModified();
  if (alive) emit descriptionChanged();
}

void Notable::emitNotificationSignals() {
  emit nameChanged(mName);
  emit descriptionChanged();
}

void Notable::toVariantMap(QVariantMap& map) const {
  map.insert(QStringLiteral("notableVersion"), cNotableVersion);
  map.insert(QStringLiteral("name"), mName);
  map.insert(QStringLiteral("description"), mDescription);
}

bool Notable::fromVariantMap(const QVariantMap& map) {
  const auto version = map.constFind(QStringLiteral("notableVersion"));
  if (version == map.constEnd()) return false;
  // A newer version is refused before a member is touched, so the old name and description
  // survive.
  if (qz::qzQtUtils::StoredVersion(*version) > cNotableVersion) {
    LogAssetLine(qz::WARNING, "Fail to load Notable model, incompatible version");
    return false;
  }
  // The members are set directly, without the setters, so loading does not mark the content
  // modified. An absent key keeps the value already held.
  if (const auto name = map.constFind(QStringLiteral("name")); name != map.constEnd())
    mName = name->toString();
  if (const auto description = map.constFind(QStringLiteral("description"));
      description != map.constEnd())
    mDescription = description->toString();
  return true;
}

} // namespace kv::asset
