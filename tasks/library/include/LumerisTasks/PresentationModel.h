#pragma once

#include <LumerisTasks/LumerisTasksExport.h>
#include <LumerisTasks/SlideModel.h>

#include <TaskCore/OrderedListModel.h>

namespace kv::client {

extern template class LUMERISTASKS_EXPORT OrderedListModel<SlideModel>;

/// The ordered list (content type "presentation") of the slides of one
/// presentation, in show order. Announces every change by `added`, `moved`
/// or `deleted` with the id concerned, then marks itself modified. GUI
/// thread only.
class LUMERISTASKS_EXPORT PresentationModel : public OrderedListModel<SlideModel> {
  Q_OBJECT

public:
  static const QByteArray sPresentationTypeName;

  explicit PresentationModel(QObject* parent = nullptr);
  ~PresentationModel() override;

  /// A new empty list without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  void sendSignal(SIGNAL_TYPE type, const QByteArray& id) override;

signals:
  void added(kv::asset::tContentId id);
  void moved(kv::asset::tContentId id);
  void deleted(kv::asset::tContentId id);
};

} // namespace kv::client
