#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzCoreCameraListener.h>

#include <QObject>

namespace qz {

/// Turns a camera updater's listener call into a Qt signal, so Qt objects
/// can follow every camera change made through that updater. Installed in
/// the updater by its owner; not owned by it. GUI thread.
class QZGLVIEW_EXPORT qzCameraListener : public QObject, public qzCoreCameraListener {
  Q_OBJECT
public:
  explicit qzCameraListener(QObject* parent = nullptr);
  ~qzCameraListener() override;

  void cameraChanged() override;

signals:
  void cameraChangedSignal();
};

} // namespace qz
