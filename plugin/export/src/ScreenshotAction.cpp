/*
 * Takes a screenshot at low quality by grabbing the view, or at high quality through kernel tiles
 * that a separate converter program turns into the final image. onTriggered picks the path;
 * beginScreenshot replaces engine, camera and display settings, and endScreenshot puts them back.
 * The low-quality path polls until loading is done, then saves the grabbed image. The high-quality
 * path runs the conversion and, on request, a BOM job side by side, and finishScreenshot closes
 * the screenshot when neither is pending. Parameters are set before the action is triggered, and
 * cancels go through the event loop.
 */
#include <LumerisPlugin/ScreenshotAction.h>

#include "PluginLog.h"

#include <LumerisPlugin/EngineSearch.h>
#include <LumerisPlugin/FormatDuration.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/SceneGraphAnalyzer.h>
#include <LumerisPlugin/ScreenshotBomRetriever.h>
#include <LumerisPlugin/ScreenshotJobFile.h>
#include <LumerisPlugin/ScreenshotMetaPass.h>
#include <LumerisPlugin/ScreenshotViewGrab.h>
#include <LumerisPlugin/SoftEngineSceneUpdater.h>
#include <TaskCore/Container.h>
#include <LumerisPlugin/BlendPass.h>
#include <LumerisPlugin/Context.h>

#include <KalKernel/AnalyseContext.h>
#include <KalKernel/kalScreenshotInterface.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofRequestContentProcessedVisibilityInfo.h>
#include <qzGLText/qzGLAnnotationRenderer.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSystem/qzProcess.h>
#include <qzSystem/qzProgressNotifier.h>
#include <qzSystem/qzSystemUtils.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>
#include <TaskCore/VisibilityContext.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <vector>

namespace kv::client {

namespace {

// The screenshot program's failures, as it reports them.
const char* ExitCodeText(int code) {
  // Zero is not handled here, since logExitCode treats it as success beforehand. A crash or a
  // failed start is passed in as 1 to get the general text.
  switch (code) {
  case -1:
  case -2:
    return "Screenshot converter : Process failed, cannot find .conv file";
  case -3:
    return "Screenshot converter : Process failed, out of memory";
  case -4:
    return "Screenshot converter : Process failed, cannot find raw file";
  case -5:
    return "Screenshot converter : Process failed, cannot save final file";
  default:
    return "Screenshot converter : Process failed";
  }
}

// Five minutes, measured with mClock from mStartTime.
constexpr std::int64_t kLqGiveUpMs = 300000;

qz::qzEngineInterface* EngineOf(const kal::qzDMIApplication* application) {
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  return renderer ? renderer->getEngine() : nullptr;
}

KevraneDisplay* DisplayOf(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = application ? KevranePlugin::FromApplication(application) : nullptr;
  return plugin ? plugin->editKevraneDisplay() : nullptr;
}

qz::qzSoftwareRenderingContext* SoftwareContextOf(qz::qzEngineInterface* engine) {
  // The cast gives null for an engine whose context is not a software one, so callers can use the
  // result as the test for software rendering settings.
  return engine ? const_cast<qz::qzSoftwareRenderingContext*>(
                      dynamic_cast<const qz::qzSoftwareRenderingContext*>(engine->getRenderingContext()))
                : nullptr;
}

// The first blend pass of the engine's configuration `name`, sub-pipelines
// included; null when there is none.
kv::BlendPass* FirstBlendPass(qz::qzEngineInterface* engine, const std::string& name) {
  qz::qzGenericPassPipeline* pipeline = engine ? engine->getPipeline() : nullptr;
  const qz::qzGenericPassPipeline::Configuration* configuration =
      pipeline ? pipeline->getConfiguration(name) : nullptr;
  if (!configuration) return nullptr;
  std::vector<kv::BlendPass*> passes;
  collectBlendPasses(*configuration, passes, true);
  return passes.empty() ? nullptr : passes.front();
}

// The annotation setting that screenshots replace: the third one.
float& ThirdAnnotationSetting(qz::qzAnnotationRendererInterface& renderer) {
  // Returned by reference so that beginScreenshot and endScreenshot can both read and write the
  // setting in place.
  return renderer.editRendererSettings().mMinTextScaleFactor;
}

} // namespace

ScreenshotAction::ScreenshotAction(kal::qzDMIApplication* application)
    : ScreenshotAction(application, std::make_unique<ScreenshotBomRetriever>(application)) {}

// Takes ownership of the retriever. The clock is a replaceable function, and both the low-quality
// time limit and the total duration are read from it.
ScreenshotAction::ScreenshotAction(kal::qzDMIApplication* application,
                                   std::unique_ptr<ScreenshotBomRetriever> bomRetriever)
    : kal::kalAction(QStringLiteral("ScreenshotAction"),
                     QCoreApplication::translate("ScreenshotAction", "Do a HD screenshot"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application), mBomRetriever(std::move(bomRetriever)),
      mClock([] { return qz::qzSystemUtils::GetTimeBaseMs(); }) {
  setCheckable(true);
  connect(this, &QAction::triggered, this, &ScreenshotAction::onTriggered);
  if (application)
    mFileNames = ExportServicesInterface::ExportFileNames(
        application->getScreenshotImageFolder() + QStringLiteral("/3DAvaviScreenshot.png"), QString());
}

ScreenshotAction::~ScreenshotAction() {
  if (mConversionProcess) {
    // Disconnected first, so that the end of the process does not call back into an action being
    // destroyed. The process then gets one second to end by itself and one more after kill().
    mConversionProcess->disconnect(this);
    mConversionProcess->terminate();
    if (!mConversionProcess->waitForFinished(1000)) {
      mConversionProcess->kill();
      mConversionProcess->waitForFinished(1000);
    }
    delete mConversionProcess;
  }
  // Released explicitly, while the rest of the action still exists, because queued jobs hold a raw
  // pointer to it.
  mBomRetriever.reset();
  // The scene graph would otherwise keep the node as a child after the action is gone.
  if (mScreenshotCameraNode)
    if (auto* parent = dynamic_cast<qz::qzNode*>(mScreenshotCameraNode->editParent()))
      parent->removeChild(mScreenshotCameraNode.get());
}

void ScreenshotAction::setScreenshotParameters(int width, int height, const QString& postExportCommand,
                                               const ExportServicesInterface::ExportFileNames& fileNames,
                                               bool lowQuality, const qz::qzCamera* camera, bool useBackgroundColor,
                                               const Wm4::ColorRGBA& backgroundColor, const QByteArray& drawingId,
                                               bool billOfMaterials) {
  mTargetWidth = width;
  mTargetHeight = height;
  mPostExportCommand = postExportCommand;
  mFileNames = fileNames;
  mLowQuality = lowQuality;
  // Without a camera, the one from the previous call stays in use.
  if (camera) mScreenshotCamera = *camera;
  mUseBackgroundColor = useBackgroundColor;
  mBackgroundColor = backgroundColor;
  mDrawingId = drawingId;
  // A BOM goes with high quality only; a low-quality request drops it silently.
  mBomRequested = billOfMaterials && !lowQuality;
}

void ScreenshotAction::setScreenshotInterface(SceneGraphAnalyzer* analyzer,
                                              kal::kalScreenshotInterface* screenshotInterface) {
  mSceneAnalyzer = analyzer;
  mScreenshotInterface = screenshotInterface;
}

// Cancels and also marks the screenshot as failed, whereas cancelScreenshot leaves the error flag
// alone. Both defer the work to the event loop, so the caller's own code finishes first.
void ScreenshotAction::requestCancel() {
  mHasErrors = true;
  mCancelQueued = true;
  QTimer::singleShot(0, this, &ScreenshotAction::onScreenshotCanceled);
}

void ScreenshotAction::cancelScreenshot() { QTimer::singleShot(0, this, &ScreenshotAction::onScreenshotCanceled); }

void ScreenshotAction::resetBomRetriever() { mBomRetriever->reset(); }

QString ScreenshotAction::stateToString() const {
  return isChecked() ? QStringLiteral("show") : QStringLiteral("hide");
}

// Any text other than "show" unchecks the action. setChecked does not emit triggered, so restoring
// a state starts no screenshot.
void ScreenshotAction::setStateFromString(const QString& state) { setChecked(state == QLatin1String("show")); }

QString ScreenshotAction::converterProgram() const {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("3DAvaviLumerisScreenshot"));
}

void ScreenshotAction::onTriggered() {
  // One screenshot at a time: a request is dropped, not queued, while an earlier one is running or
  // has a branch pending.
  if (mRunning || mConversionPending || mBomPending) {
    pluginlog::Line(qz::INFO) << "\nIgnoring screenshot request: running conversion process";
    return;
  }
  mCanceled = false;
  mHasErrors = false;
  mConversionPending = false;
  mBomPending = false;
  if (!mLowQuality) {
    if (mScreenshotInterface) {
      // Both flags are raised before any work starts, so whichever branch ends first sees the
      // other as pending and does not close the screenshot.
      mBomPending = mBomRequested;
      mConversionPending = true;
    } else {
      pluginlog::Line(qz::WARNING) << "Screenshot HD is only supported by hardware renderer";
      // Falls back to the view grab, and stays low quality until setScreenshotParameters sets it
      // again.
      mLowQuality = true;
    }
  }
  if (mSceneAnalyzer) {
    kal::AnalyseContext context(mApplication);
    mSceneAnalyzer->computeBBox(&context, &mScreenshotCamera);
    float nearValue = 0.0f, farValue = 0.0f;
    // Fits the near and far planes to the scene box as seen from the screenshot camera, while the
    // field of view and aspect ratio are kept. If no range can be computed, the camera keeps its
    // own planes.
    if (context.computeNearFar(nearValue, farValue, mSceneAnalyzer->getDefaultNearValue())) {
      float fov = 0.0f, aspect = 0.0f, dMin = 0.0f, dMax = 0.0f;
      mScreenshotCamera.GetFrustum(fov, aspect, dMin, dMax);
      mScreenshotCamera.SetFrustum(fov, aspect, nearValue, farValue);
    }
  }
  // Must come after the quality fallback and the frustum change, because it reads both mLowQuality
  // and the screenshot camera.
  beginScreenshot();
  if (kal::qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr)
    if (qz::qzNode* root = renderer->getModelRoot()) root->setDirty(0, true, false);
  if (mLowQuality) {
    mSoftwareFrameCounter = 0;
    QTimer::singleShot(0, this, &ScreenshotAction::onFastScreenshotUpdate);
    return;
  }
  // From here on the screenshot interface is not null, since a missing one led to the low-quality
  // path above.
  const std::string path = mFileNames.getFilePathToExport().toStdString();
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  int viewWidth = 0, viewHeight = 0;
  if (engine) engine->getViewport(viewWidth, viewHeight);
  if (KevraneDisplay* display = DisplayOf(mApplication))
    if (auto* gl = dynamic_cast<qz::qzGLAnnotationRenderer*>(display->getAnnotationRenderer()))
      if (viewWidth > 0) gl->setAnnotationScaleFactor(float(mTargetWidth) / float(viewWidth) * 4.0f);
  const qz::qzCamera::ConstantFovPolicy policy =
      engine ? engine->getConstantFovOrientation() : qz::qzCamera::CONSTANT_VERTICAL_FOV;
  // A screenshot the kernel refuses (it says why) would never report its
  // tiles: it ends now, as failed.
  if (!mScreenshotInterface->prepareForNewScreenShotUtf8(path, mTargetWidth, mTargetHeight, &mScreenshotCamera, this,
                                                         false, policy, mBackgroundColor.A() != 1.0f, mBomRequested,
                                                         kal::kalScreenshotFrustumSplitter::SSAA(4), mFieldOfView)) {
    mHasErrors = true;
    QTimer::singleShot(0, this, &ScreenshotAction::onScreenshotCanceled);
  }
}

void ScreenshotAction::onScreenshotStarted(const std::string& outputPath, int jobCount) {
  // Timed in two stages: the capture up to onScreenshotComputed, then, after a restart there, the
  // conversion up to logExitCode.
  mTimer.start();
  emit screenshotStarted(QString::fromStdString(outputPath), jobCount);
}

void ScreenshotAction::onScreenshotProgress(const std::string& text, int jobIndex, int jobCount) {
  emit screenshotProgress(QString::fromStdString(text), jobIndex, jobCount);
}

// Starts the converter on the capture result and, if a BOM was requested, queues its job without
// waiting for the program. From then on onProcessFinished and onBomReady may arrive in either
// order.
void ScreenshotAction::onScreenshotComputed(const std::string& captureResultPath, std::set<kal::BaseId>& ids) {
  if (mCanceled) return;
  // The kernel has logged the failed step and removed the job folder.
  if (captureResultPath.empty()) {
    mHasErrors = true;
    QTimer::singleShot(0, this, &ScreenshotAction::onScreenshotCanceled);
    return;
  }
  pluginlog::Line(qz::DEBUG) << "Screenshot computed in " << formatDuration(mTimer.elapsed(), 1, false);
  mTimer.restart();
  const QString program = converterProgram();
  // Has no Qt parent: onProcessFinished schedules its deletion, and the destructor handles one
  // that is still running.
  mConversionProcess = new QProcess();
  connect(mConversionProcess, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
          &ScreenshotAction::onProcessFinished);
  // A program that never starts never finishes either.
  connect(mConversionProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // Other errors are ignored here because a crash also emits finished, and onProcessFinished
    // would otherwise run twice for it.
    if (error == QProcess::FailedToStart) onProcessFinished();
  });
  mConversionProcess->setWorkingDirectory(QFileInfo(program).absolutePath());
  mConversionProcess->start(program, QStringList{QString::fromStdString(captureResultPath)}, QIODevice::ReadWrite);
  if (!mBomRequested) return;
  auto job = std::make_unique<ScreenshotBomRetriever::Job>();
  // Has no captures, so the action travels as callbackData. The timer has the action as its
  // context, so onBomReady runs in the action's thread, whichever thread makes this call.
  job->callback = [](void* action) {
    QTimer::singleShot(0, static_cast<ScreenshotAction*>(action), &ScreenshotAction::onBomReady);
  };
  job->callbackData = this;
  if (KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication))
    if (Context* context = plugin->editContext()) {
      job->visibilityContext = context->editVisibilityContext();
      // Done before the job is handed over, so the retriever gets a context already prepared for
      // filtering.
      if (job->visibilityContext) job->visibilityContext->prepareForFiltering();
    }
  // The suffix is appended to the full name: shot.png gives shot.png.bom.json.
  job->bomFilePath = mFileNames.getFilePathToExport().toStdString() + ".bom.json";
  // Zero ids and kinds from UnlistedSource upwards are left out; the others are sorted into one
  // list per source.
  for (const kal::BaseId& id : ids)
    if (id.getValue() != 0 && id.getKind() < kv::UnlistedSource)
      job->geometryInstances.editList(kv::SourceName(id.getKind())).push_back(id.getValue());
  job->geometryInstances.allSortAndRemoveDuplicated();
  mBomRetriever->addJob(std::move(job));
}

// Gathers the tile layout, the view and the camera into one map and has it written in the job
// folder. Without an engine the view keeps its default values.
std::string ScreenshotAction::buildCaptureResultFileUtf8(const std::string& jobFolder, unsigned width,
                                                         unsigned height, unsigned imageFormat, unsigned tileCount,
                                                         bool extractIds, const std::string& outputPath) {
  ScreenshotJobFile::Tiles tiles;
  tiles.targetWidth = width;
  tiles.targetHeight = height;
  tiles.format = imageFormat;
  tiles.tileCount = tileCount;
  tiles.extractIds = extractIds;
  tiles.outFile = outputPath;
  ScreenshotJobFile::View view;
  if (qz::qzEngineInterface* engine = EngineOf(mApplication)) {
    view.fitWidth = engine->getConstantFovOrientation() == qz::qzCamera::CONSTANT_HORIZONTAL_FOV;
    engine->getViewport(view.width, view.height);
  }
  const DrawingModel* drawing = findDrawingModel(mApplication, mDrawingId);
  // The container is looked up only when the drawing id leads to a drawing; otherwise both are
  // passed as null.
  const kv::asset::Container* container = drawing ? findActiveTaskContainer(mApplication) : nullptr;
  return ScreenshotJobFile::WriteUtf8(
      jobFolder, ScreenshotJobFile::BuildMap(tiles, view, mScreenshotCamera, mFieldOfView, drawing, container));
}

void ScreenshotAction::logExitCode(int exitCode) {
  if (exitCode == 0) {
    pluginlog::Line(qz::DEBUG) << "Screenshot converted in " << formatDuration(mTimer.elapsed(), 1, false);
    return;
  }
  pluginlog::Line(qz::CRITICAL) << ExitCodeText(exitCode);
  mHasErrors = true;
}

void ScreenshotAction::onProcessFinished() {
  mConversionPending = false;
  // Skipped after a cancel or an earlier error: a process killed by a cancel ends as a crash and
  // would be logged as a second failure.
  if (mConversionProcess && !mCanceled && !mHasErrors) {
    // The program's negative codes arrive as their low byte.
    if (mConversionProcess->exitStatus() == QProcess::CrashExit ||
        mConversionProcess->error() == QProcess::FailedToStart) {
      pluginlog::Line(qz::CRITICAL) << ExitCodeText(1);
      mHasErrors = true;
    } else {
      // Restores the sign: an exit code of -3 can arrive as 253, or 0xFD, and the cast to a signed
      // byte makes it -3 again, which selects the out-of-memory text.
      logExitCode(static_cast<std::int8_t>(mConversionProcess->exitCode() & 0xFF));
    }
  }
  if (mConversionProcess) {
    mConversionProcess->disconnect(this);
    // deleteLater rather than delete, because this slot may be running inside a signal of that
    // very process.
    mConversionProcess->deleteLater();
  }
  mConversionProcess = nullptr;
  // A failure ends through the cancel path, which also drops the BOM job and removes the output
  // file. After a plain cancel, finishScreenshot does the closing directly.
  if (mHasErrors)
    QTimer::singleShot(0, this, &ScreenshotAction::onScreenshotCanceled);
  else
    finishScreenshot();
}

void ScreenshotAction::onBomReady() {
  mBomPending = false;
  const std::unique_ptr<WorkerThread::ResultInterface> result = mBomRetriever->takeResult();
  // A non-zero status is success; a missing result counts as failure, like a status of zero.
  if (result && result->status != 0) {
    // An error on the other branch has its cancel queued, which ends the
    // screenshot as failed.
    if (!mHasErrors) finishScreenshot();
    return;
  }
  // A retrieval stopped by a cancel also ends up here and is not logged as an error.
  if (!mBomRetriever->getProgressNotifier()->shouldCancel())
    pluginlog::Line(qz::CRITICAL) << "Screeshot error while retrieving bom";
  mHasErrors = true;
  QTimer::singleShot(0, this, &ScreenshotAction::onScreenshotCanceled);
}

void ScreenshotAction::onScreenshotCanceled() {
  mCancelQueued = false;
  // Several cancels can be queued for one screenshot; those that arrive after it has ended do
  // nothing.
  if (!mRunning) return;
  mCanceled = true;
  mConversionPending = false;
  mBomPending = false;
  mBomRetriever->clearJobs();
  if (mConversionProcess) {
    // The screenshot is not closed here while the converter runs. Its finished signal leads to
    // onProcessFinished and from there to finishScreenshot, so the output file is removed after
    // the process has ended.
    mConversionProcess->terminate();
    mConversionProcess->kill();
  } else {
    finishScreenshot();
  }
}

// Reached from both the conversion and the BOM branch. On success the first to arrive returns
// early and the second does the closing; an error or a cancel closes without waiting.
void ScreenshotAction::finishScreenshot() {
  if (!mRunning) return;
  // A cancelled screenshot leaves no image behind, even a finished one.
  if (mCanceled) QFile::remove(mFileNames.getFilePathToExport());
  if (!mHasErrors && !mCanceled && (mConversionPending || mBomPending)) return;
  if (mScreenshotInterface && !mLowQuality) mScreenshotInterface->onScreenshotDone(mCanceled);
  // Runs before the signal below, since a command that fails to start still sets the error flag
  // that the signal reports.
  if (!mPostExportCommand.isEmpty() && !mCanceled) startPostExportCommand();
  // Clears mRunning before the signal is emitted, so a listener may trigger the next screenshot
  // from its slot.
  endScreenshot();
  emit screenshotFinished(mCanceled, mHasErrors);
}

void ScreenshotAction::startPostExportCommand() {
  const std::string command = mPostExportCommand.toStdString();
  qz::qzLogObject(qz::DEBUG, "export", qz::qzLog::editPtr()) << "Start post export " << command;
  // The paths go to the command between double quotes: a quote in them
  // would split them into other arguments, so such a command is not started.
  const bool quoteInPath = mFileNames.getFilePathRequestedByUser().contains(QLatin1Char('"')) ||
                           mFileNames.getFilePathToExport().contains(QLatin1Char('"'));
  // The command runs detached: only its start is checked, and its exit code is not seen here. A
  // failed start marks the screenshot as failed but leaves the image on disk.
  if (quoteInPath || !qz::qzProcess::StartDetachedUtf8(command)) {
    pluginlog::Line(qz::WARNING) << "Fail to start post process " << command;
    mHasErrors = true;
  }
}

// Runs one engine update with the frame-consumption condition lifted and the draw count set to -1,
// then restores both, so the calls can be repeated freely in the polling loop.
void ScreenshotAction::forceEngineUpdate() {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  if (!engine) return;
  const bool consumed = engine->isComputeFrameOnlyIfPreviousWasConsumed();
  const std::int32_t draws = engine->getNbDrawAfterLastChange();
  engine->setComputeFrameOnlyIfPreviousWasConsumed(false);
  engine->setNbDrawAfterLastChange(-1);
  engine->updateEngine();
  engine->setComputeFrameOnlyIfPreviousWasConsumed(consumed);
  engine->setNbDrawAfterLastChange(draws);
}

void ScreenshotAction::onFastScreenshotUpdate() {
  // A cancelled screenshot has already ended: a poll still queued stops.
  if (!mRunning || mCanceled) return;
  forceEngineUpdate();
  if (!isLoadingDoneForLQScreenShot()) {
    // Polls through the event loop instead of blocking, so cancels and loading events are handled
    // between two tries.
    QTimer::singleShot(25, this, &ScreenshotAction::onFastScreenshotUpdate);
    return;
  }
  // Updates once more after loading is done, so that the view about to be grabbed is computed from
  // the loaded data.
  forceEngineUpdate();
  kal::qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  if (renderer && renderer->getEngineType() == kal::qzDMRenderer::SoftwareEngine) {
    qz::qzSoftwareRenderingContext* context = SoftwareContextOf(renderer->getEngine());
    const std::uint32_t frame = context ? context->frameIndex : 0;
    // A software view is ready once its frame index is non-zero and the same on two passes in a
    // row. Starting from 0, an index of 5 is stored and another pass is queued; if it is still 5
    // then, the image is grabbed, and if it is 6, the wait goes on.
    if (frame == 0 || frame != mSoftwareFrameCounter) {
      mSoftwareFrameCounter = frame;
      QTimer::singleShot(0, this, &ScreenshotAction::onFastScreenshotUpdate);
      return;
    }
  }
  onFastScreenshotEnd();
}

void ScreenshotAction::onFastScreenshotEnd() {
  if (!mRunning) return;
  // The image is grabbed before endScreenshot, which puts the user's camera and background back.
  const QImage image = grabViewImage(mApplication, mDrawingId);
  if (image.isNull()) {
    pluginlog::Line(qz::CRITICAL) << "Fail to extract screenshot";
    mHasErrors = true;
  } else if (!image.save(mFileNames.getFilePathToExport())) {
    pluginlog::Line(qz::CRITICAL) << "Fail to save screenshot";
    mHasErrors = true;
  } else if (!mPostExportCommand.isEmpty()) {
    // Started only when the image was saved, so the command does not run on a missing file.
    startPostExportCommand();
  }
  endScreenshot();
  emit screenshotFinished(mCanceled, mHasErrors);
}

// Saves each setting it is about to replace, in members that endScreenshot reads, so the two must
// be called in pairs. The quality and background choices must not change in between, as they
// decide what is restored.
void ScreenshotAction::beginScreenshot() {
  mStartTime = mClock();
  mStampSnapped = false;
  kal::qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  KevraneDisplay* display = DisplayOf(mApplication);
  if (qz::qzAnnotationRendererInterface* annotations = display ? display->getAnnotationRenderer() : nullptr) {
    mSavedAnnotationSetting = ThirdAnnotationSetting(*annotations);
    // Both settings have the same value during the screenshot.
    ThirdAnnotationSetting(*annotations) = annotations->editRendererSettings().mMinAnnotationScaleFactor;
  }
  if (!engine) {
    // Without an engine there is nothing more to set up, but the flag is still needed: the closing
    // functions return at once when it is not set.
    mRunning = true;
    return;
  }
  mSavedDrawCount = engine->getNbDrawAfterLastChange();
  engine->setNbDrawAfterLastChange(-1);
  std::string configuration;
  if (mLowQuality) {
    // Turns off the application's own engine updates; the polling loop drives the engine through
    // forceEngineUpdate instead.
    mApplication->setUpdateEngineEnabled(false);
    configuration = "standard";
    if (mUseBackgroundColor) {
      mSavedEngineBackground = engine->getBackgroundColor();
      engine->setBackgroundColor(mBackgroundColor);
    }
    // Not saved beforehand: endScreenshot writes a fixed 25 here.
    if (qz::qzSoftwareRenderingContext* context = SoftwareContextOf(engine)) context->noFramesToAccumulate = 9;
  } else {
    if (SceneGraphAnalyzer* analyzer = findSceneGraphAnalyzer(*engine)) analyzer->setControllerEnabled(false);
    engine->setRenderingMode("Screenshot");
    configuration = "Screenshot";
  }
  if (qz::qzResourceController* resources = findResourceController(*engine)) {
    mSavedFinalizeBudget = resources->getMaxFinalizeRequestDurationPerFrame();
    resources->setMaxFinalizeRequestDurationPerFrame(400);
    if (kv::OcclusionManager* occlusion = display ? display->editOcclusionManager() : nullptr) {
      mSavedOcclusionDelay = occlusion->getUpdateDelay();
      occlusion->setUpdateDelay(0);
    }
    // Answers about visibility count for this screenshot only if their stamp is later than this
    // one.
    mLoadingStamp = engine->generateStamp();
  }
  // The blend pass is looked up by configuration name, and endScreenshot has to use the same name
  // to restore the same pass.
  if (kv::BlendPass* blend = FirstBlendPass(engine, configuration)) {
    mSavedBlendBackground = blend->getBackgroundColor();
    mSavedUniformBackground = blend->isUniformBackground();
    blend->setBackgroundColor(mBackgroundColor);
    blend->setUniformBackground(mUseBackgroundColor);
  }
  // Created once and reused by later screenshots, which only move it; the destructor detaches it.
  if (!mScreenshotCameraNode) {
    mScreenshotCameraNode = new qz::qzCameraNode();
    if (qz::qzNode* root = renderer->getRoot()) root->attachChild(mScreenshotCameraNode.get());
  }
  mScreenshotCameraNode->setLocalTranslate(mScreenshotCamera.GetLocation(), true);
  mScreenshotCameraNode->setLocalDVector(mScreenshotCamera.GetDVector(), true);
  mScreenshotCameraNode->setLocalRVector(mScreenshotCamera.GetRVector(), true);
  mScreenshotCameraNode->setLocalUVector(mScreenshotCamera.GetUVector(), true);
  mSavedCameraNode = engine->getCameraNode();
  if (mLowQuality) {
    if (mSavedCameraNode) mSavedCameraNode->UpdateGS(true);
    // Copied before the axes and location below overwrite the engine's camera; otherwise
    // endScreenshot would return to the screenshot view instead of the user's.
    if (const qz::qzCamera* current = engine->getCamera()) mSavedViewCamera = *current;
    engine->setCameraAxis(mScreenshotCamera.GetDVector(), mScreenshotCamera.GetUVector(),
                          mScreenshotCamera.GetRVector(), false, false);
    engine->setCameraLocation(mScreenshotCamera.GetLocation(), false, true);
  } else {
    // At high quality the engine's camera is left as it is, since the kernel receives the
    // screenshot camera separately; only the camera node used for the lights is switched.
    renderer->switchLightsCameraNode(mScreenshotCameraNode.get());
  }
  mRunning = true;
}

void ScreenshotAction::endScreenshot() {
  pluginlog::Line(qz::DEBUG) << "Screenshot done in " << formatDuration(mClock() - mStartTime, 1, true);
  KevraneDisplay* display = DisplayOf(mApplication);
  if (qz::qzAnnotationRendererInterface* annotations = display ? display->getAnnotationRenderer() : nullptr) {
    ThirdAnnotationSetting(*annotations) = mSavedAnnotationSetting;
    if (auto* gl = dynamic_cast<qz::qzGLAnnotationRenderer*>(annotations)) gl->setAnnotationScaleFactor(1.0f);
  }
  // Cleared before the early return below, so the action accepts new requests even when there is
  // no engine.
  mRunning = false;
  mConversionPending = false;
  kal::qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  if (!engine) return;
  engine->setNbDrawAfterLastChange(mSavedDrawCount);
  std::string configuration;
  if (mLowQuality) {
    engine->setCameraAxis(mSavedViewCamera.GetDVector(), mSavedViewCamera.GetUVector(),
                          mSavedViewCamera.GetRVector(), false, false);
    engine->setCameraLocation(mSavedViewCamera.GetLocation(), false, true);
    configuration = "standard";
    if (mUseBackgroundColor) engine->setBackgroundColor(mSavedEngineBackground);
    // A fixed value, not one saved by beginScreenshot.
    if (qz::qzSoftwareRenderingContext* context = SoftwareContextOf(engine)) context->noFramesToAccumulate = 25;
    mApplication->setUpdateEngineEnabled(true);
  } else {
    if (SceneGraphAnalyzer* analyzer = findSceneGraphAnalyzer(*engine)) analyzer->setControllerEnabled(true);
    configuration = "Screenshot";
    renderer->switchLightsCameraNode(mSavedCameraNode.get());
  }
  if (qz::qzResourceController* resources = findResourceController(*engine)) {
    resources->setMaxFinalizeRequestDurationPerFrame(mSavedFinalizeBudget);
    if (kv::OcclusionManager* occlusion = display ? display->editOcclusionManager() : nullptr)
      occlusion->setUpdateDelay(mSavedOcclusionDelay);
  }
  if (kv::BlendPass* blend = FirstBlendPass(engine, configuration)) {
    blend->setBackgroundColor(mSavedBlendBackground);
    blend->setUniformBackground(mSavedUniformBackground);
  }
  // Drops the reference to the user's camera node, which is needed only between begin and end.
  mSavedCameraNode = nullptr;
  renderer->restoreDefaultConfiguration();
}

// Tells whether the view can be grabbed. Where there is nothing to wait for, such as no engine, no
// resource controller or no request client, it answers true. It also changes state: it may renew
// the loading stamp, mark the scene dirty or invalidate visibility to bring about the next answer.
bool ScreenshotAction::isLoadingDoneForLQScreenShot() {
  kal::qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  if (!engine) return true;
  if (renderer->getEngineType() == kal::qzDMRenderer::SoftwareEngine) {
    KevraneDisplay* display = DisplayOf(mApplication);
    SoftEngineSceneUpdater* updater = display ? display->editSoftEngineSceneUpdater() : nullptr;
    return !(updater && updater->isLoading());
  }
  // Only the software and deferred engines have a loading check here; any other type counts as
  // loaded.
  if (renderer->getEngineType() != kal::qzDMRenderer::DeferredEngine) return true;
  qz::qzResourceController* resources = findResourceController(*engine);
  if (!resources) return true;
  if (resources->isWorking()) return false;
  ofLoader::ResourceRequestClient* client = ScreenshotMetaPass::FindRequestClient(mApplication);
  if (!client) return true;
  ofLoader::RequestContentProcessedVisibilityInfo info(qz::Stamp::Invalid());
  bool upToDate = false;
  client->getLastProcessedInfo(info, upToDate);
  if (!upToDate) return false;
  const qz::qzCamera* current = engine->getCamera();
  // The answer must be newer than the stamp and belong to this view: its camera frame has to match
  // the screenshot camera, and its frustum that of the engine's current camera.
  if (info.mStamp > mLoadingStamp && info.mCamera.isCameraFrameSimilar(mScreenshotCamera, 0.0f, 0.9999f) && current &&
      info.mCamera.isCameraFrustumStrictlyEqual(*current)) {
    // One matching answer is not enough. The first renews the stamp and marks the scene dirty,
    // even with a request count of 0. A later one with a count of 0 ends the wait; with a count of
    // 7, say, the stamp is renewed and another round follows.
    if (info.mRequestCount == 0 && mStampSnapped) return true;
    mStampSnapped = true;
    mLoadingStamp = engine->generateStamp();
    if (qz::qzScene* scene = engine->getScene()) scene->setDirty(4, true, false);
    return false;
  }
  // Gives up waiting but still lets the image be taken, so the screenshot may lack details that
  // were not loaded in time.
  if (mClock() - mStartTime > kLqGiveUpMs) {
    pluginlog::Line(qz::WARNING) << "isLoadingDoneForLQScreenShot return true (Screenshot LQ took too many time)";
    return true;
  }
  KevraneDisplay* display = DisplayOf(mApplication);
  // No matching answer yet: visibility is invalidated so that it is computed again before the next
  // poll.
  if (kv::OcclusionManager* occlusion = display ? display->editOcclusionManager() : nullptr)
    occlusion->invalidateVisibility(true);
  return false;
}

} // namespace kv::client
