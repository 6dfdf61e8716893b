#pragma once

#include <LumerisTasks/LumerisTasksExport.h>
#include <LumerisTasks/MetaAnnotationModel.h>

#include <TaskCore/OrderedListModel.h>

namespace kv::client {

extern template class LUMERISTASKS_EXPORT OrderedListModel<MetaAnnotationModel>;

/// The ordered list (content type "metaAnnotationList") of the meta
/// annotations of one annotation task, in the order the task panel shows
/// them. Announces every change by `added`, `moved` or `deleted` with the id
/// concerned, then marks itself modified. GUI thread only.
class LUMERISTASKS_EXPORT MetaAnnotationList : public OrderedListModel<MetaAnnotationModel> {
  Q_OBJECT

public:
  static const QByteArray sMetaAnnotationListTypeName;

  explicit MetaAnnotationList(QObject* parent = nullptr);
  ~MetaAnnotationList() override;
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
