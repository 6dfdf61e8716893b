#pragma once

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/OrderedListModel.h>
#include <TaskCore/TaskCoreExport.h>

namespace kv::client {

extern template class TASKCORE_EXPORT OrderedListModel<ColorBucketModel>;

/// The ordered list (content type "colors") of the colour buckets of a task, in
/// the order the display applies them. Announces every change of the list by
/// `added`, `moved` or `deleted` with the id concerned, then marks itself
/// modified. GUI thread only.
class TASKCORE_EXPORT ColorsModel : public OrderedListModel<ColorBucketModel> {
  Q_OBJECT

public:
  ~ColorsModel() override;

  explicit ColorsModel(QObject* parent = nullptr);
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
