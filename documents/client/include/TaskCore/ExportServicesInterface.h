#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QObject>

class QPixmap;

namespace kv::client {

/// The plug-in's export services, as far as the contents use them: a
/// picture of the current 3D view. Implemented by the plug-in, which owns
/// it; GUI thread.
class TASKCORE_EXPORT ExportServicesInterface : public QObject {
  Q_OBJECT

public:
  explicit ExportServicesInterface(QObject* parent = nullptr);
  ~ExportServicesInterface() override;

  /// Renders the current view into `pixmap`, cropped around its centre to
  /// the aspect ratio (width over height; below 1 the full height is kept,
  /// otherwise the full width); false, `pixmap` untouched, when no image is
  /// available.
  virtual bool generateThumbnail(QPixmap& pixmap, float aspectRatio) = 0;

signals:
  void thumbnailReady(uint);
};

} // namespace kv::client
