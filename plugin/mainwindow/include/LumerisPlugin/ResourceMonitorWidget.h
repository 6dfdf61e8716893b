#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <QWidget>

#include <atomic>
#include <cstdint>

class QLabel;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The resource monitor: a tool window that shows what the engine did per
/// frame, fed by its engine-controller part. Owned by the plug-in, which
/// installs the controller in the engine; the destructor takes it out
/// again if it is still installed, so the application must outlive it.
/// The controller is enabled only while the window is shown. The window lives on the GUI thread; `updateController` runs on
/// the engine's thread, the counters are atomic.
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

  std::uint64_t getFrameCount() const { return mFrames.load(); }
  std::int64_t getLastFrameMs() const { return mLastFrameMs.load(); }

  // qz::qzGenericControllerInterface
  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override;

public slots:
  /// Shows the counters in the window.
  void refresh();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  kal::qzDMIApplication* mApplication;
  QLabel* mFramesLabel;
  std::atomic<std::uint64_t> mFrames{0};
  std::atomic<std::int64_t> mLastFrameMs{0};
};

} // namespace kv::client
