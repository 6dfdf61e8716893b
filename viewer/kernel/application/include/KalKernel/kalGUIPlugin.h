#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMPlugin.h>

#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

class QGraphicsView;
class QObject;
class QPoint;
class QPointF;
class QStringList;
class QWidget;

namespace qz {
class qzEngineInterface;
}

namespace kal {

class KalNavigationManager;

/// The plug-in that owns the user interface, the 3D widget and the
/// per-frame drawing. The viewer treats the first loaded plug-in of this
/// kind as the GUI plug-in and drives it in this order: `declareDefaultSettings`,
/// `getSplashExeName`, `createGuiWidget`, `initialize3DWidget`,
/// `setApplication`, `initializePlugin`, `initializeGuiPlugin`, then every
/// tick `updateOneFrame`. GUI thread.
class KALKERNEL_EXPORT kalGUIPlugin : public qzDMPlugin {
public:
  kalGUIPlugin(const QString& standardName, const QString& guiName);
  ~kalGUIPlugin() override;

  virtual bool initializeGuiPlugin() = 0;
  virtual void finalizeGuiPlugin() = 0;
  virtual void clearGuiPlugin() = 0;
  virtual void createGuiWidget() = 0;
  /// May be null; the action manager adds every registered action to it.
  virtual QWidget* getApplicationWidget() = 0;
  virtual QGraphicsView* getGraphicsView() = 0;
  virtual QObject* getBackgroundEventHandler() = 0;
  virtual void getSplashExeName(QString& name) = 0;
  virtual void onApplicationStatusChanged(qzDMIApplication::AppStatus status, const QString& message) = 0;
  virtual void updateOneFrame() = 0;
  virtual void setProgress(float progress) = 0;
  virtual void initialize3DWidget(qz::qzEngineInterface* engine) = 0;
  virtual KalNavigationManager* getNavigationManager() = 0;
  virtual bool isBeingClosed() const = 0;
  virtual bool projectToScreen(const Wm4::Vector3<float>& world, QPoint& pixel) const = 0;
  virtual bool projectToScreenF(const Wm4::Vector3<float>& world, QPointF& pixel) const = 0;
  virtual void projectFromScreenF(const QPointF& pixel, const Wm4::Vector4<float>& reference,
                                  Wm4::Vector3<float>& world) const = 0;
  virtual void onApplicationMsgReceived(const QStringList& arguments) = 0;
};

} // namespace kal
