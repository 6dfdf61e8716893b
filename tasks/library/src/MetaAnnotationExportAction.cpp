/*
 * Exports a list of annotations as one JSON document. The caller first hands the container, the
 * list, the file paths and an optional profile to setData, then triggers the action. onTriggered
 * builds the document, converts it to text, writes it and starts the profile's post-export
 * program. Each way through it ends with the finished signal, so a waiting receiver is released on
 * failure too, and mLastFileWritten tells the outcomes apart.
 */
#include <LumerisTasks/MetaAnnotationExportAction.h>

#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationModel.h>
#include <LumerisTasks/MetaAnnotationProfilModel.h>

#include <JsonQtKit/Json2Qt.h>
#include <TaskCore/Container.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>

#include "ExportFile.h"
#include "JsonExportFormat.h"
#include "PostExportCommand.h"
#include "TaskLog.h"

#include <QCoreApplication>

namespace kv::client {

const QByteArray MetaAnnotationExportAction::cFormatId =
    QByteArrayLiteral("Format_MetaAnnotation_JSON");

namespace {

ExportServicesInterface* ExportServicesOf(ServicesInterface* services) {
  return services ? services->mExportServices : nullptr;
}

} // namespace

MetaAnnotationExportAction::MetaAnnotationExportAction(ServicesInterface* services,
                                                       kal::kalActionManager* manager)
    : kalAction(QStringLiteral("MetaAnnotationExportAction"),
                QCoreApplication::translate("MetaAnnotationExportAction", "Export annotations"),
                manager),
      mServices(services) {
  if (ExportServicesInterface* exports = ExportServicesOf(mServices))
    exports->registerFileExtension(jsonexport::Format(cFormatId));
  connect(this, &QAction::triggered, this, &MetaAnnotationExportAction::onTriggered);
}

MetaAnnotationExportAction::~MetaAnnotationExportAction() {
  // Undoes the constructor's registration: the format is keyed by cFormatId, so both calls have to
  // use that id.
  if (ExportServicesInterface* exports = ExportServicesOf(mServices))
    exports->unregisterFileExtension(cFormatId);
}

void MetaAnnotationExportAction::setData(kv::asset::Container* container,
                                         const MetaAnnotationList* list,
                                         const ExportServicesInterface::ExportFileNames& fileNames,
                                         const MetaAnnotationProfilModel* profile,
                                         QObject* receiver, const char* slot) {
  // A null container or list is accepted here; onTriggered checks both before use.
  mContainer = container;
  mList = list;
  mFileNames = fileNames;
  mProfil = profile;
  // One connection per receiver: each export ends its caller's wait once.
  if (receiver)
    connect(this, SIGNAL(finished()), receiver, slot,
            Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
}

QVariantMap MetaAnnotationExportAction::BuildDocument(const kv::asset::Container& container,
                                                      const MetaAnnotationList& list) {
  QVariantList annotations;
  for (const QByteArray& id : list.getContentList()) {
    QVariantMap entry;
    // An id without a model still yields an entry, an empty map, so positions match the list:
    // three ids with the second one unresolved give three entries, the middle one {}.
    if (const auto* model = container.getContent<MetaAnnotationModel>(id)) {
      entry.insert(QStringLiteral("metaAnnotationData"), model->getJsonContent());
      entry.insert(QStringLiteral("annotation3DData"),
                   model->getAnnotation3DJsonContent(&container));
    }
    annotations.push_back(entry);
  }
  QVariantMap root;
  root.insert(QStringLiteral("annotations"), annotations);
  root.insert(QStringLiteral("id"), QString::fromUtf8(container.getContainerId()));
  root.insert(QStringLiteral("rev"), container.getRevision());
  root.insert(QStringLiteral("version"), 1);
  return root;
}

void MetaAnnotationExportAction::onTriggered() {
  // Reset first, so that an early return cannot leave the result of the previous export standing.
  mLastFileWritten = false;
  if (!mContainer || !mList) {
    mFileNames.clear();
    emit finished();
    return;
  }
  QByteArray text;
  if (!qz::json::Json2Qt::Convert(BuildDocument(*mContainer, *mList), text, false)) {
    // Nothing is written rather than an empty file the user takes for the
    // export.
    tasklog::Line(qz::WARNING) << "Cannot convert the annotations of '"
                               << mContainer->getContainerId().constData() << "' to JSON";
    showStatus(QT_TRANSLATE_NOOP("kvExportTabWidget", "Unable to write result file"));
    emit finished();
    return;
  }
  // The file goes to getFilePathToExport; the path the user asked for is a separate value and is
  // passed on to the post-export program below.
  if (!exportfile::Write(mFileNames.getFilePathToExport(), text, mServices ? mServices->mGuiServices : nullptr)) {
    emit finished();
    return;
  }
  // Set before finished is emitted, so a slot can read the outcome. A post-export program that
  // fails to start does not reset it: the file itself has been written.
  mLastFileWritten = true;
  if (mProfil)
    PostExportCommand::Start(*mProfil, mFileNames.getFilePathRequestedByUser(),
                             mFileNames.getFilePathToExport());
  emit finished();
}

void MetaAnnotationExportAction::showStatus(const char* text) {
  if (mServices && mServices->mGuiServices)
    mServices->mGuiServices->showStatusMessage(
        QCoreApplication::translate("kvExportTabWidget", text), 0);
}

} // namespace kv::client
