#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/qzDMIApplication.h>

#include <QWidget>

#include <cstdint>

namespace qz {
class qzEngineInterface;
}

namespace kv::client {

class kv3DWidget;

/// The plug-in's main window: for now the frame around the 3D widget, with
/// the being-closed flag that the viewer reads after each start step. Owns
/// its 3D widget; the application is not owned. GUI thread.
class LUMERISPLUGIN_EXPORT KevraneWidget : public QWidget {
  Q_OBJECT

public:
  KevraneWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~KevraneWidget() override;

  kv3DWidget* get3DWidget() const { return m3DWidget; }
  bool isBeingClosed() const { return mBeingClosed; }

  /// Gives the engine to the 3D widget and sets up its camera and navigation.
  void initialize3DWidget(qz::qzEngineInterface* engine);
  void setProgress(float progress) { mProgress = progress; }
  float getProgress() const { return mProgress; }
  void onApplicationStatusChanged(kal::qzDMIApplication::AppStatus status) { mStatus = status; }
  /// The user's idle limit in milliseconds; 0 until set.
  void setInactivityTimeout(std::int32_t milliseconds) { mInactivityTimeoutMs = milliseconds; }
  std::int32_t getInactivityTimeout() const { return mInactivityTimeoutMs; }

public slots:
  /// Closes the window; the viewer then ends its start or its run.
  void closeWidget();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  kal::qzDMIApplication* mApplication;
  kv3DWidget* m3DWidget;
  float mProgress = 0.0f;
  kal::qzDMIApplication::AppStatus mStatus{};
  std::int32_t mInactivityTimeoutMs = 0;
  bool mBeingClosed = false;
};

} // namespace kv::client
