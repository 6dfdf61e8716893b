/*
 * Exports a presentation as one image per slide plus a final document step, driven by the viewer's
 * frame updates instead of a blocking loop. setData stores the target and sizes, onTriggered turns
 * the slide ids into a queue, and exportSlides installs OnFrameUpdate as the frame callback. For
 * the slide at the front of the queue, exportSingleSlide activates its state, then OnFrameUpdate
 * waits for filters, annotations and display to settle, requests the screenshot and moves on.
 * mCapture holds the queue and mFrameContext is the callback's data; both are members, so the
 * action has to stay alive while the callback is installed.
 */
#include <LumerisTasks/PresentationExportAction.h>

#include <LumerisTasks/PresentationModel.h>
#include <LumerisTasks/PresentationSettingsModel.h>
#include <LumerisTasks/SlideModel.h>

#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/VisibilityContext.h>
#include <TaskCore/VisibilityModel.h>

#include <qzSystem/qzSystemUtils.h>

#include "JsonExportFormat.h"
#include "TaskLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kv::client {

namespace {

// The constructor registers the format under this id and the destructor unregisters it with the
// same one, so both must keep using this constant.
const QByteArray cFormatId = QByteArrayLiteral("Format_Presentation_JSON");
constexpr auto cStatusIdle = kal::qzDMIApplication::AppStatusIdle;
/// What the viewer shows while an export runs.
constexpr auto cStatusBusy = static_cast<kal::qzDMIApplication::AppStatus>(2);

// The texts are looked up in the "kvExportTabWidget" translation context, not this class's own;
// under another context they would miss their translations and appear as the source text.
QString ExportText(const char* text) {
  return QCoreApplication::translate("kvExportTabWidget", text);
}

/// A ratio the capture size can follow: positive and finite.
bool UsableRatio(float ratio) { return std::isfinite(ratio) && ratio > 0; }

/// The side truncated toward zero; false when it is no int (a conversion
/// that would be undefined).
bool SideOf(float side, int& result) {
  // The test is written as a negated "inside the range" so that NaN, which fails each comparison,
  // is rejected too. The largest int rounds up to 2147483648 as a float, so the upper bound has to
  // be strict: a side equal to it would not fit.
  if (!(side > static_cast<float>(std::numeric_limits<int>::min()) &&
        side < static_cast<float>(std::numeric_limits<int>::max())))
    return false;
  result = static_cast<int>(side);
  return true;
}

/// Width and height of the slide images from the image profile and the
/// slide ratio, single precision, truncated toward zero. A side the ratio
/// would push past an int keeps the profile's size, as an unusable ratio
/// does.
QSize CaptureSize(const ImageProfilModel& image, float ratio) {
  const int width = image.getWidth();
  const int height = image.getHeight();
  if (!UsableRatio(ratio)) return QSize(width, height);
  int side = 0;
  // Constraint 1 keeps the width and derives the height: width 1000 with ratio 2.5 gives 1000 x
  // 400. Constraint 2 keeps the height and derives the width: height 500 with ratio 1.5 gives 750
  // x 500. Any other value leaves the profile's two sides as they are.
  switch (image.getConstraint()) {
  case 1:
    return SideOf(static_cast<float>(width) / ratio, side) ? QSize(width, side) : QSize(width, height);
  case 2:
    return SideOf(static_cast<float>(height) * ratio, side) ? QSize(side, height) : QSize(width, height);
  default:
    return QSize(width, height);
  }
}

/// The size of a side taken as a positive number; the most negative int,
/// which has no positive twin, gives the largest.
int Magnitude(int side) {
  // std::abs of the most negative int is undefined, hence the separate case ahead of it.
  return side == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(side);
}

/// The camera of the slide `slideId` as the container holds it now; null
/// when the slide or its camera is gone (or it has none).
CameraModel* SlideCamera(kv::asset::Container* container, const QByteArray& slideId) {
  const SlideModel* slide = container ? container->getContent<SlideModel>(slideId) : nullptr;
  return slide ? container->getContent<CameraModel>(slide->getCameraId()) : nullptr;
}

} // namespace

// Both clock members start from the same source, so elapsedOnSlideMs gives a sensible value even
// before a slide was started. The services may be null here; each use is guarded, and onTriggered
// checks them again before an export.
PresentationExportAction::PresentationExportAction(ServicesInterface* services,
                                                   kal::kalActionManager* manager)
    : kalAction(QStringLiteral("PresentationExportAction"),
                QCoreApplication::translate("PresentationExportAction", "Export presentation"),
                manager),
      mServices(services), mClock(&qz::qzSystemUtils::GetTimeBaseMs),
      mSlideStartMs(qz::qzSystemUtils::GetTimeBaseMs()) {
  if (mServices && mServices->mExportServices) {
    mServices->mExportServices->registerFileExtension(jsonexport::Format(cFormatId));
  }
  connect(this, SIGNAL(triggered()), this, SLOT(onTriggered()));
  if (mServices && mServices->mGuiServices)
    connect(mServices->mGuiServices, SIGNAL(displayUpdated()), this, SLOT(onDisplayUpdated()));
}

// Undoes the constructor's connection and registration, and ends a capture that is still under way
// without emitting finished or canceled. The callback is removed even when no capture runs.
PresentationExportAction::~PresentationExportAction() {
  if (mServices && mServices->mGuiServices)
    disconnect(mServices->mGuiServices, SIGNAL(displayUpdated()), this, SLOT(onDisplayUpdated()));
  ExportServicesInterface* exports = mServices ? mServices->mExportServices : nullptr;
  if (!exports) return;
  // The callback's data is this object: it must not outlive it.
  if (mCapture.running) {
    exports->removeFrameUpdater();
    if (mServices->mGuiServices) mServices->mGuiServices->setApplicationStatus(cStatusIdle, {});
  }
  exports->removeFrameUpdaterCallback(&PresentationExportAction::OnFrameUpdate);
  exports->unregisterFileExtension(cFormatId);
}

// Prepares an export without starting it; onTriggered does nothing until a container, a
// presentation and valid file names are set here. The container and the presentation are kept as
// given, not copied, while the profile is taken by value and may be altered freely.
void PresentationExportAction::setData(kv::asset::Container* container,
                                       const PresentationModel* presentation,
                                       const ExportServicesInterface::ExportFileNames& fileNames,
                                       PresentationProfilModel profile, float ratio,
                                       QObject* receiver, const char* finishedSlot,
                                       const char* canceledSlot) {
  mContainer = container;
  mPresentationModel = presentation;
  mFileNames = fileNames;
  mProfil = std::move(profile);

  ImageProfilModel& image = mProfil.editImageProfil();
  if (!image.getCommandLineResultExtension().isEmpty()) {
    tasklog::Line(qz::WARNING)
        << "Changing extension of image export profile is not supported in Presentation export";
    image.setCommandLineResultExtension(QString());
  }
  ExportServicesInterface* exports = mServices ? mServices->mExportServices : nullptr;
  // Only the first suffix listed for the image format is used; value(0) yields an empty string
  // when there is none, instead of failing on an empty list.
  mImageSuffix =
      exports ? exports->getExtensionFileSuffixes(image.getFormatName()).value(0) : QString();
  mCaptureSize = CaptureSize(image, ratio);

  const QFileInfo document(mFileNames.getFilePathToExport());
  // The image folder sits beside the document and takes its full file name with each dot replaced:
  // "/out/demo.v2.json" gives "/out/demo_v2_json". Keeping the extension in the name stops the
  // folder from having the same path as the document.
  mScreenshotOutputPath = document.absolutePath() + QLatin1Char('/') +
                          document.fileName().replace(QLatin1Char('.'), QLatin1Char('_'));
  QDir().mkpath(mScreenshotOutputPath);

  if (!receiver) return;
  // Qt::UniqueConnection lets setData be called again with the same receiver and slot without the
  // slot running twice per signal.
  if (finishedSlot)
    connect(this, SIGNAL(finished()), receiver, finishedSlot, Qt::UniqueConnection);
  if (canceledSlot)
    connect(this, SIGNAL(canceled()), receiver, canceledSlot, Qt::UniqueConnection);
}

QString PresentationExportAction::getScreenshotOutputPath() const { return mScreenshotOutputPath; }

// A null clock restores the default one, so mClock can be called without a check. Change it
// between slides rather than during one: mSlideStartMs was read from the previous clock and a
// difference between two clocks means nothing.
void PresentationExportAction::setClock(tClock clock) {
  mClock = clock ? clock : &qz::qzSystemUtils::GetTimeBaseMs;
}

std::int64_t PresentationExportAction::elapsedOnSlideMs() const { return mClock() - mSlideStartMs; }

// Checks the services and the right to export, then builds one queue item per slide found. The
// busy status is set only after the early returns, so none of them has to set the viewer back to
// idle.
void PresentationExportAction::onTriggered() {
  if (!mServices || !mServices->mCommonServices || !mServices->mGuiServices ||
      !mServices->mExportServices)
    return;
  GuiServicesInterface* gui = mServices->mGuiServices;
  if (!mServices->mCommonServices->canExport2D()) {
    gui->showStatusMessage(ExportText("Unauthorized operation: you cannot access this feature"),
                           0);
    return;
  }
  if (!mPresentationModel || !mContainer || !mFileNames.isValid()) return;

  gui->setApplicationStatus(cStatusBusy, QString());
  gui->setProgress(0);
  mExportedSlides.clear();

  // A profile may hold negative sides; the magnitude is taken before the cast, since a negative
  // int cast to unsigned would become a huge number. OnFrameUpdate applies the same Magnitude to
  // the screenshot, which keeps recorded and requested sizes equal.
  const std::uint32_t width = static_cast<std::uint32_t>(Magnitude(mCaptureSize.width()));
  const std::uint32_t height = static_cast<std::uint32_t>(Magnitude(mCaptureSize.height()));
  // A zero height gives ratio 0 instead of a division by zero.
  const float aspectRatio =
      height ? static_cast<float>(width) / static_cast<float>(height) : 0.f;
  std::vector<tSlideItem> items;
  for (const QByteArray& id : mPresentationModel->getContentList()) {
    // An id that names no slide gets no image and no number.
    const SlideModel* slide = mContainer->getContent<SlideModel>(id);
    if (!slide) continue;
    tSlideItem item;
    item.camera = SlideCamera(mContainer, id);
    // The number is the count of items queued so far, not the position in the presentation, so the
    // files have no gaps: for ids A, missing, C the images are slide_0 and slide_1.
    item.imagePath = mScreenshotOutputPath + QStringLiteral("/slide_") +
                     QString::number(items.size()) + QLatin1Char('.') + mImageSuffix;
    item.slideId = slide->getContentId();
    item.applicableConfId = slide->getApplicableConfId();
    item.visibilityId = slide->getVisibilityId();
    item.colorsId = slide->getColorsId();
    item.cutPlanesId = slide->getCutPlanesId();
    item.annotationId = slide->getAnnotationId();
    item.aspectRatio = aspectRatio;
    // Must come before the move on the next line, which would leave item.imagePath without its
    // value.
    mExportedSlides.push_back({slide, item.imagePath, width, height});
    items.push_back(std::move(item));
  }
  exportSlides(items);
}

// Only notes that a draw happened. The signal can also arrive outside an export, which is harmless
// because exportSlides clears the flag before the first slide.
void PresentationExportAction::onDisplayUpdated() { mFrameContext.displayUpdated = true; }

// Resets the shared state, installs the callback and starts the first slide. It returns long
// before the export is over; the remaining slides are started from OnFrameUpdate.
void PresentationExportAction::exportSlides(const std::vector<tSlideItem>& items) {
  // Starts from a fresh state, so no queue, error count or list of written images from an earlier
  // run carries over. In particular, a later cancel deletes only images of its own run.
  mCapture = tCaptureState();
  mFrameContext.capture = &mCapture;
  mFrameContext.container = mContainer;
  mFrameContext.exportServices = mServices->mExportServices;
  mFrameContext.guiServices = mServices->mGuiServices;
  mFrameContext.action = this;
  mFrameContext.waitingForScreenshot = false;
  mFrameContext.displayUpdated = false;
  ExportServicesInterface* exports = mServices->mExportServices;
  exports->installFrameUpdaterCallback(&PresentationExportAction::OnFrameUpdate, &mFrameContext);
  if (items.empty()) {
    // Nothing to capture: the viewer goes back to idle, no signal.
    exports->removeFrameUpdaterCallback(&PresentationExportAction::OnFrameUpdate);
    mServices->mGuiServices->setApplicationStatus(cStatusIdle, QString());
    return;
  }
  exports->installFrameUpdater();
  // A single slide keeps its path untouched; with several, the file name part goes through
  // BuildValidFilename while the folder stays the same.
  if (items.size() == 1) {
    mCapture.pending.push_back(items.front());
  } else {
    const QString unnamed = QCoreApplication::translate("", "Unnamed slide");
    // Copied by value because the list is const and the path is rewritten before the item is moved
    // into the queue.
    for (tSlideItem item : items) {
      const QFileInfo image(item.imagePath);
      item.imagePath = image.absolutePath() + QLatin1Char('/') +
                       ExportServicesInterface::BuildValidFilename(image.fileName(), unnamed);
      mCapture.pending.push_back(std::move(item));
    }
  }
  // Fixed once here as the divisor for the progress, because the queue shrinks as slides finish.
  // It is at least 1, since an empty list has already returned.
  mCapture.slideCount = static_cast<int>(mCapture.pending.size());
  exportSingleSlide(mCapture.pending.front());
}

// Makes the slide's state the active one and starts its filtering, but takes no picture: that work
// is asynchronous, and OnFrameUpdate asks for the screenshot once it has settled. The slide's time
// limit counts from the first line here.
void PresentationExportAction::exportSingleSlide(const tSlideItem& item) {
  mSlideStartMs = mClock();
  // Until this is set, OnFrameUpdate returns at once and does nothing.
  mCapture.running = true;
  ContextInterface* context = mServices->mContext;
  if (!context) return;
  context->setActiveVisualContextId(item.slideId);
  context->setActiveVisibility(item.visibilityId, true);
  context->setActiveColorsModel(item.colorsId, true);
  context->setActiveCutPlanesId(item.cutPlanesId);
  context->setActiveAnnotationId(item.annotationId, false);

  const kv::asset::Session* session = context->getSession(false);
  kv::asset::Container* task = session ? session->getContainer(context->getActiveTaskId()) : nullptr;
  if (auto* conf = task ? task->getContent<ApplicableConf>(item.applicableConfId) : nullptr) {
    // Example: a slide whose configuration is empty, in a task whose first presentation settings
    // name configuration P, is shown with P. A slide with a non-empty configuration keeps its own
    // whatever the settings say.
    if (!conf->getApplicableConf().empty()) {
      context->setActiveApplicableConfId(item.applicableConfId);
    } else {
      // A slide that restricts nothing shows the presentation's
      // configuration; without presentation settings, its own.
      const auto settings = task->getContentsOfType<PresentationSettingsModel>();
      context->setActiveApplicableConfId(settings.empty() ? item.applicableConfId
                                                          : settings.front()->getApplicableConfId());
    }
  }

  // Runs after the active ids are set, so that the refresh works on this slide's state and not the
  // previous one's. The solvers collected here are the kind OnFrameUpdate later polls through the
  // same function.
  std::list<FilterSolver*> solvers;
  GetSolversOfCurrentSlide(solvers, task, item.visibilityId, item.colorsId);
  if (ConfContext* conf = context->editConfContext()) conf->updateConfContext();
  for (FilterSolver* solver : solvers) solver->updateSolver(solver->shouldRetrievePIID());
  if (VisibilityContext* visibility = context->editVisibilityContext())
    visibility->prepareForFiltering();
}

// Appends the solvers of the visibility's layers, then those of the color buckets. Missing models
// and entries without a solver are skipped, so the list holds no null pointers; a null container
// adds nothing. The pointers are borrowed and collected afresh for each use rather than kept
// between frames.
void PresentationExportAction::GetSolversOfCurrentSlide(std::list<FilterSolver*>& solvers,
                                                        kv::asset::Container* container,
                                                        const QByteArray& visibilityId,
                                                        const QByteArray& colorsId) {
  if (!container) return;
  if (auto* visibility = container->getContent<VisibilityModel>(visibilityId)) {
    for (const QByteArray& id : visibility->getContentList()) {
      auto* layer = container->getContent<LayerModel>(id);
      if (FilterSolver* solver = layer ? layer->editFilterSolver() : nullptr)
        solvers.push_back(solver);
    }
  }
  if (auto* colors = container->getContent<ColorsModel>(colorsId)) {
    for (const QByteArray& id : colors->getContentList()) {
      auto* bucket = container->getContent<ColorBucketModel>(id);
      if (FilterSolver* solver = bucket ? bucket->editFilterSolver() : nullptr)
        solvers.push_back(solver);
    }
  }
}

// Shared end of a capture: no more frame updates, and the viewer idle. It relies on the service
// pointers set by exportSlides and leaves the queue, the written images and the error count alone,
// so callers can still read them afterwards.
void PresentationExportAction::stopCapture() {
  mFrameContext.exportServices->removeFrameUpdater();
  mFrameContext.exportServices->removeFrameUpdaterCallback(&PresentationExportAction::OnFrameUpdate);
  mCapture.running = false;
  mFrameContext.guiServices->setApplicationStatus(cStatusIdle, QString());
}

// One step of the capture per call, returning true while it should go on and false once it is over
// or not running. A slide passes through two phases: first waiting for its state to settle, then,
// with waitingForScreenshot set, waiting for its image.
bool PresentationExportAction::OnFrameUpdate(bool screenshotDone, bool cancel, void* data,
                                             bool& failed) {
  failed = false;
  auto& frame = *static_cast<tFrameUpdateContext*>(data);
  PresentationExportAction& action = *frame.action;
  tCaptureState& capture = *frame.capture;
  if (!capture.running) return false;

  // A container destroyed under the capture (its task closed) leaves
  // nothing to capture or describe: the export ends as cancelled.
  if (cancel || !action.mContainer) {
    action.stopCapture();
    frame.waitingForScreenshot = false;
    capture.pending.clear();
    for (const QString& image : capture.writtenImages) QFile::remove(image);
    capture.writtenImages.clear();
    // Only an empty folder goes: rmdir refuses one that holds files.
    QDir().rmdir(action.mScreenshotOutputPath);
    emit action.canceled();
    return false;
  }

  if (frame.waitingForScreenshot) {
    if (!screenshotDone) return true;
    frame.waitingForScreenshot = false;
    // The path has to be recorded before pop_front, which destroys the item holding it. A later
    // cancel uses this list to delete the images.
    capture.writtenImages.push_back(capture.pending.front().imagePath);
    capture.pending.pop_front();
    // With 4 slides, 3 remain after the first image, so the progress is 1 - 3/4 = 0.25; it reaches
    // 1 when the queue is empty.
    frame.guiServices->setProgress(1.f - static_cast<float>(capture.pending.size()) /
                                             static_cast<float>(capture.slideCount));
    if (!capture.pending.empty()) {
      action.exportSingleSlide(capture.pending.front());
      return true;
    }
    // Runs once, after the last image is in place. A failure is counted as an error, which turns
    // the closing signal into canceled and sets failed.
    if (!action.exportPostProcess()) {
      frame.guiServices->showStatusMessage(ExportText("Cannot export presentation"), 0);
      ++capture.errorCount;
    }
    action.stopCapture();
    // The signals go last: a receiver may destroy the action.
    if (capture.errorCount < 1) {
      emit action.finished();
    } else {
      failed = true;
      emit action.canceled();
    }
    return false;
  }

  // The queue is not empty here: exportSlides refuses an empty list, and the capture stops when
  // the last item is popped.
  tSlideItem& item = capture.pending.front();
  std::list<FilterSolver*> solvers;
  GetSolversOfCurrentSlide(solvers, frame.container, item.visibilityId, item.colorsId);
  bool ready = true;
  // Without solvers, ready stays true. A solver counts as settled only when its document is ready
  // and it has no signals still to deliver.
  for (FilterSolver* solver : solvers)
    ready = ready && solver->isAsyncDocumentReady() && !solver->hasAsyncDocumentPendingSignals();
  ready = ready && frame.guiServices->areAnnotationsUpToDate();
  ContextInterface* context = action.mServices->mContext;
  VisibilityContext* visibility = context ? context->editVisibilityContext() : nullptr;
  if (visibility && visibility->getConfContext()) {
    // An outdated visibility context is filtered again and the slide waits for a later frame, even
    // if the rest was ready. The configuration is polled only when the context is current.
    if (!visibility->isUpToDate()) {
      visibility->prepareForFiltering();
      ready = false;
    } else if (ready) {
      const ConfContext* conf = visibility->getConfContext();
      ready = conf->isAsyncDocumentReady() && !conf->hasAsyncDocumentPendingSignals();
    }
  }
  // Forgets draws made while something was still changing; otherwise an old draw would pass for
  // one showing the settled state.
  if (!ready) frame.displayUpdated = false;
  // A display that says it lags must have drawn once since the state settled.
  if (ready && !frame.guiServices->isDisplayUpToDate() && !frame.displayUpdated) ready = false;

  if (ready) {
    const ExportServicesInterface::ExportFileNames names(item.imagePath, QString());
    // The document names the capture size: the screenshot is asked at that
    // size exactly, not recomputed from the ratio (which can lose a pixel).
    ImageProfilModel image = action.mProfil.getImageProfil();
    // These changes go to a local copy, so mProfil keeps the sides and constraint it was given.
    image.setWidth(Magnitude(action.mCaptureSize.width()));
    image.setHeight(Magnitude(action.mCaptureSize.height()));
    image.setConstraint(0);
    // Looked up again: an undo may have removed the camera since the slide
    // was queued, and the screenshot must not get a freed one.
    item.camera = SlideCamera(frame.container, item.slideId);
    ExportServicesInterface::tImageExportItem request;
    request.mContent = item.camera;
    request.mFileNames = names;
    frame.exportServices->exportImage(request, &image, false);
    frame.waitingForScreenshot = true;
    return true;
  }

  // Reached only while the slide is still settling; a slide waiting for its screenshot has
  // returned earlier and is not subject to this limit. An elapsed time equal to cSlideTimeoutMs
  // still waits.
  const std::int64_t elapsed = action.elapsedOnSlideMs();
  if (elapsed <= cSlideTimeoutMs) return true;
  failed = true;
  // Ends like every other end: the viewer idle again and no updater left.
  action.stopCapture();
  tasklog::Line(qz::CRITICAL) << "Presentation export error : Took more than " << elapsed
                              << "ms to synchronize filters";
  emit action.finished();
  return false;
}

} // namespace kv::client
