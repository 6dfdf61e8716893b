#pragma once

#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/TaskCoreExport.h>

#include <QtGlobal>

namespace kv::client {

/// An object group that the user exports as one piece, with the geometry
/// simplification level handed to the export with its items. GUI thread
/// only.
class TASKCORE_EXPORT ExportBucketModel : public ObjectGroupModel {
  Q_OBJECT
  Q_PROPERTY(qint64 simplification READ getSimplification WRITE setSimplification NOTIFY
                 simplificationChanged)

public:
  static const QByteArray sExportBucketTypeName;
  /// The version of the bucket's own keys that toVariantMap writes.
  static constexpr int cExportBucketVersion = 1;

  /// A bucket of type "exportBucket" with simplification 0.
  explicit ExportBucketModel(QObject* parent = nullptr);
  ~ExportBucketModel() override;

  /// A new bucket without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  qint64 getSimplification() const { return mSimplification; }
  /// A new value emits simplificationChanged(), then marks the content
  /// modified (contentModified() follows).
  void setSimplification(qint64 simplification);

  /// The group's keys, "ExportBucketModelVersion" and "simplification".
  void toVariantMap(QVariantMap& map) const override;
  /// False when the group does not read, without
  /// "ExportBucketModelVersion" (silently) or for a newer version (WARNING
  /// line); a missing "simplification" keeps the value held.
  bool fromVariantMap(const QVariantMap& map) override;

signals:
  void simplificationChanged();

private:
  qint64 mSimplification = 0;
};

} // namespace kv::client
