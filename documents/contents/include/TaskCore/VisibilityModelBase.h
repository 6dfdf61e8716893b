#pragma once

#include <TaskCore/LayerModel.h>
#include <TaskCore/OrderedListModel.h>
#include <TaskCore/TaskCoreExport.h>

namespace kv::client {

extern template class TASKCORE_EXPORT OrderedListModel<LayerModel>;

/// The ordered list (content type "visibility") of the layers of a visibility
/// content, in order; the visibility content proper is VisibilityModel, which
/// adds the base state and colour. Announces every change of the list by `added`,
/// `moved` or `deleted` with the id concerned, then marks itself modified. GUI
/// thread only.
class TASKCORE_EXPORT VisibilityModelBase : public OrderedListModel<LayerModel> {
  Q_OBJECT

public:
  ~VisibilityModelBase() override;

protected:
  explicit VisibilityModelBase(QObject* parent = nullptr);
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
