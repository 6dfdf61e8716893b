#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzGlView/qz3DView.h>

#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

class QPoint;
class QPointF;

namespace kal {
class KalNavigationManager;
class qzDMIApplication;
} // namespace kal

namespace kv::client {

/// The 3D view of the main window: the view widget with the application's
/// rendering options, the default camera, the kernel's navigation and the
/// projections the other parts of the plug-in use. No frame is drawn around
/// it: the engine draws into the widget's whole size, so scene coordinates
/// match viewport pixels. Owns its navigation manager; the application and
/// the engine are not owned. GUI thread.
class LUMERISPLUGIN_EXPORT kv3DWidget : public qz::qz3DView {
  Q_OBJECT

public:
  kv3DWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~kv3DWidget() override;

  /// The application that draws into the view; not owned.
  kal::qzDMIApplication* getApplication() const { return mApplication; }

  /// Once the engine is set: a new default camera each call; the navigation
  /// manager only the first time.
  void initializeCameraAndNavigation();
  void createDefaultCamera();
  kal::KalNavigationManager* getNavigationManager() const { return mNavigationManager; }

  bool projectToScreenF(const Wm4::Vector3<float>& world, QPointF& pixel) const;
  bool projectToScreen(const Wm4::Vector3<float>& world, QPoint& pixel) const;
  /// The view ray through the pixel cut by the plane (a, b, c, d).
  void projectFromScreenF(const QPointF& pixel, const Wm4::Vector4<float>& plane, Wm4::Vector3<float>& world) const;
  void updateOneFrame();

  bool eventFilter(QObject* watched, QEvent* event) override;

signals:
  void widget3Dresize(QResizeEvent* event);

public slots:
  /// Cycles the engine's statistics: 1, 2, 3, then off, then 1 again.
  void triggerStats();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  kal::qzDMIApplication* mApplication;
  kal::KalNavigationManager* mNavigationManager = nullptr;
};

} // namespace kv::client
