#pragma once

#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/OrderedListModel.h>
#include <TaskCore/TaskCoreExport.h>

namespace kv::client {

extern template class TASKCORE_EXPORT OrderedListModel<CutPlaneModel>;

/// The ordered list (content type "cutPlanes") of the cut planes of a task, in
/// display order. Announces every change of the list by `added`, `moved` or
/// `deleted` with the id concerned, then marks itself modified. GUI thread only.
class TASKCORE_EXPORT CutPlanes : public OrderedListModel<CutPlaneModel> {
  Q_OBJECT

public:
  ~CutPlanes() override;

  explicit CutPlanes(QObject* parent = nullptr);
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
