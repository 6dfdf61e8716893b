#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalFrameUpdater.h>
#include <TaskCore/ExportServicesInterface.h>

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <string>

namespace kal {
class qzDMIApplication;
}

namespace kv {
class KevranePlugin;
}

namespace kv::client {

class ExportThread;
class ScreenshotAction;

/// The plug-in's export services: the export formats, the profile manager
/// over the application's settings and the current profile of each kind,
/// and the geometry and metadata exports. An export names its files (a save
/// dialog for one item, a folder and collision-free names for several),
/// queues one job per item on its export thread, follows the thread once
/// per frame and reports the outcome in a toast whose button shows the
/// export folder; a new export first cancels the running one.
///
/// Owned by the plug-in, created by its GUI start with the application,
/// which must outlive it; GUI thread only (the jobs run on the export
/// thread, which it owns). As a frame updater it is registered while an
/// export runs and between `installFrameUpdater` and `removeFrameUpdater`.
class LUMERISPLUGIN_EXPORT ExportServices : public ExportServicesInterface, public kal::kalFrameUpdater {
  Q_OBJECT

public:
  /// A non-zero `disabled` makes the export thread refuse every job.
  ExportServices(kal::qzDMIApplication& application, int disabled);
  /// Takes `thread` in place of the one it would make.
  ExportServices(kal::qzDMIApplication& application, std::unique_ptr<ExportThread> thread);
  ~ExportServices() override;

  /// A build was opened: the export thread is reset (queue cleared, the
  /// build's cache, loader and script taken).
  void resetJobs();

  /// The profile manager's current profile of the kind, or null.
  const ExportProfilModelInterface* getCurrentGeometricProfil() override;
  const ExportProfilModelInterface* getCurrentMetadataProfil() override;
  const ExportProfilModelInterface* getCurrentImageProfil() override;

  /// `useDisplayMaterials` keeps the viewer's colours. `callback` runs once
  /// with `data` when every job has succeeded.
  void exportItems(const std::vector<tExportItem>& items, const ExportProfilModelInterface* geometricProfil,
                   const ExportProfilModelInterface* metadataProfil, bool useDisplayMaterials,
                   tFrameUpdaterCallback callback, void* data) override;
  /// Queues a screenshot batch on the action named "ScreenshotAction" with
  /// the image profile's settings; the requests are taken one at a time,
  /// each when the action reports the previous one finished. A request made
  /// while a batch runs is dropped (INFO).
  void exportImage(const tImageExportItem& item, const ExportProfilModelInterface* imageProfil,
                   bool showMessages) override;
  /// False, pixmap untouched: there is no export renderer yet.
  bool generateThumbnail(QPixmap& pixmap, float aspectRatio) override;
  /// The application's answer (false when already or not registered).
  bool installFrameUpdater() override;
  bool removeFrameUpdater() override;

  /// Follows the running export: progress, then the success or failure toast.
  void onFrameUpdate() override;
  /// Drops the callback and the queued jobs, cancels the running one.
  void cancelTreatment() override;

  /// "id_" + the CRC-32 of the build id in lower-case hexadecimal + "_";
  /// empty (CRITICAL) when hashing fails.
  static std::string buildIdInstancePrefix(const std::string& buildId);
  /// The name with the characters a file name cannot hold replaced by "_"
  /// ("Unnamed" when empty), followed by " (i)" from i = 1 until no
  /// "name.suffix" of it is in `existing`; those names join `existing`.
  static QString makeUniqueBaseName(const QString& name, QStringList& existing, const QStringList& suffixes);
  /// The picture size of an image profile for a view of `aspect` (width over
  /// height): `constraint` 1 keeps the width, 2 the height, any other value
  /// takes both; products truncated toward zero. False when a side is not
  /// finite or below 1 (a flat or empty frustum), `width` and `height` kept.
  static bool screenshotSize(int constraint, int profilWidth, int profilHeight, float aspect, int& width,
                             int& height);

signals:
  void allScreenshotFinished();

public slots:
  /// Shows the current account's export folder in the desktop's file
  /// manager, with its newest file selected where the file manager can.
  void openLastExportDirectory();

protected slots:
  /// The screenshot action finished the front request: the next one starts,
  /// or the batch ends with its message.
  void onCurrentScreenshotCompleted(bool pCanceled, bool pHasErrors);
  void onAllScreenshotFinished();

protected:
  /// The modal message of a batch that had errors.
  virtual void showScreenshotErrors(const QString& title, const QString& text);

  /// The save dialog of one item's names; `folder` receives the chosen folder.
  virtual ExportFileNames askSaveFileNames(const QString& startPath, const QString& profilType, QString& folder);
  /// The folder dialog of several items; empty when cancelled.
  virtual QString askFolder(const QString& startFolder);
  /// A toast of the overlay; the button "OPEN" shows the export folder.
  virtual void showToast(const QString& text, bool withOpenButton, int durationMs);

private:
  kv::KevranePlugin* plugin() const;
  QString defaultExportFolder() const;
  void storeExportFolder(const QString& folder);
  /// One item: its names from the save dialog; false when cancelled.
  bool chooseFileNames(tExportItem& item, const ExportProfilModelInterface* geometricProfil,
                       const ExportProfilModelInterface* metadataProfil);
  ExportFileNames chooseFileName(const QString& name, const ExportProfilModelInterface& profil);
  /// Several items: a folder and unique names; false when cancelled.
  bool nameInFolder(std::vector<tExportItem>& items, const ExportProfilModelInterface* geometricProfil,
                    const ExportProfilModelInterface* metadataProfil);
  void queueJobs(const std::vector<tExportItem>& items, const ExportProfilModelInterface* geometricProfil,
                 const ExportProfilModelInterface* metadataProfil, std::int32_t colourBufferId);
  void beginExport();
  bool endExport();
  /// Ends the export after a failure with the failure toast.
  void failExport();

  struct ScreenshotRequest {
    const kv::asset::Notable* camera = nullptr;
    ExportFileNames fileNames;
  };
  struct tScreenshotBatch {
    std::deque<ScreenshotRequest> requests;
    bool running = false;
    bool finished = false;
    int errorCount = 0;
    bool showMessages = true;
    const ExportProfilModelInterface* profil = nullptr;
  };
  ScreenshotAction* screenshotAction() const;
  /// The 2D drawing shown over the view; screenshots paint their own.
  void setDrawingOverlayEnabled(bool enabled);
  void startScreenshot(const ScreenshotRequest& request, const ExportProfilModelInterface* profil);

  kal::qzDMIApplication& mApplication;
  tFrameUpdaterCallback mCompletionCallback = nullptr;
  void* mCompletionData = nullptr;
  std::unique_ptr<ExportThread> mExportThread;
  bool mExportRunning = false;
  tScreenshotBatch mScreenshotBatch;
  bool mStatusSetByScreenshots = false;
};

} // namespace kv::client
