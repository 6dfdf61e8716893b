/*
 * Binds an annotation container to its panel and to the application context. Factory accepts or
 * fills the container, claims a visual context and caches pointers to the stored contents. The
 * first activation builds the panel and migrates the stored annotations; each activation then
 * announces the task's contents to the context and points the panel at the annotation list, and
 * deactivation detaches and hides the panel. The cached content pointers are usable only while the
 * container is open, so code that follows them tests editContainer() first.
 */
#include <LumerisTasks/AnnotationTask.h>

#include <LumerisTasks/AnnotationTaskWidget.h>

#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationModel.h>
#include <LumerisTasks/MetaAnnotationProfilModel.h>

#include <TaskCore/ApplicableConf.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/VisibilityModel.h>
#include <TaskCore/VisualContextInterface.h>

#include <LumerisWidgets/WidgetBuilder.h>

#include "ExportProfilOnlyBuilder.h"
#include "TaskServices.h"

#include <QCoreApplication>

namespace kv::client {

namespace {

using taskservices::ContextOf;
using taskservices::ServicesOf;

// Two or more matches give nullptr just as none does, so an ambiguous container is refused instead
// of one candidate being picked by position.
template <class T> T* TheOnly(const kv::asset::Container& container) {
  const std::vector<T*> found = container.getContentsOfType<T>();
  return found.size() == 1 ? found.front() : nullptr;
}

} // namespace

AnnotationTask::AnnotationTask(kv::asset::Container* container, KevraneTaskLibrary* library)
    : kv::asset::TaskInterface(container), mLibrary(library) {}

AnnotationTask::~AnnotationTask() {
  // Runs while the object is still an AnnotationTask, so virtual calls made by the base class
  // reach the overrides here, and mPanel still exists to be detached.
  setTaskActive(false);
  // A visual context that was there before this task belongs to the task
  // that made it: removing it would break that task.
  if (mOwnsVisualContext) {
    if (ContextInterface* context = ContextOf(mLibrary))
      context->removeVisualContext(getContainerId());
  }
}

kv::asset::TaskDescriptor AnnotationTask::GetTaskDescriptor() {
  kv::asset::TaskDescriptor descriptor;
  descriptor.mTaskType = QString::fromLatin1(cTaskType);
  descriptor.mVersion = QString::fromLatin1(cTaskVersion);
  descriptor.mDisplayName = QCoreApplication::translate("", "Annotation");
  descriptor.mColor = QStringLiteral("#554EA6");
  descriptor.mIconPath = QStringLiteral(":/taskIcons/TaskIcons/annotationType.png");
  return descriptor;
}

// The stored version selects the path: empty means a new container, which is filled first;
// cTaskVersion means an existing one, which is used as it is; any other value is refused before
// anything is changed. On success the caller receives ownership of the raw pointer.
kv::asset::TaskInterface* AnnotationTask::Factory(kv::asset::Container* container,
                                                  KevraneTaskLibrary* library) {
  if (!container) return nullptr;
  auto task = std::make_unique<AnnotationTask>(container, library);
  const QString& version = container->getApplicationVersion();
  if (!version.isEmpty() && version != QLatin1String(cTaskVersion)) return nullptr;
  if (version.isEmpty()) task->fillNewContainer();

  if (!taskservices::ClaimVisualContext(library, container->getContainerId())) return nullptr;
  // Set before bindContents so that if binding fails, destroying the unique_ptr runs the
  // destructor, which gives back the visual context just claimed.
  task->mOwnsVisualContext = true;
  if (!task->bindContents()) return nullptr;

  VisualContextInterface* visual =
      ContextOf(library)->editVisualContext(container->getContainerId());
  // The layer is initialized even when no visual context can be edited; it then gets a null
  // configuration context.
  task->mLayer->initializeVisualContext(visual ? visual->editConfContext() : nullptr, nullptr);
  return task.release();
}

// Adds one content of each type that bindContents looks up, since a second one of any of them
// would make TheOnly fail. Stamping the version makes the next Factory call treat the container as
// existing and not fill it again.
void AnnotationTask::fillNewContainer() {
  kv::asset::Container* container = editContainer();
  container->setName(QCoreApplication::translate("AnnotationTask", "Annotation task"));
  container->setDescription(QCoreApplication::translate("AnnotationTask", ""));
  container->setApplicationVersion(QString::fromLatin1(cTaskVersion));
  container->addContent(new MetaAnnotationList(), nullptr, false);
  container->addContent(new ApplicableConf(), nullptr, false);
  auto* visibility = new VisibilityModel();
  auto* layer = new LayerModel();
  layer->initializeWithServices(ServicesOf(mLibrary));
  container->addContent(visibility, nullptr, false);
  container->addContent(layer, nullptr, false);
  visibility->push_back(layer->getContentId());
}

bool AnnotationTask::bindContents() {
  const kv::asset::Container& container = *editContainer();
  mVisibility = TheOnly<VisibilityModel>(container);
  mLayer = TheOnly<LayerModel>(container);
  if (!mVisibility || !mLayer) return false;
  mList = TheOnly<MetaAnnotationList>(container);
  mApplicableConf = TheOnly<ApplicableConf>(container);
  return mList && mApplicableConf;
}

void AnnotationTask::getExportProfilBuilders(tExportProfilBuilders& builders) const {
  builders.emplace_back(MetaAnnotationProfilModel::cProfilType,
                        new ExportProfilOnlyBuilder<MetaAnnotationProfilModel>());
}

// Passes each annotation's two JSON maps through the customizer and writes both back, whether or
// not they changed. Ids that do not resolve to a MetaAnnotationModel are skipped. createPanel
// calls this once, before updatePanel hands the list to the panel, so the panel is attached to
// migrated contents.
void AnnotationTask::migrateStoredAnnotations() {
  kv::asset::Container* container = editContainer();
  MetaAnnotationCustomizer* customizer =
      mLibrary ? mLibrary->getMetaAnnotationCustomizer() : nullptr;
  if (!container || !mList || !customizer) return;
  for (const QByteArray& id : mList->getContentList()) {
    auto* annotation = container->getContent<MetaAnnotationModel>(id);
    if (!annotation) continue;
    QMap<QString, QVariant> json = annotation->getJsonContent();
    QMap<QString, QVariant> view = annotation->getAnnotation3DJsonContent(container);
    customizer->migrateMetaAnnotationJsonContent(annotation->getType(), json, view);
    annotation->setJsonContent(json);
    annotation->setAnnotation3DJsonContent(view, container, customizer);
  }
}

// Work is put off until the first activation, and mPrepared keeps later activations from replacing
// the panel or migrating again.
void AnnotationTask::createPanel() {
  if (mPrepared) return;
  MetaAnnotationCustomizer* customizer =
      mLibrary ? mLibrary->getMetaAnnotationCustomizer() : nullptr;
  mPanel = std::make_unique<AnnotationTaskWidget>(ServicesOf(mLibrary), customizer,
                                                  WidgetBuilder::GetWidgetBuilder());
  migrateStoredAnnotations();
  mPrepared = true;
}

// Adds nothing until the task has been activated once, because there is no panel before that.
void AnnotationTask::addContextMenuActions(QMenu* menu, const QPoint& position) const {
  if (mPanel) mPanel->addContextMenuActions(menu, position);
}

void AnnotationTask::onTaskActiveChanged(bool active) {
  if (active) {
    // Has to come first, as the context is handed mPanel.get() just below.
    createPanel();
    ContextInterface* context = ContextOf(mLibrary);
    if (context) {
      context->setActiveTaskWidget(mPanel.get());
      context->setActiveVisualContextId(getContainerId());
      // The stored contents went with a closed container.
      if (editContainer()) {
        if (mVisibility) context->setActiveVisibility(mVisibility->getContentId(), true);
        if (mApplicableConf) context->setActiveApplicableConfId(mApplicableConf->getContentId());
        if (mLayer) context->setActiveObjectGroup(mLayer->getContentId());
      }
    }
  }
  updatePanel(active);
}

// A task that was never activated has no panel and returns at once, so destroying it leaves the
// application's annotation editing state alone.
void AnnotationTask::updatePanel(bool active) {
  if (!mPanel) return;
  mPanel->setAnnotationTask(active ? this : nullptr);
  ContextInterface* context = ContextOf(mLibrary);
  // mList is not reset when the container closes, so editContainer() is tested before the pointer
  // is followed. When any condition fails, the panel gets a null session and empty ids.
  if (active && context && editContainer() && mList) {
    mPanel->setMetaAnnotationListId(context->editSession(false), getContainerId(),
                                    mList->getContentId());
  } else {
    mPanel->setMetaAnnotationListId(nullptr, QByteArray(), QByteArray());
  }
  ServicesInterface* services = ServicesOf(mLibrary);
  if (services && services->mGuiServices) services->mGuiServices->setAnnotationEditingEnabled(active);
  mPanel->setVisible(active);
}

} // namespace kv::client
