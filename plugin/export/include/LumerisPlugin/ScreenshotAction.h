#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalScreenShotListener.h>
#include <TaskCore/ExportServicesInterface.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzStamp.h>
#include <Wm4/ColorRGBA.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QProcess;

namespace kal {
class kalScreenshotInterface;
class qzDMIApplication;
} // namespace kal
namespace qz {
class qzCameraNode;
}

namespace kv::client {

class SceneGraphAnalyzer;
class ScreenshotBomRetriever;

/// "ScreenshotAction": takes one screenshot of the 3D view into an image
/// file. High definition (HD): the kernel renders tiles into the image path
/// + ".tmp/", this action writes the job file there and runs the screenshot
/// program on it, and, when asked, its worker writes the bill of materials
/// of the visible parts beside the image; whichever of the two ends last
/// ends the screenshot. Low quality (LQ, and HD without the hardware
/// screenshot pipeline): the engine renders the screenshot camera until the
/// streamed geometry has settled, then the view is grabbed with its overlay
/// and drawing and saved. Every screenshot ends with exactly one
/// `screenshotFinished`, the image removed when it was cancelled.
///
/// Created by the plug-in core and owned by the action manager; it owns the
/// running screenshot program and the bill-of-materials worker. GUI thread
/// only (the kernel calls the listener from the frame); the worker's
/// completion is posted back to this thread.
class LUMERISPLUGIN_EXPORT ScreenshotAction : public kal::kalAction, public kal::kalScreenShotListener {
  Q_OBJECT
public:
  /// The clock of the LQ give-up test, in milliseconds.
  using tClock = std::function<std::int64_t()>;

  explicit ScreenshotAction(kal::qzDMIApplication* application);
  ~ScreenshotAction() override;

  /// Stores what the next trigger takes; the camera is copied (a null one
  /// keeps the former camera). A bill of materials is only made for HD.
  virtual void setScreenshotParameters(int width, int height, const QString& postExportCommand,
                                       const ExportServicesInterface::ExportFileNames& fileNames, bool lowQuality,
                                       const qz::qzCamera* camera, bool useBackgroundColor,
                                       const Wm4::ColorRGBA& backgroundColor, const QByteArray& drawingId,
                                       bool billOfMaterials);
  /// The display's hardware screenshot pipeline; both are not owned and
  /// null without that pipeline.
  void setScreenshotInterface(SceneGraphAnalyzer* analyzer, kal::kalScreenshotInterface* screenshotInterface);
  /// Ends the running screenshot as failed, from the event loop (the screenshot
  /// passes call it from inside a frame).
  void requestCancel();
  /// True from `requestCancel` until the queued cancel has run.
  bool isCancelRequested() const { return mCancelQueued; }
  /// Ends the running screenshot as cancelled, from the event loop.
  virtual void cancelScreenshot();
  /// Drops the worker's jobs and results and takes the loaded build's
  /// solver and customisation script.
  virtual void resetBomRetriever();

  bool isRunning() const { return mRunning; }

  /// Replaces the clock (tests).
  void setClock(tClock clock) { mClock = std::move(clock); }

  // kal::kalScreenShotListener
  void onScreenshotStarted(const std::string& outputPath, int jobCount) override;
  void onScreenshotProgress(const std::string& text, int jobIndex, int jobCount) override;
  void onScreenshotComputed(const std::string& captureResultPath, std::set<kal::BaseId>& ids) override;
  std::string buildCaptureResultFileUtf8(const std::string& jobFolder, unsigned width, unsigned height,
                                         unsigned imageFormat, unsigned tileCount, bool extractIds,
                                         const std::string& outputPath) override;

  // kal::kalAction
  void reset() override {}
  bool shouldBeSavedInProject() const override { return true; }
  QString stateToString() const override;
  /// Restores the checked state only: a project being opened takes no
  /// screenshot.
  void setStateFromString(const QString& state) override;

signals:
  void screenshotStarted(QString pPath, int pJobsCount);
  void screenshotProgress(QString pPath, int pJobIndex, int pJobsCount);
  void screenshotFinished(bool pCanceled, bool pHasErrors);

public slots:
  virtual void onTriggered();
  void onScreenshotCanceled();
  void onProcessFinished();
  void onBomReady();
  void onFastScreenshotUpdate();
  void onFastScreenshotEnd();

protected:
  /// Writes the bills of materials with `bomRetriever` in place of a worker
  /// over the loaded build.
  ScreenshotAction(kal::qzDMIApplication* application, std::unique_ptr<ScreenshotBomRetriever> bomRetriever);
  /// The screenshot program and its working folder.
  virtual QString converterProgram() const;
  /// Switches the engine into the screenshot set-up; `endScreenshot` puts
  /// back every value it saved.
  void beginScreenshot();
  void endScreenshot();
  /// LQ: the streamed geometry of the screenshot camera has settled.
  bool isLoadingDoneForLQScreenShot();
  kal::qzDMIApplication* application() const { return mApplication; }

private:
  void finishScreenshot();
  void startPostExportCommand();
  void forceEngineUpdate();
  void logExitCode(int exitCode);

  int mTargetWidth = 0;
  int mTargetHeight = 0;
  SceneGraphAnalyzer* mSceneAnalyzer = nullptr;
  kal::kalScreenshotInterface* mScreenshotInterface = nullptr;
  kal::qzDMIApplication* mApplication;
  ExportServicesInterface::ExportFileNames mFileNames;
  QElapsedTimer mTimer;
  QString mPostExportCommand;
  qz::qzCamera mScreenshotCamera;
  qz::qzPointer<qz::qzCameraNode> mScreenshotCameraNode;
  qz::qzPointer<qz::qzCameraNode> mSavedCameraNode;
  qz::qzCamera mSavedViewCamera;
  // Saved by beginScreenshot. The engine's colour and the first blend
  // pass's colour are kept apart: they may differ.
  Wm4::ColorRGBA mSavedEngineBackground;
  Wm4::ColorRGBA mSavedBlendBackground;
  bool mSavedUniformBackground = false;
  unsigned mSavedFinalizeBudget = 0;
  float mSavedAnnotationSetting = 0.0f;
  std::int32_t mSavedDrawCount = 0;
  std::uint64_t mSavedOcclusionDelay = 0;
  std::int64_t mStartTime = 0;
  qz::Stamp mLoadingStamp = qz::Stamp::Invalid();
  std::uint32_t mSoftwareFrameCounter = 0;
  QProcess* mConversionProcess = nullptr;
  std::unique_ptr<ScreenshotBomRetriever> mBomRetriever;
  Wm4::ColorRGBA mBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool mRunning = false;
  bool mUseBackgroundColor = false;
  bool mCanceled = false;
  bool mHasErrors = false;
  bool mLowQuality = false;
  bool mBomRequested = false;
  bool mConversionPending = false;
  bool mBomPending = false;
  bool mStampSnapped = false;
  bool mCancelQueued = false;
  QByteArray mDrawingId;
  float mFieldOfView = 42.0f;
  tClock mClock;
};

} // namespace kv::client
