#pragma once

#include <Drawing/DrawingExport.h>

#include <KalKernel/kalAction.h>

#include <QVariantList>

namespace kv::drawing::controller {

/// Puts primitives on the system clipboard in the sketch format, the one
/// format of the clipboard's new content: a compact JSON array of their
/// stored forms under `kMimeType`. An image travels by its resource id
/// only. The list stays after copying. GUI thread only.
class DRAWING_EXPORT CopyAction : public kal::kalAction {
  Q_OBJECT

public:
  static constexpr const char* kMimeType = "application/x-com.3davavi:drawing";

  explicit CopyAction(kal::kalActionManager* manager);
  ~CopyAction() override;

  /// Each element a primitive's QVariantMap.
  void setData(const QVariantList& primitives);

protected slots:
  void onTriggered();

private:
  QVariantList mPrimitives;
};

} // namespace kv::drawing::controller
