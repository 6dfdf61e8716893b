#include <LumerisPlugin/ExportServices.h>

#include "PluginLog.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/ExportThread.h>
#include <LumerisPlugin/FileManagerFolder.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/OverlayWidget.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <JsonQtKit/QtVariantConversion.h>
#include <KalKernel/qzDMIApplication.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofUnit.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ExportProfilModelInterface.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/ImageProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/VisibilityContext.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzProgressNotifier.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

namespace kv::client {

namespace {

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
  if (!formatName.startsWith("Format_3D_") || !formatName.contains('+')) return {};
  return QString::fromUtf8(formatName.mid(formatName.lastIndexOf('+') + 1)).toLower();
}

} // namespace

ExportServices::ExportServices(kal::qzDMIApplication& application, int disabled)
    : ExportServices(application, std::make_unique<ExportThread>(application, disabled)) {}

ExportServices::ExportServices(kal::qzDMIApplication& application, std::unique_ptr<ExportThread> thread)
    : ExportServicesInterface(application.getSettings()), mApplication(application),
      mExportThread(std::move(thread)) {}

ExportServices::~ExportServices() {
  mApplication.removeFrameUpdater(this);
  mExportThread.reset();
}

void ExportServices::resetJobs() { mExportThread->reset(); }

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

QString ExportServices::defaultExportFolder() const {
  kv::KevranePlugin* owner = plugin();
  AccountDatabase* accounts = owner ? owner->editAccountDatabase() : nullptr;
  const AccountItem* account = accounts ? accounts->editAccount(owner->getCurrentAccountId()) : nullptr;
  return account ? account->getDefaultExportFolder()
                 : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void ExportServices::storeExportFolder(const QString& folder) {
  kv::KevranePlugin* owner = plugin();
  AccountDatabase* accounts = owner ? owner->editAccountDatabase() : nullptr;
  if (AccountItem* account = accounts ? accounts->editAccount(owner->getCurrentAccountId()) : nullptr)
    account->setCustomPath(QStringLiteral("lastExportDirectory"), folder);
}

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
  for (const tExportItem& item : items) {
    for (const auto& [profil, names] : {std::make_pair(geometricProfil, &item.mGeometryFileNames),
                                        std::make_pair(metadataProfil, &item.mMetadataFileNames)})
      if (profil) (names->isValid() ? valid : invalid) = true;
  }
  if (valid && invalid) return;
  std::vector<tExportItem> named = items;
  if (invalid) {
    const bool chosen = named.size() == 1 ? chooseFileNames(named.front(), geometricProfil, metadataProfil)
                                          : nameInFolder(named, geometricProfil, metadataProfil);
    if (!chosen) return;
  }
  queueJobs(named, geometricProfil, metadataProfil, colourBufferId);
  beginExport();
}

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
  mApplication.setUpdateEngineEnabled(false);
  const QString start = defaultExportFolder() + "/" + (name.isEmpty() ? QString() : BuildValidFilename(name, {}));
  QString folder;
  const ExportFileNames names = askSaveFileNames(start, profil.getProfilType(), folder);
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

bool ExportServices::nameInFolder(std::vector<tExportItem>& items, const ExportProfilModelInterface* geometricProfil,
                                  const ExportProfilModelInterface* metadataProfil) {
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
  QStringList existing = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
  if (folder != start) storeExportFolder(folder);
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

std::string ExportServices::buildIdInstancePrefix(const std::string& buildId) {
  std::vector<std::uint8_t> digest;
  if (!qz::ComputeHash(buildId, qz::HASH_CRC32, digest)) {
    pluginlog::Line(qz::CRITICAL) << "Failed to compute build id hash";
    return {};
  }
  std::string prefix = "id_";
  for (std::uint8_t byte : digest) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    prefix += hex;
  }
  return prefix + "_";
}

void ExportServices::queueJobs(const std::vector<tExportItem>& items,
                               const ExportProfilModelInterface* geometricProfil,
                               const ExportProfilModelInterface* metadataProfil, std::int32_t colourBufferId) {
  kv::KevranePlugin* owner = plugin();
  const of::ofDMUInfo* build = owner ? owner->getDMUInfo() : nullptr;
  ExportThread::ExportJobSettings common;
  if (build)
    common.worldUnitsFactor =
        ofUnit::GetMulFactorToConvertUnit(build->getBuildProperties().getBuildUnit(), ofUnit::U_Meter);
  const std::string instancePrefix = build ? buildIdInstancePrefix(build->getBuildProperties().getBuildId()) : "";
  for (const tExportItem& item : items) {
    auto job = std::make_unique<ExportThread::ExportJob>();
    job->settings = common;
    job->colourBufferId = colourBufferId;
    if (const ObjectGroupModel* group = GroupOf(item)) {
      job->solvers.push_back(group->getFilterSolver());
    } else if (item.mPartInstances.isAllEmpty()) {
      Context* context = owner ? owner->editContext() : nullptr;
      job->visibilityContext = context ? context->editVisibilityContext() : nullptr;
      if (job->visibilityContext) job->visibilityContext->prepareForFiltering();
    } else {
      job->partInstances = item.mPartInstances;
    }
    ExportThread::ExportJobSettings& settings = job->settings;
    if (metadataProfil) {
      const ExportFileNames& names = item.mMetadataFileNames;
      const QFileInfo path(names.getFilePathToExport());
      settings.outputDirectory = path.absolutePath().toStdString();
      settings.baseName = path.completeBaseName().toStdString();
      settings.metadataExtension = path.suffix().toStdString();
      settings.metadataCommandLine =
          metadataProfil->getFinalCommandLine(names.getFilePathRequestedByUser(), names.getFilePathToExport());
      qVariantMapToQzVariantMap(getSuffixesAndDescription(metadataProfil->getFormatName()).mOptions,
                                settings.metadataOptions);
      if (settings.metadataOptions.getValue("allmetadata", qz::qzVariant(false)).toBool())
        settings.metadataOptions["allmetadata_instanceprefix"] = qz::qzVariant(instancePrefix);
    }
    if (geometricProfil) {
      const ExportFileNames& names = item.mGeometryFileNames;
      const QFileInfo path(names.getFilePathToExport());
      settings.outputDirectory = path.absolutePath().toStdString();
      settings.baseName = path.completeBaseName().toStdString();
      const QString leafExtension = LeafExtension(geometricProfil->getFormatName());
      if (leafExtension.isEmpty()) {
        settings.geometryExtension = path.suffix().toStdString();
      } else {
        settings.structureExtension = path.suffix().toStdString();
        settings.geometryExtension = leafExtension.toStdString();
      }
      const QVariantMap& options = getSuffixesAndDescription(geometricProfil->getFormatName()).mOptions;
      qVariantMapToQzVariantMap(options, settings.structureOptions);
      qVariantMapToQzVariantMap(options, settings.geometryOptions);
      settings.geometryCommandLine =
          geometricProfil->getFinalCommandLine(names.getFilePathRequestedByUser(), names.getFilePathToExport());
      if (const auto* geometric = dynamic_cast<const GeometricProfilModel*>(geometricProfil)) {
        settings.simplification = geometric->getSimplification();
        settings.nodeNaming = static_cast<std::int32_t>(geometric->getNodeNaming());
      }
      if (item.mSimplification != 0) settings.simplification = static_cast<float>(item.mSimplification);
    }
    mExportThread->addJob(std::move(job));
  }
}

void ExportServices::beginExport() {
  if (mExportRunning) return;
  mExportRunning = true;
  kv::KevranePlugin* owner = plugin();
  if (KevraneDisplay* display = owner ? owner->editKevraneDisplay() : nullptr) display->enableRC(false);
  mApplication.setApplicationStatus(kal::qzDMIApplication::AppStatusStoring, QString());
  mApplication.installFrameUpdater(this);
}

bool ExportServices::endExport() {
  mExportRunning = false;
  kv::KevranePlugin* owner = plugin();
  if (KevraneDisplay* display = owner ? owner->editKevraneDisplay() : nullptr) display->enableRC(true);
  mApplication.setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  return mApplication.removeFrameUpdater(this);
}

void ExportServices::failExport() {
  mCompletionCallback = nullptr;
  mCompletionData = nullptr;
  mExportThread->clearJobs();
  endExport();
  showToast(Tr("Your export procedure has failed") + "; " + QString::fromStdString(mExportThread->getLastError()),
            false, 2500);
}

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

void ExportServices::onFrameUpdate() {
  bool failed = false;
  if (mFrameCallback && mFrameCallback(false, false, mFrameCallbackData, failed)) return;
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
  if (busy || results) {
    if (kv::KevranePlugin* owner = plugin())
      owner->setProgress(mExportThread->getProgressNotifier()->getGlobalProgress());
    return;
  }
  if (tFrameUpdaterCallback callback = mCompletionCallback) {
    mCompletionCallback = nullptr;
    bool unused = false;
    callback(false, false, mCompletionData, unused);
  }
  mCompletionData = nullptr;
  endExport();
  showToast(Tr("Export successful"), true, 3500);
}

void ExportServices::cancelTreatment() {
  mCompletionCallback = nullptr;
  mCompletionData = nullptr;
  mExportThread->clearJobs();
  bool failed = false;
  if (mFrameCallback) mFrameCallback(false, true, mFrameCallbackData, failed);
  endExport();
}

void ExportServices::exportImage(const tImageExportItem&, const ExportProfilModelInterface*, bool) {
  pluginlog::Line(qz::WARNING) << "Screenshot not taken: no screenshot export in this version";
}

bool ExportServices::generateThumbnail(QPixmap&, float) { return false; }

bool ExportServices::installFrameUpdater() { return mApplication.installFrameUpdater(this); }

bool ExportServices::removeFrameUpdater() { return mApplication.removeFrameUpdater(this); }

void ExportServices::openLastExportDirectory() { showFolderInFileManager(defaultExportFolder()); }

} // namespace kv::client
