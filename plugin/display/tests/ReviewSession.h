#pragma once

// A review session for the display's visual states, shared by the tests and
// the benchmark: the plug-in's session, context (one visual context whose
// configuration shows `configured`), selection, key watcher and search
// results, a visual-state table without engine and a material manager of
// the software engine, with the composer over them. The groups' solvers and
// the configuration context are answered by the query model's stand-ins of
// the database adapter (QueryTestSupport.h), which cannot run without a
// build database; the adapter's filter manager exists unconnected, as it
// does before a build opens, because the visual context's configuration
// context registers with it. A set-up step that fails clears `ok`.

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KeyPressWatcher.h>
#include <LumerisPlugin/MaterialManager.h>
#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/VisualStateComposer.h>
#include <LumerisPlugin/VisualStateUpdater.h>

#include <KevraneDBAdapter/FilterManager.h>

#include <LiveGenGraphics/ofVisualStateTable.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/Session.h>
#include <TaskCore/VisibilityModel.h>

#include <qzRendering/qzMaterialStateTable.h>

#include "QueryTestSupport.h"

#include <QKeyEvent>

#include <cstdint>
#include <vector>

namespace displaytest {

inline kv::tGIIDVector Ids(kv::client::IdList::tValues values) {
  kv::tGIIDVector list;
  list.editList(kv::BuildSource) = std::move(values);
  return list;
}

struct ReviewSession {
  ReviewSession(const kv::tGIIDVector& configured, std::uint32_t instances) {
    querytest::EnsureApplication();
    table.initializeVisualStateTable(instances - 1);
    materials.setMaxGeometryInstanceId(instances - 1);
    materials.createNamedMaterials();
    session.initialize(nullptr);
    ok = context.createVisualContext("vc");
    context.setActiveVisualContextId("vc");
    conf = context.editConfContext();
    auto* backend = querytest::Attach<querytest::FakeConfImplementation>(*conf);
    backend->mGeometryInstances = configured;
    conf->setActiveConfs({"A"});
    backend->complete();
    ok = querytest::PumpUntil([&] { return conf->isVisibleGiidsAvailable(); }) && ok;
    composer.setSources({&context, &session, &selection, &keys, &search});
  }

  kv::asset::Container* openTask() {
    auto* container = new kv::asset::Container();
    ok = session.editAssetSession()->addContainer(container, -1) && ok;
    context.setActiveTask(container->getContainerId());
    return container;
  }
  /// A content of the task whose solver found `found`.
  template <class Group> Group* group(kv::asset::Container& task, const kv::tGIIDVector& found) {
    auto* content = new Group();
    ok = task.addContent(content, nullptr, true) && ok;
    content->initializeVisualContext(conf, nullptr);
    kv::client::FilterSolver& solver = *content->editFilterSolver();
    auto* backend = querytest::Attach<querytest::FakeSolverImplementation>(solver);
    backend->mGeometryInstances = found;
    solver.updateSolver(false);
    backend->complete();
    ok = querytest::PumpUntil([&] { return solver.isAsyncDocumentReady(); }) && solver.getResultsAsGIIDs() == found && ok;
    return content;
  }
  /// The active visibility model over the layers, in this order.
  kv::client::VisibilityModel* visibility(kv::asset::Container& task, const std::vector<kv::client::LayerModel*>& layers,
                                          QColor base = QColor(10, 20, 30)) {
    auto* model = new kv::client::VisibilityModel();
    ok = task.addContent(model, nullptr, true) && ok;
    for (auto* layer : layers) model->push_back(layer->getContentId());
    model->setBaseColor(base);
    context.setActiveVisibility(model->getContentId(), false);
    return model;
  }
  void pressTab(bool pressed) {
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QObject target;
    static_cast<QObject&>(keys).eventFilter(&target, &event); // as the application would
  }

  std::uint8_t state(std::uint32_t id) const { return table.getState(id); }
  /// 0xFFFF for an instance beyond the streamed table.
  std::uint16_t materialOf(std::uint32_t id) const {
    std::uint16_t value = 0xFFFF;
    materials.getStreamedTable().getMaterialIndex(id, value);
    return value;
  }

  bool ok = true;
  of::ofVisualStateTable table{nullptr};
  kv::client::VisualStateUpdater updater{&table, nullptr};
  kv::client::MaterialManager materials{nullptr};
  kv::kvimpl::FilterManager filterManager;
  kv::client::Session session;
  kv::client::Context context{nullptr, &session, nullptr};
  kv::client::Selection selection{nullptr};
  kv::client::KeyPressWatcher keys{nullptr};
  kv::client::SearchResultController search;
  kv::client::ConfContext* conf = nullptr;
  kv::tGIIDVector hidden;
  kv::client::VisualStateComposer composer{&updater, &materials};
  kv::client::VisualStateComposer::DisplayState display{&hidden, false, false};
};

} // namespace displaytest
