#include <LumerisTasks/KevraneTaskLibrary.h>

#include <LumerisTasks/AnnotationTask.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationExportAction.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationModel.h>
#include <LumerisTasks/PresentationExportAction.h>
#include <LumerisTasks/PresentationModel.h>
#include <LumerisTasks/PresentationSettingsModel.h>
#include <LumerisTasks/PresentationTask.h>
#include <LumerisTasks/SlideModel.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationParameters.h>
#include <MigrationEngine/Version.h>
#include <MigrationEngine/VersionDescriptor.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/factory.h>

#include "TaskLog.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace kv::client {

namespace {

using kv::migration::MigrationManager;

/// The content types the library brings, registered in this order.
const kv::asset::factory::tCreateContent cContentCreators[] = {
    SlideModel::CreateInstance,
    PresentationModel::CreateInstance,
    MetaAnnotationModel::CreateInstance,
    MetaAnnotationList::CreateInstance,
    PresentationSettingsModel::CreateInstance,
};

constexpr int cStatusClearMs = 1750;

kv::asset::TaskDescriptor Descriptor(const char* type, const char* version, const char* title,
                                     const char* color, const char* icon) {
  kv::asset::TaskDescriptor descriptor;
  descriptor.mTaskType = QString::fromLatin1(type);
  descriptor.mVersion = QString::fromLatin1(version);
  descriptor.mDisplayName = QCoreApplication::translate("", title);
  descriptor.mColor = QString::fromLatin1(color);
  descriptor.mIconPath = QString::fromLatin1(icon);
  return descriptor;
}

// The data-package task is not built yet: its type is offered, and its
// containers refused, until it is.
kv::asset::TaskInterface* RefuseContainer(kv::asset::Container*, KevraneTaskLibrary*) {
  return nullptr;
}

struct TaskType {
  kv::asset::TaskDescriptor (*mDescriptor)();
  TaskFactory mFactory;
};

const TaskType cTaskTypes[] = {
    {[] {
       return Descriptor("DatapackageTask", "1.2", QT_TRANSLATE_NOOP("", "Datapackage"),
                         "steelblue", ":/taskIcons/TaskIcons/datapackageType.png");
     },
     RefuseContainer},
    {PresentationTask::GetTaskDescriptor, PresentationTask::Factory},
    {AnnotationTask::GetTaskDescriptor, AnnotationTask::Factory},
};

std::string VersionKey(const QString& type) { return "TaskVersion_" + type.toStdString(); }

} // namespace

KevraneTaskLibrary::KevraneTaskLibrary(qz::pg::qzPostgreConnectionPool* pgPool,
                                       qz::http::HttpConnectionPool* httpPool,
                                       kv::client::ServicesInterface* services)
    : kv::asset::TaskLibraryInterface(services) {
  for (auto creator : cContentCreators) kv::asset::factory::RegisterContent(creator);

  // The export actions of the task types, in the order the plug-in lists
  // them: data package, presentation, meta annotations.
  kal::kalActionManager* actions =
      services && services->mCommonServices ? services->mCommonServices->getActionManager()
                                            : nullptr;
  addExportAction(new PresentationExportAction(services, actions), actions);
  addExportAction(new MetaAnnotationExportAction(services, actions), actions);

  mCustomizer = std::make_unique<MetaAnnotationCustomizer>();
  mCustomizer->initializeScriptCustomizer(QString());

  if (services && services->mContext) {
    connect(services->mContext, SIGNAL(activeTaskChanged(const kv::asset::tContainerId&)), this,
            SLOT(onActiveTaskChanged(const kv::asset::tContainerId&)));
  }

  kv::migration::VersionDescriptor versions;
  for (const TaskType& type : cTaskTypes) {
    Entry entry{type.mDescriptor(), type.mFactory};
    versions.addOrReplaceVersion(kv::migration::Version(VersionKey(entry.mDescriptor.mTaskType),
                                                        entry.mDescriptor.mVersion.toStdString()));
    mRegistry.push_back(std::move(entry));
  }
  mMigrationManager = std::make_unique<MigrationManager>(
      pgPool, httpPool, std::vector<kv::migration::MigrationModuleInterface*>(), nullptr, versions);
}

KevraneTaskLibrary::~KevraneTaskLibrary() {
  for (auto creator : cContentCreators) kv::asset::factory::UnRegisterContent(creator);
  for (kal::kalAction* action : mExportActions) {
    if (kal::kalActionManager* manager = action->getActionManager()) manager->removeAction(action);
    delete action;
  }
  mExportActions.clear();
  clearTasks();
  mCustomizer.reset();
  mMigrationManager.reset();
}

void KevraneTaskLibrary::addExportAction(kal::kalAction* action,
                                         kal::kalActionManager* manager) {
  if (manager) manager->addAction(action);
  mExportActions.push_back(action);
}

std::vector<kv::asset::TaskDescriptor> KevraneTaskLibrary::getTaskDescriptors() {
  std::vector<kv::asset::TaskDescriptor> descriptors;
  descriptors.reserve(mRegistry.size());
  for (const Entry& entry : mRegistry) descriptors.push_back(entry.mDescriptor);
  return descriptors;
}

bool KevraneTaskLibrary::clearTasks() {
  // A task's destruction may reach back into the library: the vector is
  // emptied before the tasks go.
  std::vector<kv::asset::TaskInterface*> tasks;
  tasks.swap(mTasks);
  for (kv::asset::TaskInterface* task : tasks) delete task;
  return true;
}

bool KevraneTaskLibrary::instantiateTask(kv::asset::Container* container) {
  if (!container) return false;
  const auto entry = std::find_if(mRegistry.begin(), mRegistry.end(), [&](const Entry& e) {
    return e.mDescriptor.mTaskType == container->getApplicationType();
  });
  if (entry == mRegistry.end()) return false;
  const QString& version = entry->mDescriptor.mVersion;
  if (!container->getApplicationVersion().isEmpty() &&
      container->getApplicationVersion() != version)
    return false;
  std::unique_ptr<kv::asset::TaskInterface> task(entry->mFactory(container, this));
  if (!task || container->getApplicationVersion() != version) return false;
  for (kv::asset::Content* content : container->listContents())
    content->initializeWithServices(getServices());
  mTasks.push_back(task.release());
  return true;
}

bool KevraneTaskLibrary::migrateContainer(kv::asset::Container* container) {
  if (!container) return false;
  if (container->getApplicationVersion().isEmpty()) return true;
  kv::migration::MigrationParameters parameters;
  parameters.mNamedObjects["container"] = container;
  parameters.mNamedObjects["service"] = getServices();
  if (!mMigrationManager->isDataGroupNeedMigration(MigrationManager::DG_AssetTask, parameters))
    return true;
  container->setBlockModifiedFlag(true);
  const MigrationManager::MigrationResult result =
      mMigrationManager->migrateDataGroup(MigrationManager::DG_AssetTask, parameters, nullptr);
  container->setBlockModifiedFlag(false);
  if (result == MigrationManager::MR_UpToDate || result == MigrationManager::MR_Migrated)
    return true;
  tasklog::Line(qz::CRITICAL) << "Fail to migrate "
                              << container->getApplicationType().toStdString().c_str()
                              << " from version "
                              << container->getApplicationVersion().toStdString().c_str();
  return false;
}

bool KevraneTaskLibrary::removeTask(const QByteArray& containerId) {
  const auto found =
      std::find_if(mTasks.begin(), mTasks.end(), [&](kv::asset::TaskInterface* task) {
        return task->getContainerId() == containerId;
      });
  if (found == mTasks.end()) return false;
  kv::asset::TaskInterface* task = *found;
  mTasks.erase(found);
  delete task;
  return true;
}

void KevraneTaskLibrary::onDMULoaded() {
  QByteArray script;
  ServicesInterface* services = getServices();
  if (services && services->mCommonServices)
    script = services->mCommonServices->getProjectDocument(
        QString::fromLatin1(AnnotationTask::cTaskType));
  mCustomizer->initializeScriptCustomizer(QString::fromUtf8(QByteArray::fromBase64(script)));
}

void KevraneTaskLibrary::getExportProfilBuilders(
    kv::asset::TaskInterface::tExportProfilBuilders& builders) const {
  PresentationTask(nullptr, nullptr).getExportProfilBuilders(builders);
  AnnotationTask(nullptr, nullptr).getExportProfilBuilders(builders);
}

kv::asset::TaskInterface*
KevraneTaskLibrary::getTaskInterface(const QByteArray& containerId) const {
  for (kv::asset::TaskInterface* task : mTasks) {
    if (task->getContainerId() == containerId) return task;
  }
  return nullptr;
}

MetaAnnotationCustomizer* KevraneTaskLibrary::getMetaAnnotationCustomizer() const {
  return mCustomizer.get();
}

void KevraneTaskLibrary::onActiveTaskChanged(const kv::asset::tContainerId& containerId) {
  ServicesInterface* services = getServices();
  GuiServicesInterface* gui = services ? services->mGuiServices : nullptr;
  if (gui) gui->showStatusMessage(QString(), cStatusClearMs);
  kv::asset::TaskInterface* chosen = nullptr;
  // The vector is copied: a task's (de)activation may reach the library.
  const std::vector<kv::asset::TaskInterface*> tasks = mTasks;
  for (kv::asset::TaskInterface* task : tasks) {
    if (task->getContainerId() == containerId)
      chosen = task;
    else
      task->setTaskActive(false);
  }
  if (chosen) chosen->setTaskActive(true);
  if (gui) gui->requestUpdateDisplay();
}

void KevraneTaskLibrary::autoAnnotationScriptLoader(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QString script = QString::fromUtf8(file.readAll());
  if (script.isEmpty()) return;
  const std::string rule(64, '#');
  for (int i = 0; i < 3; ++i) std::printf("%s\n", rule.c_str());
  std::printf("Using Annotation Loader Test, not for release\n");
  for (int i = 0; i < 3; ++i) std::printf("%s\n", rule.c_str());
  std::fflush(stdout);
  mCustomizer->initializeScriptCustomizer(script);
}

} // namespace kv::client
