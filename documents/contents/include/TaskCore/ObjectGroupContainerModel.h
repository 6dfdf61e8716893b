#pragma once

#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/OrderedListModel.h>
#include <TaskCore/TaskCoreExport.h>

namespace kv::client {

extern template class TASKCORE_EXPORT OrderedListModel<ObjectGroupModel>;

/// The ordered list (content type "objectGroupContainer") of object groups, in
/// display order (not registered with the content factory). Announces every
/// change of the list by `added`, `moved` or `deleted` with the id concerned,
/// then marks itself modified. GUI thread only.
class TASKCORE_EXPORT ObjectGroupContainerModel : public OrderedListModel<ObjectGroupModel> {
  Q_OBJECT

public:
  ~ObjectGroupContainerModel() override;

  explicit ObjectGroupContainerModel(QObject* parent = nullptr);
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
