#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzCoreGPUPickingListener.h>
// The picked list holds spatials: its meta-type needs the whole class.
#include <qzSceneGraph/qzSpatial.h>

#include <QObject>

namespace qz {

/// Turns the engine's picking callback into a Qt signal. The arguments are
/// passed on unchanged and not kept. Runs on the calling thread; the signal
/// is delivered as its connections say (its types are registered, so queued
/// connections carry them too).
class QZGLVIEW_EXPORT qzPickingListener : public QObject, public qzCoreGPUPickingListener {
  Q_OBJECT
public:
  explicit qzPickingListener(QObject* parent = nullptr);
  ~qzPickingListener() override;

  void onObjectPicked(const tPickedObjects& objects, int x, int y, void* userData) override;

signals:
  void objectPickedSignal(const qz::qzCoreGPUPickingListener::qzPickedVector& pObject, int pX, int pY,
                          void* pUserData);
};

} // namespace qz

Q_DECLARE_METATYPE(qz::qzCoreGPUPickingListener::qzPickedVector)
