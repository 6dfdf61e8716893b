/*
 * Starts exports on the user's request and follows them to their end. 3D and metadata exports
 * become jobs on the ExportThread, and images go through the ScreenshotAction. Both rely on the
 * application's frame updates: onFrameUpdate polls the thread, reports progress and ends the
 * export, while screenshots report back through queued signals. The two kinds can overlap, so they
 * share one frame updater and one application status, and each has to leave these alone while the
 * other needs them.
 */
#include <LumerisPlugin/ExportServices.h>

#include "PluginLog.h"


#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/ExportThread.h>
#include <LumerisPlugin/FileManagerFolder.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/ScreenshotAction.h>
#include <LumerisPlugin/ScreenshotViewGrab.h>
#include <Drawing/DrawingController.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <JsonQtKit/QtVariantConversion.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofUnit.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ExportProfilModelInterface.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/ImageProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/VisibilityContext.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzGlView/qzMessageBox.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSystem/qzProgressNotifier.h>
#include <Wm4/ColorRGBA.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QAction>

#include <cmath>
#include <cstdio>

namespace kv::client {

namespace {

// Uses the context "kvExportTabWidget", so the texts passed here are looked up among that widget's
// translations.
QString Tr(const char* text) { return QCoreApplication::translate("kvExportTabWidget", text); }

const ObjectGroupModel* GroupOf(const ExportServicesInterface::tExportItem& item) {
  return qobject_cast<const ObjectGroupModel*>(item.mContent);
}

QString GroupName(const ExportServicesInterface::tExportItem& item) {
  const ObjectGroupModel* group = GroupOf(item);
  return group ? group->getName() : QString();
}

// The extension after the last "+" of a composite format ("Format_3D_STEP+JT"
// gives "jt"); empty for a plain format.
QString LeafExtension(const QByteArray& formatName) {
  // Needs both the prefix and a "+". With several, the last one counts: "Format_3D_A+B+C" gives
  // "c".
  if (!formatName.startsWith("Format_3D_") || !formatName.contains('+')) return {};
  return QString::fromUtf8(formatName.mid(formatName.lastIndexOf('+') + 1)).toLower();
}

} // namespace

ExportServices::ExportServices(kal::qzDMIApplication& application, int disabled)
    : ExportServices(application, std::make_unique<ExportThread>(application, disabled)) {}

// Takes a ready-made thread and becomes its owner; the other constructor builds one and delegates
// to this.
ExportServices::ExportServices(kal::qzDMIApplication& application, std::unique_ptr<ExportThread> thread)
    : ExportServicesInterface(application.getSettings()), mApplication(application),
      mExportThread(std::move(thread)) {
  connect(this, &ExportServices::allScreenshotFinished, this, &ExportServices::onAllScreenshotFinished);
}

ExportServices::~ExportServices() {
  // Unregistered first, so that no frame update reaches an object being destroyed. The thread then
  // goes while the other members still exist.
  mApplication.removeFrameUpdater(this);
  mExportThread.reset();
}

void ExportServices::resetJobs() {
  mExportThread->reset();
  if (ScreenshotAction* action = screenshotAction()) action->resetBomRetriever();
}

kv::KevranePlugin* ExportServices::plugin() const {
  return dynamic_cast<kv::KevranePlugin*>(mApplication.getGuiPlugin());
}

const ExportProfilModelInterface* ExportServices::getCurrentGeometricProfil() {
  return getExportProfilManager()->getCurrentProfilModel(GeometricProfilModel::cProfilType);
}

const ExportProfilModelInterface* ExportServices::getCurrentMetadataProfil() {
  return getExportProfilManager()->getCurrentProfilModel(MetadataProfilModel::cProfilType);
}

const ExportProfilModelInterface* ExportServices::getCurrentImageProfil() {
  return getExportProfilManager()->getCurrentProfilModel(ImageProfilModel::cProfilType);
}

// Takes the folder of the current account and falls back to the user's documents folder when the
// plugin, its account database or the account is missing.
QString ExportServices::defaultExportFolder() const {
  kv::KevranePlugin* owner = plugin();
  AccountDatabase* accounts = owner ? owner->editAccountDatabase() : nullptr;
  const AccountItem* account = accounts ? accounts->editAccount(owner->getCurrentAccountId()) : nullptr;
  return account ? account->getDefaultExportFolder()
                 : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Without a current account there is nowhere to keep the folder, and the call does nothing.
void ExportServices::storeExportFolder(const QString& folder) {
  kv::KevranePlugin* owner = plugin();
  AccountDatabase* accounts = owner ? owner->editAccountDatabase() : nullptr;
  if (AccountItem* account = accounts ? accounts->editAccount(owner->getCurrentAccountId()) : nullptr)
    account->setCustomPath(QStringLiteral("lastExportDirectory"), folder);
}

// Replaces whatever 3D export is queued: earlier jobs and their completion callback are dropped
// before the new ones are set up. Then it settles the file names, asking the user where they are
// missing, queues one job per item and starts following them. Returns without exporting when the
// right is missing, there is nothing to export, the names are mixed or the user closes the dialog.
void ExportServices::exportItems(const std::vector<tExportItem>& items,
                                 const ExportProfilModelInterface* geometricProfil,
                                 const ExportProfilModelInterface* metadataProfil, bool useDisplayMaterials,
                                 tFrameUpdaterCallback callback, void* data) {
  kv::KevranePlugin* owner = plugin();
  CommonServices* common = owner ? owner->editCommonServices() : nullptr;
  if (!common || !common->canExport3D()) {
    if (GuiServices* gui = owner ? owner->editGuiServices() : nullptr)
      gui->showStatusMessage(Tr("Unauthorized operation: you cannot access this feature"), 0);
    return;
  }
  if (items.empty() || (!geometricProfil && !metadataProfil)) return;
  mCompletionCallback = nullptr;
  mCompletionData = nullptr;
  mExportThread->clearJobs();
  mCompletionCallback = callback;
  mCompletionData = data;
  // The queue is empty now, so the worker reads no buffer while it is made.
  const std::int32_t colourBufferId = useDisplayMaterials ? mExportThread->createColourBuffer() : 0;

  bool valid = false, invalid = false;
  // Counts the names of each requested profile, so a single item with a geometry name but no
  // metadata name already sets both flags when both profiles are given.
  for (const tExportItem& item : items) {
    for (const auto& [profil, names] : {std::make_pair(geometricProfil, &item.mGeometryFileNames),
                                        std::make_pair(metadataProfil, &item.mMetadataFileNames)})
      if (profil) (names->isValid() ? valid : invalid) = true;
  }
  // Stopped before queueing: the export cancelled above must not be told
  // finished at the next frame.
  const auto stop = [this] {
    mCompletionCallback = nullptr;
    mCompletionData = nullptr;
    if (mExportRunning) endExport();
  };
  // Either all names are given or all are asked for. A mixture is refused, because the dialogs
  // below would replace the names already given.
  if (valid && invalid) return stop();
  // A copy, since the dialogs write the chosen names into the items.
  std::vector<tExportItem> named = items;
  if (invalid) {
    // One item gets a save dialog per profile. Several share one folder, where their names are
    // built from their groups.
    const bool chosen = named.size() == 1 ? chooseFileNames(named.front(), geometricProfil, metadataProfil)
                                          : nameInFolder(named, geometricProfil, metadataProfil);
    if (!chosen) return stop();
  }
  queueJobs(named, geometricProfil, metadataProfil, colourBufferId);
  beginExport();
}

// Asks once per given profile, metadata first. Closing either dialog gives up on the whole export,
// so a caller must not use the item after false.
bool ExportServices::chooseFileNames(tExportItem& item, const ExportProfilModelInterface* geometricProfil,
                                     const ExportProfilModelInterface* metadataProfil) {
  const QString name = GroupName(item);
  if (metadataProfil) {
    item.mMetadataFileNames = chooseFileName(name, *metadataProfil);
    if (!item.mMetadataFileNames.isValid()) return false;
  }
  if (geometricProfil) {
    item.mGeometryFileNames = chooseFileName(name, *geometricProfil);
    if (!item.mGeometryFileNames.isValid()) return false;
  }
  return true;
}

ExportServicesInterface::ExportFileNames ExportServices::chooseFileName(const QString& name,
                                                                        const ExportProfilModelInterface& profil) {
  // Engine updates are held while the dialog is open and resumed on the single way out, whether or
  // not a name was chosen.
  mApplication.setUpdateEngineEnabled(false);
  const QString start = defaultExportFolder() + "/" + (name.isEmpty() ? QString() : BuildValidFilename(name, {}));
  QString folder;
  const ExportFileNames names = askSaveFileNames(start, profil.getProfilType(), folder);
  // The folder is remembered for valid names alone, so a closed dialog does not change the
  // account's setting.
  if (names.isValid() && !folder.isEmpty()) storeExportFolder(folder);
  mApplication.setUpdateEngineEnabled(true);
  return names;
}

ExportServicesInterface::ExportFileNames ExportServices::askSaveFileNames(const QString& startPath,
                                                                          const QString& profilType,
                                                                          QString& folder) {
  return getSaveFileNameEx(&mApplication, startPath, profilType, folder);
}

QString ExportServices::askFolder(const QString& startFolder) {
  return QFileDialog::getExistingDirectory(nullptr, QCoreApplication::translate("ExportServices", "Set the target directory"),
                                           startFolder, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

// Asks for one folder and gives each item a file name in it. Returns false, with the items
// unchanged, when the user picks no folder.
bool ExportServices::nameInFolder(std::vector<tExportItem>& items, const ExportProfilModelInterface* geometricProfil,
                                  const ExportProfilModelInterface* metadataProfil) {
  // The first suffix of a format is the one used for its files; a profile that was not given
  // yields an empty text.
  const auto firstSuffix = [this](const ExportProfilModelInterface* profil) {
    const QStringList suffixes = profil ? getExtensionFileSuffixes(profil->getFormatName()) : QStringList();
    return suffixes.isEmpty() ? QString() : suffixes.front();
  };
  const QString geometryExtension = firstSuffix(geometricProfil);
  const QString metadataExtension = firstSuffix(metadataProfil);
  const QString start = defaultExportFolder();
  mApplication.setUpdateEngineEnabled(false);
  const QString folder = askFolder(start);
  mApplication.setUpdateEngineEnabled(true);
  if (folder.isEmpty()) return false;
  // Read from disk once. makeUniqueBaseName adds each name it hands out, so two items of the same
  // run cannot get the same one although no file exists yet.
  QStringList existing = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
  if (folder != start) storeExportFolder(folder);
  // Holds the suffixes of the requested profiles only, so files of other types in the folder do
  // not block a name.
  QStringList suffixes;
  if (geometricProfil) suffixes << geometryExtension;
  if (metadataProfil) suffixes << metadataExtension;
  for (tExportItem& item : items) {
    const QString base = makeUniqueBaseName(GroupName(item), existing, suffixes);
    if (geometricProfil)
      item.mGeometryFileNames = ExportFileNames(QString("%1/%2.%3").arg(folder, base, geometryExtension), {});
    if (metadataProfil)
      item.mMetadataFileNames = ExportFileNames(QString("%1/%2.%3").arg(folder, base, metadataExtension), {});
  }
  return true;
}

// Finds a base name that is free with every suffix, so the geometry and metadata files of an item
// can share it. With "Door.jt" present and suffixes "jt" and "csv", "Door" is refused although
// "Door.csv" is free, and the item becomes "Door (1)". Both "Door (1).jt" and "Door (1).csv" are
// then added to `existing`, and the next "Door" becomes "Door (2)".
QString ExportServices::makeUniqueBaseName(const QString& name, QStringList& existing, const QStringList& suffixes) {
  const QString valid = BuildValidFilename(name, QCoreApplication::translate("", "Unnamed"));
  QString candidate = valid;
  const auto taken = [&](const QString& base) {
    for (const QString& suffix : suffixes)
      if (existing.contains(QString("%1.%2").arg(base, suffix), Qt::CaseSensitive)) return true;
    return false;
  };
  for (int i = 1; taken(candidate); ++i) candidate = QString("%1 (%2)").arg(valid).arg(i);
  for (const QString& suffix : suffixes) existing << QString("%1.%2").arg(candidate, suffix);
  return candidate;
}

// Turns the build id into a short prefix of hexadecimal digits: a digest of 0a ff 00 12 gives
// "id_0aff0012_". The same build id yields the same prefix each time. A failed hash is logged and
// gives an empty prefix.
std::string ExportServices::buildIdInstancePrefix(const std::string& buildId) {
  std::vector<std::uint8_t> digest;
  if (!qz::ComputeHash(buildId, qz::HASH_CRC32, digest)) {
    pluginlog::Line(qz::CRITICAL) << "Failed to compute build id hash";
    return {};
  }
  std::string prefix = "id_";
  for (std::uint8_t byte : digest) {
    // Room for two digits and the closing NUL.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    prefix += hex;
  }
  return prefix + "_";
}

// Turns each item into one job that carries everything the worker needs: what to export, where to,
// with which options and command lines. The items must have valid names for each given profile by
// now.
void ExportServices::queueJobs(const std::vector<tExportItem>& items,
                               const ExportProfilModelInterface* geometricProfil,
                               const ExportProfilModelInterface* metadataProfil, std::int32_t colourBufferId) {
  kv::KevranePlugin* owner = plugin();
  const of::ofDMUInfo* build = owner ? owner->getDMUInfo() : nullptr;
  // Shared start for all jobs. Without a loaded build the unit factor keeps its default and the
  // instance prefix is empty.
  ExportThread::ExportJobSettings common;
  if (build)
    common.worldUnitsFactor =
        ofUnit::GetMulFactorToConvertUnit(build->getBuildProperties().getBuildUnit(), ofUnit::U_Meter);
  const std::string instancePrefix = build ? buildIdInstancePrefix(build->getBuildProperties().getBuildId()) : "";
  for (const tExportItem& item : items) {
    auto job = std::make_unique<ExportThread::ExportJob>();
    job->settings = common;
    job->colourBufferId = colourBufferId;
    // What a job exports comes from one of three sources, tried in this order: the filter of the
    // item's object group, the current visibility when the item names no part instances, or else
    // those part instances.
    if (const ObjectGroupModel* group = GroupOf(item)) {
      job->solvers.push_back(group->getFilterSolver());
    } else if (item.mPartInstances.isAllEmpty()) {
      Context* context = owner ? owner->editContext() : nullptr;
      job->visibilityContext = context ? context->editVisibilityContext() : nullptr;
      // Prepared here, before the job is handed to the thread.
      if (job->visibilityContext) job->visibilityContext->prepareForFiltering();
    } else {
      job->partInstances = item.mPartInstances;
    }
    ExportThread::ExportJobSettings& settings = job->settings;
    if (metadataProfil) {
      const ExportFileNames& names = item.mMetadataFileNames;
      const QFileInfo path(names.getFilePathToExport());
      settings.outputDirectory = path.absolutePath().toStdString();
      // Cut at the last dot: "car.v2.stp" gives the base name "car.v2" and the extension "stp".
      settings.baseName = path.completeBaseName().toStdString();
      settings.metadataExtension = path.suffix().toStdString();
      settings.metadataCommandLine =
          metadataProfil->getFinalCommandLine(names.getFilePathRequestedByUser(), names.getFilePathToExport());
      settings.commandPaths += (names.getFilePathRequestedByUser() + names.getFilePathToExport()).toStdString();
      qVariantMapToQzVariantMap(getSuffixesAndDescription(metadataProfil->getFormatName()).mOptions,
                                settings.metadataOptions);
      // The prefix is of use only when the format asks for all metadata, so other formats do not
      // get the option.
      if (settings.metadataOptions.getValue("allmetadata", qz::qzVariant(false)).toBool())
        settings.metadataOptions["allmetadata_instanceprefix"] = qz::qzVariant(instancePrefix);
    }
    if (geometricProfil) {
      const ExportFileNames& names = item.mGeometryFileNames;
      const QFileInfo path(names.getFilePathToExport());
      settings.outputDirectory = path.absolutePath().toStdString();
      settings.baseName = path.completeBaseName().toStdString();
      const QString leafExtension = LeafExtension(geometricProfil->getFormatName());
      // A plain format writes a single file, so its extension is that of the geometry. In a
      // composite one the chosen file is the structure and the leaves have their own type:
      // "Format_3D_STEP+JT" with "car.stp" gives structure "stp" and geometry "jt". An empty
      // structure extension is how later steps recognise the plain case.
      if (leafExtension.isEmpty()) {
        settings.geometryExtension = path.suffix().toStdString();
      } else {
        settings.structureExtension = path.suffix().toStdString();
        settings.geometryExtension = leafExtension.toStdString();
      }
      const QVariantMap& options = getSuffixesAndDescription(geometricProfil->getFormatName()).mOptions;
      // Structure and geometry start from the same format options but are kept apart, as each can
      // be extended on its own.
      qVariantMapToQzVariantMap(options, settings.structureOptions);
      qVariantMapToQzVariantMap(options, settings.geometryOptions);
      settings.geometryCommandLine =
          geometricProfil->getFinalCommandLine(names.getFilePathRequestedByUser(), names.getFilePathToExport());
      settings.commandPaths += (names.getFilePathRequestedByUser() + names.getFilePathToExport()).toStdString();
      if (const auto* geometric = dynamic_cast<const GeometricProfilModel*>(geometricProfil)) {
        settings.simplification = geometric->getSimplification();
        settings.nodeNaming = static_cast<std::int32_t>(geometric->getNodeNaming());
      }
      // A value set on the item takes precedence over the profile's; zero means the item has none.
      if (item.mSimplification != 0) settings.simplification = static_cast<float>(item.mSimplification);
    }
    // Ownership passes to the thread, so the job has to be complete at this point.
    mExportThread->addJob(std::move(job));
  }
}

// Puts the application into its exporting state once. When an export is already followed, the new
// jobs simply join it, and display, status and frame updater are left as they are.
void ExportServices::beginExport() {
  if (mExportRunning) return;
  mExportRunning = true;
  kv::KevranePlugin* owner = plugin();
  if (KevraneDisplay* display = owner ? owner->editKevraneDisplay() : nullptr) display->enableRC(false);
  mApplication.setApplicationStatus(kal::qzDMIApplication::AppStatusStoring, QString());
  mApplication.installFrameUpdater(this);
}

// Undoes beginExport and passes on whether the frame updater could be removed. The flag is cleared
// first, so a frame that still arrives finds no export to follow.
bool ExportServices::endExport() {
  mExportRunning = false;
  kv::KevranePlugin* owner = plugin();
  if (KevraneDisplay* display = owner ? owner->editKevraneDisplay() : nullptr) display->enableRC(true);
  mApplication.setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  return mApplication.removeFrameUpdater(this);
}

// Ends the export after an error. The completion callback is dropped without being called, the
// remaining jobs are cleared, and the user sees the thread's last error in a toast.
void ExportServices::failExport() {
  mCompletionCallback = nullptr;
  mCompletionData = nullptr;
  mExportThread->clearJobs();
  endExport();
  showToast(Tr("Your export procedure has failed") + "; " + QString::fromStdString(mExportThread->getLastError()),
            false, 2500);
}

// Each step down to the overlay may be missing, in which case the message is dropped silently. The
// button finds its slot by name through this object.
void ExportServices::showToast(const QString& text, bool withOpenButton, int durationMs) {
  kv::KevranePlugin* owner = plugin();
  KevraneWidget* widget = owner ? owner->editKevraneWidget() : nullptr;
  DeclarativeManager* declarative = widget ? widget->getDeclarativeManager() : nullptr;
  OverlayWidget* overlay = declarative ? declarative->getOverlayWidget() : nullptr;
  if (!overlay) return;
  if (withOpenButton)
    overlay->pushToastMessage(text, QCoreApplication::translate("", "OPEN"), this, SLOT(openLastExportDirectory()),
                              durationMs, 0);
  else
    overlay->pushToastMessage(text, QString(), nullptr, nullptr, durationMs, 0);
}

// Runs once per frame while this object is registered. The frame hook comes first and can claim
// the frame by returning true; a running screenshot also holds back the rest. After that, the 3D
// export is polled: failures end it, progress is passed on, and it counts as finished at the first
// frame with neither work nor results left.
void ExportServices::onFrameUpdate() {
  bool failed = false;
  if (mFrameCallback && mFrameCallback(mScreenshotBatch.finished, false, mFrameCallbackData, failed)) return;
  if (mScreenshotBatch.running) return;
  // Registered for the hook alone, or a frame after the end: no export to
  // follow, nothing to report.
  if (!mExportRunning) return;
  bool busy = false, results = false;
  mExportThread->getStatus(busy, results);
  mExportThread->clearColourBuffers();
  if (failed) {
    failExport();
    return;
  }
  // Empties the result queue in one frame, asking for the status again before each take. A status
  // of 1 means success; any other, or a missing result, fails the whole export and the results
  // behind it are not looked at.
  if (results) {
    while (true) {
      bool stillBusy = false, more = false;
      mExportThread->getStatus(stillBusy, more);
      if (!more) break;
      const std::unique_ptr<WorkerThread::ResultInterface> result = mExportThread->takeResult();
      if (result && result->status == 1) continue;
      pluginlog::Line(qz::CRITICAL) << "Export job return an error";
      failExport();
      return;
    }
  }
  // `results` still holds the value from the start of the frame, so a frame that has just emptied
  // the queue reports progress and leaves the end to a later one.
  if (busy || results) {
    if (kv::KevranePlugin* owner = plugin())
      owner->setProgress(mExportThread->getProgressNotifier()->getGlobalProgress());
    return;
  }
  // Cleared before the call, so that the callback cannot be run a second time for the same export.
  if (tFrameUpdaterCallback callback = mCompletionCallback) {
    mCompletionCallback = nullptr;
    bool unused = false;
    callback(false, false, mCompletionData, unused);
  }
  mCompletionData = nullptr;
  endExport();
  showToast(Tr("Export successful"), true, 3500);
}

// Cancels both kinds of export. The completion callback is dropped first, so the cancelled export
// is not reported as finished. The frame hook is then called with its second argument true, and
// the display and status are restored last.
void ExportServices::cancelTreatment() {
  mCompletionCallback = nullptr;
  mCompletionData = nullptr;
  mExportThread->clearJobs();
  // A batch holds at most one request, so this empties it and ends the screenshots rather than
  // starting another.
  onCurrentScreenshotCompleted(true, false);
  bool failed = false;
  if (mFrameCallback) mFrameCallback(mScreenshotBatch.finished, true, mFrameCallbackData, failed);
  endExport();
}

// Works out the picture size from the profile and the view's aspect, width over height. With an
// aspect of 1.5, constraint 1 keeps a width of 1920 and gives a height of 1280, while constraint 2
// keeps a height of 1080 and gives a width of 1620. Any other value takes both sides as they are.
// On false, `width` and `height` are not touched.
bool ExportServices::screenshotSize(int constraint, int profilWidth, int profilHeight, float aspect, int& width,
                                    int& height) {
  float w = float(profilWidth), h = float(profilHeight);
  if (constraint == 1)
    h = float(profilWidth) / aspect;
  else if (constraint == 2)
    w = float(profilHeight) * aspect;
  // A flat frustum gives an aspect of 0 or infinity: no int holds the side.
  const auto usable = [](float side) { return std::isfinite(side) && side >= 1.0f && side < 2147483648.0f; };
  // Tested before the conversion, since turning a float outside the range of int into an int is
  // undefined. The cast drops the fraction, and the lower limit of 1 ensures that at least one
  // pixel remains.
  if (!usable(w) || !usable(h)) return false;
  width = int(w);
  height = int(h);
  return true;
}

// Looked up by name at each use. Null when there is no action manager, no action of that name or
// one of another type, so callers have to test it.
ScreenshotAction* ExportServices::screenshotAction() const {
  kal::kalActionManager* actions = mApplication.getActionManager();
  return dynamic_cast<ScreenshotAction*>(actions ? actions->getActionByName("ScreenshotAction") : nullptr);
}

void ExportServices::setDrawingOverlayEnabled(bool enabled) {
  kv::KevranePlugin* owner = plugin();
  GuiServices* gui = owner ? owner->editGuiServices() : nullptr;
  if (drawing::controller::DrawingController* controller = gui ? gui->getDrawingController() : nullptr)
    controller->setOverlayEnabled(enabled);
}

// Starts a single screenshot. A request made while another is pending is ignored and logged. The
// name comes from the item or from a save dialog, and a closed dialog leaves the batch empty and
// starts nothing.
void ExportServices::exportImage(const tImageExportItem& item, const ExportProfilModelInterface* imageProfil,
                                 bool showMessages) {
  kv::KevranePlugin* owner = plugin();
  CommonServices* common = owner ? owner->editCommonServices() : nullptr;
  if (!common || !common->canExport2D()) {
    GuiServices* gui = owner ? owner->editGuiServices() : nullptr;
    if (showMessages && gui) gui->showStatusMessage(Tr("Unauthorized operation: you cannot access this feature"), 0);
    return;
  }
  if (!imageProfil) return;
  // The request stays in the queue until its screenshot has ended, so a queue that is not empty
  // means one is in progress.
  if (!mScreenshotBatch.requests.empty()) {
    pluginlog::Line(qz::INFO) << "Ignoring screenshot request: export process is still running";
    return;
  }
  ScreenshotAction* action = screenshotAction();
  if (!action) {
    pluginlog::Line(qz::WARNING) << "Screenshot not taken: no action named ScreenshotAction";
    return;
  }
  mScreenshotBatch = tScreenshotBatch();
  mScreenshotBatch.showMessages = showMessages;
  mScreenshotBatch.profil = imageProfil;
  // Queued, so the end of a screenshot is handled from the event loop and not inside the action's
  // own call. Unique, because a closed dialog leaves this connection in place, and a second one
  // would handle each end twice.
  connect(action, &ScreenshotAction::screenshotFinished, this, &ExportServices::onCurrentScreenshotCompleted,
          Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
  ExportFileNames names = item.mFileNames;
  if (!names.isValid()) {
    const auto* camera = qobject_cast<const CameraModel*>(item.mContent);
    names = chooseFileName(camera ? camera->getName() : QString(), *imageProfil);
    // The dialog may have switched the current profile.
    mScreenshotBatch.profil = getExportProfilManager()->getCurrentProfilModel(imageProfil->getProfilType());
  }
  if (names.isValid()) mScreenshotBatch.requests.push_back({item.mContent, names});
  if (mScreenshotBatch.requests.empty()) return;
  // Off for the length of the batch; onAllScreenshotFinished turns it on again.
  setDrawingOverlayEnabled(false);
  mApplication.installFrameUpdater(this);
  startScreenshot(mScreenshotBatch.requests.front(), mScreenshotBatch.profil);
}

// Prepares the picture size, camera, background and command line, and hands them to the
// ScreenshotAction. The outcome does not come back from this call but later, through
// onCurrentScreenshotCompleted.
void ExportServices::startScreenshot(const ScreenshotRequest& request, const ExportProfilModelInterface* profil) {
  const auto* image = dynamic_cast<const ImageProfilModel*>(profil);
  if (!image) return;
  mScreenshotBatch.running = true;
  if (!request.fileNames.isValid()) return;
  // The status is changed only when the application is idle, and the flag remembers that. If a 3D
  // export has set it already, the end of the screenshots must not reset it.
  mStatusSetByScreenshots = false;
  if (mApplication.getApplicationStatus() == kal::qzDMIApplication::AppStatusIdle) {
    mApplication.setApplicationStatus(kal::qzDMIApplication::AppStatusStoring, QString());
    if (kv::KevranePlugin* owner = plugin()) owner->setProgress(-1.0f);
    mStatusSetByScreenshots = true;
  }
  QByteArray drawingId;
  qz::qzPointer<qz::qzCamera> camera;
  // A camera given with the request wins. Otherwise the engine's current camera is copied, and the
  // drawing is that of the active view.
  if (const auto* content = qobject_cast<const CameraModel*>(request.camera)) {
    drawingId = content->getDrawingId();
    camera = content->convertToQz();
  } else if (kal::qzDMRenderer* renderer = mApplication.getDMRenderer()) {
    if (qz::qzEngineInterface* engine = renderer->getEngine())
      if (const qz::qzCamera* current = engine->getCamera()) camera = new qz::qzCamera(*current);
    bool viewMatchesCamera = true;
    drawingId = getActiveCameraDrawingId(&mApplication, viewMatchesCamera);
  }
  // Stays 1 when no camera is found. For a frustum from -2 to 2 across and -1 to 1 upwards the
  // aspect is 4 / 2 = 2.
  float aspect = 1.0f;
  if (camera) {
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    aspect = (rMax - rMin) / (uMax - uMin);
  }
  int width = 0, height = 0;
  ScreenshotAction* action = screenshotAction();
  if (!screenshotSize(image->getConstraint(), image->getWidth(), image->getHeight(), aspect, width, height) ||
      !action) {
    pluginlog::Line(qz::CRITICAL) << "Fail to take screenshot " << request.fileNames.getFilePathToExport().toStdString()
                                  << ": " << (action ? "no usable picture size for the view" : "no screenshot action");
    // Reported like the action's own end: from the event loop.
    QMetaObject::invokeMethod(this, "onCurrentScreenshotCompleted", Qt::QueuedConnection, Q_ARG(bool, false),
                              Q_ARG(bool, true));
    return;
  }
  QColor background = image->getBackgroundColor();
  bool uniform = image->getUseBackgroundColor();
  // The profile's background counts only when it is set to override; if not, the colour and the
  // uniform flag are both read from the engine settings.
  if (!image->getOverrideBackground()) {
    EngineSettingsModel engineSettings;
    engineSettings.readSettings(mApplication.getSettings());
    background = engineSettings.backgroundColor;
    uniform = engineSettings.uniformBackground;
  }
  const Wm4::ColorRGBA colour(float(background.redF()), float(background.greenF()), float(background.blueF()),
                              float(background.alphaF()));
  const QString command = profil->getFinalCommandLine(request.fileNames.getFilePathRequestedByUser(),
                                                      request.fileNames.getFilePathToExport());
  const qz::qzCamera* shownCamera = camera.get();
  action->setScreenshotParameters(width, height, command, request.fileNames, !image->getHighQuality(), shownCamera,
                                  uniform, colour, drawingId, image->getExportBom());
  action->activate(QAction::Trigger);
}

// Reached from the action's queued signal, from a failed start and from cancelTreatment. Removes
// the finished request, then starts the next one or reports the result of the batch. Errors take
// priority over the success toast, which also requires that nothing was cancelled and that
// messages were asked for.
void ExportServices::onCurrentScreenshotCompleted(bool pCanceled, bool pHasErrors) {
  // Done before a next request could start, so that each one begins from the renderer's default
  // configuration.
  if (kal::qzDMRenderer* renderer = mApplication.getDMRenderer()) renderer->restoreDefaultConfiguration();
  if (pHasErrors) ++mScreenshotBatch.errorCount;
  if (!mScreenshotBatch.requests.empty()) mScreenshotBatch.requests.pop_front();
  if (!mScreenshotBatch.requests.empty()) {
    startScreenshot(mScreenshotBatch.requests.front(), mScreenshotBatch.profil);
  } else {
    if (mScreenshotBatch.errorCount > 0)
      showScreenshotErrors(
          QCoreApplication::translate("ScreenshotTabWidget", "Screenshot errors"),
          QCoreApplication::translate("ScreenshotTabWidget",
                                      "An error has occured during illustration. Please see log for more informations."));
    else if (!pCanceled && mScreenshotBatch.showMessages)
      showToast(Tr("Screenshot ready"), true, 3500);
    emit allScreenshotFinished();
  }
  if (pCanceled || pHasErrors) {
    // Postponed to the event loop, so the action is not cancelled from within this call. With the
    // action as context, Qt drops the timer's call if the action is destroyed first.
    if (ScreenshotAction* action = screenshotAction()) QTimer::singleShot(0, action, [action] { action->cancelScreenshot(); });
    emit allScreenshotFinished();
  }
}

// Restores what the batch changed: the signal connection, the drawing overlay, the frame updater
// and the status. Calling it again does no harm, as each step tolerates having been done.
void ExportServices::onAllScreenshotFinished() {
  // Disconnected so that a screenshot taken by the action outside a batch is not counted here.
  if (ScreenshotAction* action = screenshotAction())
    disconnect(action, &ScreenshotAction::screenshotFinished, this, &ExportServices::onCurrentScreenshotCompleted);
  mScreenshotBatch.running = false;
  mScreenshotBatch.finished = true;
  setDrawingOverlayEnabled(true);
  // A 3D export running meanwhile is followed by the same frames.
  if (!mFrameCallback && !mExportRunning) mApplication.removeFrameUpdater(this);
  // Back to idle only if the screenshots left that state themselves; a status set by a 3D export
  // stays until endExport.
  if (mStatusSetByScreenshots) {
    mApplication.setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
    mStatusSetByScreenshots = false;
  }
}

void ExportServices::showScreenshotErrors(const QString& title, const QString& text) {
  kv::KevranePlugin* owner = plugin();
  qz::qzMessageBox::ShowMessage(title, text, QMessageBox::Ok, owner ? owner->getApplicationWidget() : nullptr,
                                QStringLiteral("textButton"), false);
}

bool ExportServices::generateThumbnail(QPixmap& pixmap, float aspectRatio) {
  bool viewMatchesCamera = true;
  const QByteArray drawingId = getActiveCameraDrawingId(&mApplication, viewMatchesCamera);
  // When the view no longer matches its camera, no picture is taken and `pixmap` is left as it
  // was.
  if (!viewMatchesCamera) return false;
  const QImage image = grabViewImage(&mApplication, drawingId);
  if (image.isNull()) return false;
  int width = image.width(), height = image.height();
  if (aspectRatio < 1.0f)
    width = int(float(height) * aspectRatio);
  else
    height = int(float(width) / aspectRatio);
  const QRect crop((image.width() - width) / 2, (image.height() - height) / 2, width, height);
  return pixmap.convertFromImage(image.copy(crop));
}

bool ExportServices::installFrameUpdater() { return mApplication.installFrameUpdater(this); }

bool ExportServices::removeFrameUpdater() { return mApplication.removeFrameUpdater(this); }

// Called by name through the SLOT text in showToast, so a rename has to change both places.
void ExportServices::openLastExportDirectory() { showFolderInFileManager(defaultExportFolder()); }

} // namespace kv::client
