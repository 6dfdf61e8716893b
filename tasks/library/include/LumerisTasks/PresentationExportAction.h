#pragma once

#include <LumerisTasks/LumerisTasksExport.h>
#include <LumerisTasks/PresentationProfilModel.h>

#include <TaskCore/ExportServicesInterface.h>

#include <KalKernel/kalAction.h>

#include <QByteArray>
#include <QPointer>
#include <QSize>
#include <QString>

#include <cstdint>
#include <deque>
#include <list>
#include <vector>

namespace kv::asset {
class Container;
}

namespace kv::client {

class CameraModel;
class FilterSolver;
class GuiServicesInterface;
class PresentationModel;
class SlideModel;
struct ServicesInterface;

/// "PresentationExportAction" ("Export presentation"): captures the slides
/// of a presentation one after the other into a media folder of images and
/// describes them in one JSON document, then starts the profile's
/// post-export command.
///
/// Call setData, then trigger the action; one export at a time. Each slide's
/// view state is made the active one, and the export services' frame
/// updater calls back once per frame until filters, configuration,
/// annotations and display have caught up; then the export services take
/// the screenshot. The end is told by finished() (also after a time-out,
/// with the export services told of the failure) or canceled() (the
/// document could not be written, or the viewer cancelled the export; a
/// cancel also removes the images written).
///
/// The services record, the container and the presentation are not owned
/// and must outlive the export; the action may be destroyed at any time,
/// its frame callback goes with it. GUI thread only.
class LUMERISTASKS_EXPORT PresentationExportAction : public kal::kalAction {
  Q_OBJECT

public:
  /// One slide to capture.
  struct tSlideItem {
    /// Null when the slide has none: the view's current camera is used.
    CameraModel* camera = nullptr;
    QString imagePath;
    QByteArray slideId;
    QByteArray applicableConfId;
    QByteArray visibilityId;
    QByteArray colorsId;
    QByteArray cutPlanesId;
    QByteArray annotationId;
    /// Width over height of the capture size.
    float aspectRatio = 0;
  };
  /// One slide as the document describes it.
  struct tExportedSlide {
    const SlideModel* slide = nullptr;
    QString imagePath;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };
  /// The progress of one capture; the front of `pending` is being captured.
  struct tCaptureState {
    std::deque<tSlideItem> pending;
    bool running = false;
    int errorCount = 0;
    int slideCount = 0;
    std::vector<QString> writtenImages;
  };
  /// What the frame callback works on; its address is the callback's data.
  struct tFrameUpdateContext {
    tCaptureState* capture = nullptr;
    kv::asset::Container* container = nullptr;
    ExportServicesInterface* exportServices = nullptr;
    GuiServicesInterface* guiServices = nullptr;
    PresentationExportAction* action = nullptr;
    bool waitingForScreenshot = false;
    bool displayUpdated = false;
  };
  /// Milliseconds on a monotonic base.
  using tClock = std::int64_t (*)();
  /// How long one slide may take to settle.
  static constexpr std::int64_t cSlideTimeoutMs = 600000;

  /// Registers "Format_Presentation_JSON" with the export services of the
  /// record (which may lack any of its services).
  PresentationExportAction(ServicesInterface* services, kal::kalActionManager* manager);
  /// Ends a capture still running (no signal) and unregisters the format.
  ~PresentationExportAction() override;

  /// What the next trigger exports. The profile's image result extension
  /// is cleared (WARNING line); the capture size follows the image profile
  /// and `ratio` (width over height; one that is not a positive number
  /// keeps the profile's width and height); the media folder beside the
  /// document is created. With a receiver, finished() and canceled() are
  /// connected once each to the slots given (Qt's SLOT() form; either may
  /// be null).
  void setData(kv::asset::Container* container, const PresentationModel* presentation,
               const ExportServicesInterface::ExportFileNames& fileNames,
               PresentationProfilModel profile, float ratio, QObject* receiver,
               const char* finishedSlot, const char* canceledSlot);

  QString getScreenshotOutputPath() const;
  /// The clock of the slide time-out; null restores the system's monotonic
  /// clock.
  void setClock(tClock clock);

signals:
  void finished();
  void canceled();

protected slots:
  void onTriggered();
  void onDisplayUpdated();

private:
  void exportSlides(const std::vector<tSlideItem>& items);
  void exportSingleSlide(const tSlideItem& item);
  /// Writes the document and starts the post-export command; false when
  /// either failed.
  bool exportPostProcess();
  /// Removes the frame callback and updater and leaves the capture idle.
  void stopCapture();
  std::int64_t elapsedOnSlideMs() const;

  static bool OnFrameUpdate(bool screenshotDone, bool cancel, void* data, bool& failed);
  /// The solvers of the layers of the visibility, then of the colour buckets.
  static void GetSolversOfCurrentSlide(std::list<FilterSolver*>& solvers,
                                       kv::asset::Container* container,
                                       const QByteArray& visibilityId, const QByteArray& colorsId);

  ServicesInterface* mServices;
  const PresentationModel* mPresentationModel = nullptr;
  /// Null once the container is destroyed: the capture then ends as cancelled.
  QPointer<kv::asset::Container> mContainer;
  ExportServicesInterface::ExportFileNames mFileNames;
  PresentationProfilModel mProfil;
  QString mImageSuffix;
  QString mScreenshotOutputPath;
  tClock mClock;
  std::int64_t mSlideStartMs;
  std::vector<tExportedSlide> mExportedSlides;
  tCaptureState mCapture;
  QSize mCaptureSize{-1, -1};
  tFrameUpdateContext mFrameContext;
};

} // namespace kv::client
