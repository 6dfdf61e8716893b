#include <LumerisTasks/DatapackageExportAction.h>

#include <JsonQtKit/Json2Qt.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/RevisionHistoryUtils.h>
#include <TaskCore/ServicesInterface.h>
#include <qzSystem/qzDirUtils.h>

#include "ExportFile.h"
#include "JsonExportFormat.h"
#include "PostExportCommand.h"
#include "TaskLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextDocument>

#include <map>

namespace kv::client {

const QByteArray DatapackageExportAction::cFormatId = QByteArrayLiteral("Format_Datapackage");

namespace {

ExportServicesInterface* ExportServicesOf(ServicesInterface* services) {
  return services ? services->mExportServices : nullptr;
}

/// The first suffix of a format; empty when it has none.
QString FirstSuffix(const ExportServicesInterface& exports, const QByteArray& format) {
  const QStringList suffixes = exports.getExtensionFileSuffixes(format);
  return suffixes.isEmpty() ? QString() : suffixes.front();
}

/// The bucket's file name made valid, then unique among `given` with
/// "_(n)" for the smallest n from 1; recorded there. `given` maps each name
/// handed out to the first n not yet tried after it: names are never given
/// back, so the search goes on from there and many buckets of one name stay
/// linear.
QString UniqueBaseName(const QString& name, std::map<QString, int>& given) {
  const QString valid = ExportServicesInterface::BuildValidFilename(
      name, QCoreApplication::translate("DatapackageExportAction", "Unnamed bucket"));
  const auto taken = given.find(valid);
  if (taken == given.end()) {
    given.emplace(valid, 1);
    return valid;
  }
  int& n = taken->second;
  QString unique = QStringLiteral("%1_(%2)").arg(valid).arg(n++);
  while (given.count(unique)) unique = QStringLiteral("%1_(%2)").arg(valid).arg(n++);
  given.emplace(unique, 1);
  return unique;
}

} // namespace

DatapackageExportAction::DatapackageExportAction(ServicesInterface* services,
                                                 kal::kalActionManager* manager)
    : kalAction(QStringLiteral("DatapackageExportAction"),
                QCoreApplication::translate("DatapackageExportAction", "Export datapackage"),
                manager),
      mServices(services) {
  if (ExportServicesInterface* exports = ExportServicesOf(mServices))
    exports->registerFileExtension(jsonexport::Format(cFormatId));
  connect(this, &QAction::triggered, this, &DatapackageExportAction::onTriggered);
}

DatapackageExportAction::~DatapackageExportAction() {
  if (ExportServicesInterface* exports = ExportServicesOf(mServices))
    exports->unregisterFileExtension(cFormatId);
}

void DatapackageExportAction::setData(kv::asset::Container* container,
                                      const ExportServicesInterface::ExportFileNames& fileNames,
                                      const DatapackageProfilModel& profile) {
  mContainer = container;
  mFileNames = fileNames;
  mProfil = profile;
  if (!mProfil.getGeometricProfil().getCommandLineResultExtension().isEmpty()) {
    tasklog::Line(qz::WARNING)
        << "Changing extension of geometry export profile is not supported in Datapackage export";
    mProfil.editGeometricProfil().setCommandLineResultExtension(QString());
  }
  if (!mProfil.getMetadataProfil().getCommandLineResultExtension().isEmpty()) {
    tasklog::Line(qz::WARNING)
        << "Changing extension of metadata export profile is not supported in Datapackage export";
    mProfil.editMetadataProfil().setCommandLineResultExtension(QString());
  }
}

QString DatapackageExportAction::PackageFolder(const QString& requestedPath) {
  // A bare file name has no folder part: without the working folder in
  // front the package would go to the root of the file system.
  const std::string absolute = qz::qzDirUtils::GetAbsolutePathUtf8(requestedPath.toStdString());
  return QString::fromStdString(qz::qzDirUtils::ExtractFolder(absolute) + "/" +
                                qz::qzDirUtils::ExtractFileBaseName(absolute) + "/");
}

QVariantMap DatapackageExportAction::BuildDescription(
    const kv::asset::Container& container,
    const std::vector<ExportServicesInterface::tExportItem>& items, const QString& folder,
    bool withMetadata) {
  const QDir dir(folder);
  QVariantList buckets;
  for (const ExportServicesInterface::tExportItem& item : items) {
    QVariantMap bucket;
    const QString description = item.mContent ? item.mContent->getDescription() : QString();
    QTextDocument text;
    text.setHtml(description);
    bucket.insert(QStringLiteral("title"), item.mContent ? item.mContent->getName() : QString());
    bucket.insert(QStringLiteral("description"), description);
    bucket.insert(QStringLiteral("descriptionraw"), text.toPlainText());
    bucket.insert(QStringLiteral("geometryfile"),
                  dir.relativeFilePath(item.mGeometryFileNames.getFilePathRequestedByUser()));
    if (withMetadata)
      bucket.insert(QStringLiteral("metadatafile"),
                    dir.relativeFilePath(item.mMetadataFileNames.getFilePathRequestedByUser()));
    buckets.push_back(bucket);
  }
  QVariantMap root;
  root.insert(QStringLiteral("buckets"), buckets);
  root.insert(QStringLiteral("version"), 1);
  root.insert(QStringLiteral("history"),
              kv::asset::RevisionHistoryUtils::ConvertHistoryToExportData(container));
  root.insert(QStringLiteral("mediafoldername"), folder);
  root.insert(QStringLiteral("id"), QString::fromUtf8(container.getContainerId()));
  root.insert(QStringLiteral("rev"), container.getRevision());
  return root;
}

void DatapackageExportAction::onTriggered() {
  if (!mContainer) {
    emit finished();
    return;
  }
  const std::vector<ExportsModel*> exportsModels = mContainer->getContentsOfType<ExportsModel>();
  if (exportsModels.empty() || exportsModels.front()->getContentList().empty()) {
    showStatus(QT_TRANSLATE_NOOP("kvExportTabWidget", "Unable to export datapackage with no bucket"));
    emit finished();
    return;
  }
  // Only the first exports model is exported; its list is copied, as the
  // events processed below may change it.
  const std::list<QByteArray> bucketIds = exportsModels.front()->getContentList();
  if (mServices && mServices->mContext) mServices->mContext->setActiveObjectGroup(QByteArray());
  // Lets the views settle on the cleared group; a click meanwhile must not
  // start a second export over this one's data.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // An event processed there may have closed the task: nothing is left to
  // export.
  if (!mContainer) {
    emit finished();
    return;
  }

  const QString folder = PackageFolder(mFileNames.getFilePathRequestedByUser());
  // Without its folder no job could write: the package is not started.
  if (!qz::qzDirUtils::MkpathUtf8(folder.toStdString())) {
    tasklog::Line(qz::WARNING) << "Cannot create the package folder '"
                               << folder.toUtf8().constData() << "'";
    showStatus(QT_TRANSLATE_NOOP("kvExportTabWidget", "Unable to create result file"));
    emit finished();
    return;
  }

  ExportServicesInterface* exports = ExportServicesOf(mServices);
  const bool withMetadata = mProfil.getExportBom();
  const QString geometrySuffix =
      exports ? FirstSuffix(*exports, mProfil.getGeometricProfil().getFormatName()) : QString();
  const QString metadataSuffix = exports && withMetadata
                                     ? FirstSuffix(*exports, mProfil.getMetadataProfil().getFormatName())
                                     : QString();
  std::vector<ExportServicesInterface::tExportItem> items;
  std::map<QString, int> given;
  for (const QByteArray& id : bucketIds) {
    const auto* bucket = mContainer->getContent<ExportBucketModel>(id);
    if (!bucket) continue;
    const QString base = UniqueBaseName(bucket->getName(), given);
    ExportServicesInterface::tExportItem item;
    item.mContent = bucket;
    if (withMetadata)
      item.mMetadataFileNames.setFilePathRequestedByUser(folder + base + "." + metadataSuffix);
    item.mGeometryFileNames.setFilePathRequestedByUser(folder + base + "." + geometrySuffix);
    item.mSimplification = bucket->getSimplification();
    items.push_back(item);
  }

  if (mProfil.getFormatName() != cFormatId) {
    emit finished();
    return;
  }
  QByteArray text;
  if (!qz::json::Json2Qt::Convert(BuildDescription(*mContainer, items, folder, withMetadata), text,
                                  false)) {
    emit finished();
    return;
  }
  if (!exportfile::Write(mFileNames.getFilePathToExport(), text, mServices ? mServices->mGuiServices : nullptr)) {
    emit finished();
    return;
  }
  if (!exports) {
    emit finished();
    return;
  }
  exports->exportItems(items, &mProfil.getGeometricProfil(),
                       withMetadata ? &mProfil.getMetadataProfil() : nullptr, true,
                       &DatapackageExportAction::OnGeometryAndBomExportDone, this);
}

bool DatapackageExportAction::OnGeometryAndBomExportDone(bool, bool, void* data, bool&) {
  if (data) static_cast<DatapackageExportAction*>(data)->onGeometryAndBomExportDone();
  return false;
}

void DatapackageExportAction::onGeometryAndBomExportDone() {
  if (!PostExportCommand::Start(mProfil, mFileNames.getFilePathRequestedByUser(),
                                mFileNames.getFilePathToExport()))
    showStatus(QT_TRANSLATE_NOOP("kvExportTabWidget", "Unable to start post process"));
  emit finished();
}

void DatapackageExportAction::showStatus(const char* text) {
  if (mServices && mServices->mGuiServices)
    mServices->mGuiServices->showStatusMessage(
        QCoreApplication::translate("kvExportTabWidget", text), 0);
}

} // namespace kv::client
