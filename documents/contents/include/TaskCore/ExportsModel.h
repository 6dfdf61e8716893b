#pragma once

#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/OrderedListModel.h>
#include <TaskCore/TaskCoreExport.h>

namespace kv::client {

extern template class TASKCORE_EXPORT OrderedListModel<ExportBucketModel>;

/// The ordered list (content type "exports") of the export buckets of a task, in
/// the order they are exported. Announces every change of the list by `added`,
/// `moved` or `deleted` with the id concerned, then marks itself modified. GUI
/// thread only.
class TASKCORE_EXPORT ExportsModel : public OrderedListModel<ExportBucketModel> {
  Q_OBJECT

public:
  ~ExportsModel() override;

  explicit ExportsModel(QObject* parent = nullptr);
  /// A new empty list without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

signals:
  void added(kv::asset::tContentId id);
  void moved(kv::asset::tContentId id);
  void deleted(kv::asset::tContentId id);

protected:
  void sendSignal(SIGNAL_TYPE type, const QByteArray& id) override;
};

} // namespace kv::client
