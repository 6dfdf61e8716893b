#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSystem/qzTimer.h>

#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The resource monitor: a diagnostic window that lays out the figures of
/// the geometry loader, the renderer, the review tasks and the metadata
/// connections under fixed captions (every figure reads "n/a"), and an
/// engine controller that takes part in the frame only while the window is
/// shown. Owned by the plug-in, which installs the controller in the
/// engine; the destructor takes it out again if it is still installed, so
/// the application must outlive it. The window lives on the GUI thread;
/// `updateController` runs on the engine's thread and touches only the
/// frame count (atomic) and the refresh stopwatch (that thread's alone).
class LUMERISPLUGIN_EXPORT ResourceMonitorWidget : public QWidget, public qz::qzGenericControllerInterface {
  Q_OBJECT

public:
  /// The application is not owned.
  explicit ResourceMonitorWidget(kal::qzDMIApplication* application);
  ~ResourceMonitorWidget() override;

  /// Adds this controller to the controllers of the application's engine.
  /// False when there is no engine yet.
  bool installController();
  /// Takes it out again (also done by the destructor).
  void removeController();

  /// Frames the controller took part in.
  std::uint64_t getFrameCount() const { return mFrames.load(); }
  /// The names of the labels that hold figures, in form order.
  static QStringList figureNames();

  // qz::qzGenericControllerInterface
  /// Keeps a refresh cadence of 200 ms; changes no label.
  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override;

public slots:
  /// The hidden "Check loader states" button; does nothing.
  void on_mPushButtonCheckLoaderState_pressed();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void buildForm();

  kal::qzDMIApplication* mApplication;
  std::atomic<std::uint64_t> mFrames{0};
  qz::qzTimer mRefresh{false};
};

} // namespace kv::client
