/*
 * Drives a task that shows the model through a layer, a visibility and a cut plane stored in its
 * container. The constructor adds the cut plane, initialize() creates the visual context, layer
 * and default filters, and activation makes these current in the context. reset() brings the
 * layer's root filter back to its first entry and applies the default filters again. Filter
 * changes run as actions on the application's action manager, so without a manager neither reset()
 * nor the default filters do anything.
 */
#include <LumerisPlugin/ConsultationTask.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/GeometricExportSettings.h>
#include <LumerisPlugin/ImageExportSettings.h>
#include <LumerisPlugin/MetadataExportSettings.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>

#include "PluginLog.h"

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ExportSettingsTabBuilderImpl.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/ImageProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/VisibilityModel.h>
#include <TaskCore/VisualContextInterface.h>

#include <QCoreApplication>
#include <QMatrix4x4>
#include <QVector4D>

namespace kv::client {

namespace {

// Set once the consultation layer has been built; never cleared, so the
// layer is built once per run.
bool sInitialized = false;

KevranePlugin* pluginOf(kal::qzDMIApplication* application) { return KevranePlugin::FromApplication(application); }

Context* contextOf(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = pluginOf(application);
  return plugin ? plugin->editContext() : nullptr;
}

kal::kalActionManager* managerOf(kal::qzDMIApplication* application) {
  return application ? application->getActionManager() : nullptr;
}

} // namespace

// The cut plane is deleted here when there is no container to take it; mCutPlane is set when the
// container accepts it, so users of it have to test for null.
ConsultationTask::ConsultationTask(kv::asset::Container* container, kal::qzDMIApplication* application)
    : TaskInterface(container), mApplication(application) {
  auto* cutPlane = new CutPlaneModel();
  cutPlane->setProperty("consultationCutPlane", true);
  cutPlane->setProperty("keepActive", false);
  if (container && container->addContent(cutPlane, nullptr, false)) mCutPlane = cutPlane;
  else if (!container) delete cutPlane;
  if (container && container->getName().isEmpty()) container->setName(QStringLiteral("Consultation"));
}

ConsultationTask::~ConsultationTask() {
  // At the plug-in's shut-down the context may already be gone.
  if (Context* context = contextOf(mApplication)) context->removeVisualContext(getContainerId());
  setTaskActive(false);
}

void ConsultationTask::getExportProfilBuilders(tExportProfilBuilders& builders) const {
  // Entries already in the list stay, so room is made for three more.
  builders.reserve(builders.size() + 3);
  builders.emplace_back(GeometricProfilModel::cProfilType,
                        new ExportSettingsTabBuilderImpl<GeometricExportSettings, GeometricProfilModel>());
  builders.emplace_back(ImageProfilModel::cProfilType,
                        new ExportSettingsTabBuilderImpl<ImageExportSettings, ImageProfilModel>());
  builders.emplace_back(MetadataProfilModel::cProfilType,
                        new ExportSettingsTabBuilderImpl<MetadataExportSettings, MetadataProfilModel>());
}

CutPlaneModel* ConsultationTask::getCutPlane() const { return mCutPlane.data(); }

bool ConsultationTask::IsInitialized() { return sInitialized; }

kv::asset::tContentId ConsultationTask::getLayerId() const {
  return mLayer ? mLayer->getContentId() : kv::asset::tContentId();
}

void ConsultationTask::initialize() {
  // The flag is shared by all instances: once one task has built the layer, another instance
  // returns here without making one.
  if (sInitialized) return;
  Context* context = contextOf(mApplication);
  kv::asset::Container* container = editContainer();
  if (!context || !container || !context->createVisualContext(getContainerId())) {
    pluginlog::Line(qz::DEBUG) << "Unable to create visual context";
    // The flag is still false here, so a later call can try again.
    return;
  }
  VisualContextInterface* visual = context->editVisualContext(getContainerId());
  auto* visibility = new VisibilityModel();
  auto* layer = new LayerModel();
  KevranePlugin* plugin = pluginOf(mApplication);
  layer->initializeWithServices(plugin ? plugin->editServicesInterface() : nullptr);
  layer->initializeVisualContext(visual ? visual->editConfContext() : nullptr, nullptr);
  container->addContent(visibility, nullptr, false);
  if (container->addContent(layer, nullptr, false)) {
    mLayer = layer;
    // The visibility lists the layer by content id, so it is filled after the container has
    // accepted the layer.
    visibility->push_back(layer->getContentId());
  }
  applyDefaultFilters();
  // The consultation cut plane starts at the centre of what is shown, in
  // the orientation it has.
  const KevraneDisplay* display = plugin ? plugin->getKevraneDisplay() : nullptr;
  if (display && mCutPlane) {
    const Wm4::Vector3<float> centre = display->getBvOfVisibleGeometries().Center;
    QMatrix4x4 transformation = mCutPlane->getTransformation();
    // Column 3 of a QMatrix4x4 holds the translation, hence the last component of 1.
    transformation.setColumn(3, QVector4D(centre.X(), centre.Y(), centre.Z(), 1.0f));
    mCutPlane->setTransformation(transformation);
  }
  sInitialized = true;
}

void ConsultationTask::applyDefaultFilters() {
  KevranePlugin* plugin = pluginOf(mApplication);
  CommonServices* services = plugin ? plugin->editCommonServices() : nullptr;
  AttributesDictionnaryInterface* dictionary = services ? services->getAttributesDictionnary() : nullptr;
  kal::kalActionManager* manager = managerOf(mApplication);
  if (!dictionary || !mLayer || !manager) return;
  const FilterSolver* solver = mLayer->getFilterSolver();
  const FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  // Runs on a root with exactly one filter, so default filters are not piled onto a set that
  // already has more.
  if (!root || root->getFilters().size() != 1) return;
  // services is not null here, because the dictionary was obtained through it.
  const of::ofBuildProperties* build = services->getBuildProperties();
  const QByteArray buildId = build ? QByteArray::fromStdString(build->getBuildId()) : QByteArray();
  for (const AttributesDictionnaryInterface::AttributeInfo& attribute : dictionary->getDictionnary()) {
    if (!attribute.mIsQuickSplitHelper || attribute.mValues.isEmpty()) continue;
    // An attribute "Phase" with the values A and B gives the list Phase, 1, A, B.
    QVariantList values{attribute.mName, 1};
    for (const QString& value : attribute.mValues) values.append(value);
    CreateAttributeValuesFilterAction create(manager, attribute.mName);
    create.setData(editContainer(), mLayer->getContentId(), Filter::FilterId(), Filter::Exclusion, values, buildId,
                   true);
    create.trigger();
  }
}

void ConsultationTask::reset() {
  kal::kalActionManager* manager = managerOf(mApplication);
  if (!mLayer || !manager) return;
  // Groups the removal and the new default filters between begin and end; there is no return
  // between the two, so the macro is closed.
  manager->beginCommandMacro(QCoreApplication::translate("", "Reset"));
  std::vector<Filter::FilterId> others;
  const FilterSolver* solver = mLayer->getFilterSolver();
  if (const FilterSet* root = solver ? solver->getRootFilter() : nullptr) {
    const std::list<Filter*>& filters = root->getFilters();
    // The first filter is kept. The size test matters for an empty list, where std::next(begin)
    // would step past the end. With filters F0, F1 and F2, the ids of F1 and F2 are collected.
    if (filters.size() > 1)
      for (auto filter = std::next(filters.begin()); filter != filters.end(); ++filter)
        others.push_back((*filter)->getFilterId());
  }
  // The removal works on the collected ids, not while walking the list it changes.
  BatchRemoveFilterAction remove(manager);
  remove.setData(editContainer(), mLayer->getContentId(), std::move(others));
  remove.trigger();
  // Comes after the removal, since applyDefaultFilters() returns early unless the root holds one
  // filter.
  applyDefaultFilters();
  manager->endCommandMacro();
}

void ConsultationTask::onTaskActiveChanged(bool active) {
  if (!active) return;
  Context* context = contextOf(mApplication);
  kv::asset::Container* container = editContainer();
  if (!context) return;
  context->setActiveVisualContextId(getContainerId());
  context->setActiveTaskWidget(nullptr);
  if (container) {
    const std::vector<VisibilityModel*> visibilities = container->getContentsOfType<VisibilityModel>();
    // Of several visibilities, the first one found becomes the active one.
    if (!visibilities.empty()) context->setActiveVisibility(visibilities.front()->getContentId(), true);
  }
  // Without a layer this passes a default-constructed id.
  context->setActiveObjectGroup(getLayerId());
  context->setActiveApplicableConfId(QByteArray());
}

} // namespace kv::client
