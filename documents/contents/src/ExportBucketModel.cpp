/*
 * Keeps an object group with a simplification value for export and stores that value next to what
 * ObjectGroupModel stores. The setter ignores an equal value, signals a new one and then marks the
 * content modified, provided no slot has deleted the bucket in between.
 */
#include <TaskCore/ExportBucketModel.h>

#include "QueryLog.h"

#include <qzGlView/qzQtUtils.h>

#include <QPointer>

namespace kv::client {

const QByteArray ExportBucketModel::sExportBucketTypeName = QByteArrayLiteral("exportBucket");

ExportBucketModel::ExportBucketModel(QObject* parent)
    : ObjectGroupModel(sExportBucketTypeName, parent) {}
ExportBucketModel::~ExportBucketModel() = default;

kv::asset::Content* ExportBucketModel::CreateInstance() { return new ExportBucketModel(); }

void ExportBucketModel::setSimplification(qint64 simplification) {
  if (simplification == mSimplification) return;
  mSimplification = simplification;
  const QPointer<ExportBucketModel> alive(this);
  emit simplificationChanged();
  if (alive) setModified();
}

void ExportBucketModel::toVariantMap(QVariantMap& map) const {
  ObjectGroupModel::toVariantMap(map);
  map.insert(QStringLiteral("ExportBucketModelVersion"), cExportBucketVersion);
  map.insert(QStringLiteral("simplification"), mSimplification);
}

// The version key is required and a newer version is refused, but a missing simplification is
// accepted and leaves the current value. The field is set directly, so loading emits no
// simplificationChanged.
bool ExportBucketModel::fromVariantMap(const QVariantMap& map) {
  if (!ObjectGroupModel::fromVariantMap(map)) return false;
  const auto version = map.constFind(QStringLiteral("ExportBucketModelVersion"));
  if (version == map.constEnd()) return false;
  if (qz::qzQtUtils::StoredVersion(*version) > cExportBucketVersion) {
    LogQueryWarning("Fail to load ExportBucketModel, incompatible version");
    return false;
  }
  if (const auto value = map.constFind(QStringLiteral("simplification")); value != map.constEnd())
    mSimplification = value->toLongLong();
  return true;
}

} // namespace kv::client
