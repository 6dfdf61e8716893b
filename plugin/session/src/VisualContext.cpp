/*
 * Keeps the filters of the active task's layers, color buckets and export buckets tied to two
 * shared contexts, and requests a redraw when the result may have changed. Layers are solved
 * against the configuration context, and their solvers are then handed to the visibility context,
 * against which the buckets are solved. The listen methods attach to the currently active models
 * and solve what these already list; the slots handle later additions, removals and destruction.
 * The active ids are read only at the moment of a call, so a listen method has to run again after
 * its id changes.
 */
#include <LumerisPlugin/VisualContext.h>

#include <LumerisPlugin/ContentLookup.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <KevraneDBAdapter/ImplementationFactory.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/VisibilityContext.h>
#include <TaskCore/VisibilityModel.h>

#include <QStringList>
#include <QVariantMap>

#include <list>

namespace kv::client {

namespace {

// Gives the solver of each item of the list that is an `Item` the contexts
// and starts it.
template <class Item, class List>
void SolveListed(const kv::asset::Container& container, const List& list, ConfContext* conf,
                 VisibilityContext* visibility) {
  // Ids that do not resolve to the requested type are skipped. Layers are passed a configuration
  // context and no visibility context, buckets the reverse.
  for (const QByteArray& id : list.getContentList())
    if (auto* item = getContentAndDependencies<Item>(container, id)) {
      FilterSolver* solver = item->editFilterSolver();
      // The contexts go in before the solve, so that it runs against them.
      solver->setVisualContext(conf, visibility);
      solver->updateSolver(false);
    }
}

} // namespace

VisualContext::VisualContext(kal::qzDMIApplication* application, Context* context, Session* session)
    : mApplication(application), mContext(context), mSession(session) {
  implementationfactory::CreateAndAddConfContextImplementation(editConfContext());
  implementationfactory::CreateAndAddVisibilityContextImplementation(editVisibilityContext());
  // Starts with no active configuration. The signal is connected only afterwards, so this reset
  // does not reach onConfContextChanged.
  editConfContext()->setActiveConfs({});
  connect(editConfContext(), &ConfContext::confChanged, this, &VisualContext::onConfContextChanged);
}

VisualContext::~VisualContext() = default;

// Looked up afresh on each call, so the result follows a task switch. Null when the context or the
// session is missing; callers test for it before use.
kv::asset::Container* VisualContext::activeContainer() const {
  return mContext && mSession ? mSession->getContainer(mContext->getActiveTaskId()) : nullptr;
}

// Calling this again with the same active model changes nothing, which keeps the connections from
// doubling. If no model is found, the earlier one stays attached.
void VisualContext::listenColorsModel() {
  kv::asset::Container* container = activeContainer();
  if (!container) return;
  auto* model =
      getContentAndDependencies<ColorsModel>(*container, mContext->getActiveColorsModelId());
  if (!model || model == mColorsModel) return;
  // Drops every connection from the old model to this object, its destroyed signal included, so a
  // replaced model can no longer trigger these slots.
  if (mColorsModel) disconnect(mColorsModel, nullptr, this, nullptr);
  connect(model, &ColorsModel::added, this, &VisualContext::onColorAdded);
  // A move or a deletion leaves the remaining buckets' filters as they were, so a redraw is
  // enough; an added bucket must be solved first.
  connect(model, &ColorsModel::moved, this, &VisualContext::updateDisplay);
  connect(model, &ColorsModel::deleted, this, &VisualContext::updateDisplay);
  connect(model, &QObject::destroyed, this, &VisualContext::onListenColorModelDestroyed);
  mColorsModel = model;
  // Second pointer for the identity test in the destroyed slot: by the time QObject emits that
  // signal, the derived part of the model is already gone.
  mColorsModelObject = model;
  SolveListed<ColorBucketModel>(*container, *model, nullptr, editVisibilityContext());
}

void VisualContext::listenExportsModel() {
  kv::asset::Container* container = activeContainer();
  if (!container) return;
  auto* model = container->getContent<ExportsModel>(mContext->getActiveExportsModelId());
  if (!model || model == mExportsModel) return;
  if (mExportsModel) disconnect(mExportsModel, nullptr, this, nullptr);
  connect(model, &ExportsModel::added, this, &VisualContext::onExportAdded);
  connect(model, &QObject::destroyed, this, &VisualContext::onListenExportModelDestroyed);
  mExportsModel = model;
  mExportsModelObject = model;
  // Buckets already listed are solved right here; only those added later wait until they are
  // needed.
  SolveListed<ExportBucketModel>(*container, *model, nullptr, editVisibilityContext());
}

void VisualContext::listenVisibilityModel() {
  kv::asset::Container* container = activeContainer();
  if (!container) return;
  auto* model = container->getContent<VisibilityModel>(mContext->getActiveVisibilityId());
  if (!model || model == mVisibilityModel) return;
  if (mVisibilityModel) disconnect(mVisibilityModel, nullptr, this, nullptr);
  connect(model, &VisibilityModel::added, this, &VisualContext::onLayerAdded);
  connect(model, &VisibilityModel::deleted, this, &VisualContext::onVisibilityModelContentChanged);
  connect(model, &QObject::destroyed, this, &VisualContext::onListenVisibilityDestroyed);
  connect(model, &VisibilityModel::baseVisualStateChanged, this, &VisualContext::updateDisplay);
  connect(model, &VisibilityModel::baseColorChanged, this, &VisualContext::updateDisplay);
  mVisibilityModel = model;
  mVisibilityModelObject = model;
  // Layers are solved first, because the next call passes their solvers on to the visibility
  // context.
  SolveListed<LayerModel>(*container, *model, editConfContext(), nullptr);
  onVisibilityModelContentChanged();
}

// Rebuilds the complete solver list from the active model instead of patching it, so one path
// serves attaching, adding and deleting a layer.
void VisualContext::onVisibilityModelContentChanged() {
  kv::asset::Container* container = activeContainer();
  if (!container) return;
  const auto* model = container->getContent<VisibilityModel>(mContext->getActiveVisibilityId());
  if (!model) return;
  std::list<VisibilityContext::tSolver> solvers;
  // Solvers keep the order of the model's list, and each is paired with a flag that is true only
  // for visual state 2: layers with states 0, 2 and 1 give false, true, false.
  for (const QByteArray& id : model->getContentList())
    if (auto* layer = getContentAndDependencies<LayerModel>(*container, id))
      solvers.push_back({layer->editFilterSolver(), layer->getVisualState() == 2});
  // The second argument is true only when no layer supplied a solver. The list must be set before
  // prepareForFiltering, which would otherwise work from the previous one.
  editVisibilityContext()->setFilterSolvers(solvers, solvers.empty());
  editVisibilityContext()->prepareForFiltering();
  updateDisplay();
}

void VisualContext::onLayerAdded(const kv::asset::tContentId& id) {
  kv::asset::Container* container = activeContainer();
  auto* layer = container ? getContentAndDependencies<LayerModel>(*container, id) : nullptr;
  if (!layer) return;
  layer->initializeVisualContext(editConfContext(), nullptr);
  // The new layer is solved on its own; the others keep their results, and only the list holding
  // them is rebuilt.
  layer->editFilterSolver()->updateSolver(false);
  onVisibilityModelContentChanged();
}

// Only the new bucket is solved, against the visibility context as it stands; the layers are not
// touched.
void VisualContext::onColorAdded(const kv::asset::tContentId& id) {
  kv::asset::Container* container = activeContainer();
  auto* bucket = container ? getContentAndDependencies<ColorBucketModel>(*container, id) : nullptr;
  if (!bucket) return;
  bucket->initializeVisualContext(nullptr, editVisibilityContext());
  bucket->editFilterSolver()->updateSolver(false);
}

void VisualContext::onExportAdded(const kv::asset::tContentId& id) {
  kv::asset::Container* container = activeContainer();
  // An export bucket is solved when an export asks for it, not before.
  auto* bucket = container ? getContentAndDependencies<ExportBucketModel>(*container, id) : nullptr;
  if (bucket) bucket->initializeVisualContext(nullptr, editVisibilityContext());
}

void VisualContext::onListenVisibilityDestroyed(QObject* object) {
  // The pointers are cleared only if the destroyed object is still the remembered one, so a newer
  // model is not forgotten by mistake. Clearing them also lets the next listen call attach without
  // disconnecting from a dead object.
  if (object == mVisibilityModelObject) {
    mVisibilityModel = nullptr;
    mVisibilityModelObject = nullptr;
  }
  updateDisplay();
}

void VisualContext::onListenColorModelDestroyed(QObject* object) {
  if (object == mColorsModelObject) {
    mColorsModel = nullptr;
    mColorsModelObject = nullptr;
  }
  updateDisplay();
}

void VisualContext::onListenExportModelDestroyed(QObject* object) {
  if (object == mExportsModelObject) {
    mExportsModel = nullptr;
    mExportsModelObject = nullptr;
  }
  updateDisplay();
}

void VisualContext::updateDisplay() {
  // Without a plugin for the application the request is silently dropped.
  if (KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication))
    plugin->requestUpdateDisplay("VisualContext");
}

// Publishes the active configuration ids to the scripts as a string list: ids "a" and "b" become
// the list a, b under sConfContext. With none active, an empty list is still published.
void VisualContext::onConfContextChanged() {
  const ConfContext* conf = getConfContext();
  if (!conf) return;
  QStringList active;
  for (const std::string& id : conf->getActiveConfs()) active.append(QString::fromStdString(id));
  if (KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication))
    plugin->declareScriptGlobals({{QStringLiteral("sConfContext"), active}});
}

// Only activation does something, refreshing the configuration context; passing false leaves
// everything as it is.
void VisualContext::setActive(bool active) {
  if (active) editConfContext()->updateConfContext();
}

} // namespace kv::client
