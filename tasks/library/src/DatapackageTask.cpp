#include <LumerisTasks/DatapackageTask.h>

#include <LumerisTasks/DatapackageExportSettingTab.h>
#include <LumerisTasks/DatapackageProfilModel.h>
#include <LumerisTasks/DatapackageTaskWidget.h>
#include <LumerisTasks/KevraneTaskLibrary.h>

#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ExportSettingsTabBuilderImpl.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/VisibilityModel.h>

#include "TaskServices.h"

#include <QCoreApplication>

namespace kv::client {

namespace {

using taskservices::ContextOf;

/// The id of the container's first content of the type; empty without one.
template <class TContent> QByteArray FirstId(const kv::asset::Container* container) {
  if (!container) return QByteArray();
  const std::vector<TContent*> contents = container->getContentsOfType<TContent>();
  return contents.empty() ? QByteArray() : contents.front()->getContentId();
}

} // namespace

DatapackageTask::DatapackageTask(kv::asset::Container* container, KevraneTaskLibrary* library)
    : kv::asset::TaskInterface(container), mLibrary(library) {}

DatapackageTask::~DatapackageTask() {
  setTaskActive(false);
  // A visual context that was there before this task belongs to whoever
  // made it: removing it would break that task.
  if (mOwnsVisualContext) {
    if (ContextInterface* context = ContextOf(mLibrary))
      context->removeVisualContext(getContainerId());
  }
  mPanel.reset();
}

kv::asset::TaskDescriptor DatapackageTask::GetTaskDescriptor() {
  kv::asset::TaskDescriptor descriptor;
  descriptor.mTaskType = QString::fromLatin1(cTaskType);
  descriptor.mVersion = QString::fromLatin1(cTaskVersion);
  descriptor.mDisplayName = QCoreApplication::translate("", "Datapackage");
  descriptor.mColor = QStringLiteral("steelblue");
  descriptor.mIconPath = QStringLiteral(":/taskIcons/TaskIcons/datapackageType.png");
  return descriptor;
}

kv::asset::TaskInterface* DatapackageTask::Factory(kv::asset::Container* container,
                                                   KevraneTaskLibrary* library) {
  if (!container) return nullptr;
  auto task = std::make_unique<DatapackageTask>(container, library);
  const QString& version = container->getApplicationVersion();
  if (!version.isEmpty() && version != QLatin1String(cTaskVersion)) return nullptr;
  if (version.isEmpty()) task->fillNewContainer();

  if (!taskservices::ClaimVisualContext(library, container->getContainerId())) return nullptr;
  task->mOwnsVisualContext = true;
  const std::vector<ApplicableConf*> confs = container->getContentsOfType<ApplicableConf>();
  if (confs.size() != 1) return nullptr;
  task->mApplicableConf = confs.front();
  return task.release();
}

void DatapackageTask::fillNewContainer() {
  kv::asset::Container* container = editContainer();
  container->setName(QCoreApplication::translate("DatapackageTask", "Datapackage task"));
  container->setDescription(QCoreApplication::translate(
      "DatapackageTask", "Datapackage task is used to export 3D geometries."));
  container->setApplicationVersion(QString::fromLatin1(cTaskVersion));
  container->addContent(new ApplicableConf(), nullptr, false);
  container->addContent(new ExportsModel(), nullptr, false);
  container->addContent(new VisibilityModel(), nullptr, false);
  container->addContent(new ColorsModel(), nullptr, false);
}

void DatapackageTask::getExportProfilBuilders(tExportProfilBuilders& builders) const {
  builders.reserve(builders.size() + 1);
  builders.emplace_back(
      DatapackageProfilModel::cProfilType,
      new ExportSettingsTabBuilderImpl<DatapackageExportSettingTab, DatapackageProfilModel>());
}

void DatapackageTask::onTaskActiveChanged(bool active) {
  if (active && !mPanel)
    mPanel = std::make_unique<DatapackageTaskWidget>(taskservices::ServicesOf(mLibrary));
  if (!mPanel) return;
  ContextInterface* context = ContextOf(mLibrary);
  if (active) {
    kv::asset::Session* session = context ? context->editSession(false) : nullptr;
    if (context) context->setActiveVisualContextId(getContainerId());
    const kv::asset::Container* container = editContainer();
    const QByteArray visibilityId = FirstId<VisibilityModel>(container);
    const QByteArray colorsId = FirstId<ColorsModel>(container);
    const QByteArray exportsId = FirstId<ExportsModel>(container);
    mPanel->setActiveTaskContainer(session, getContainerId(), visibilityId, colorsId);
    if (context) {
      context->setActiveTaskWidget(mPanel.get());
      context->setActiveVisibility(visibilityId, true);
      context->setActiveObjectGroup(QByteArray());
      context->setActiveApplicableConfId(mApplicableConf ? mApplicableConf->getContentId()
                                                         : QByteArray());
      context->setActiveColorsModel(colorsId, true);
      context->setActiveExportsModel(exportsId);
    }
    mPanel->show();
  } else {
    mPanel->setActiveTaskContainer(nullptr, QByteArray(), QByteArray(), QByteArray());
    mPanel->hide();
  }
}

} // namespace kv::client
