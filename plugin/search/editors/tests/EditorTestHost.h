#pragma once

// The neighbours of the filter editors without the viewer: a user session
// with the plug-in's context over it, one task holding a layer (an object
// group whose filters get the database adapter's implementations; its
// engine is not connected, so requests stay queued), the plug-in's common
// services with an action manager and an attribute dictionary of the
// test's own, a main widget of 1000 x 600 whose 3D view starts at x = 200,
// and a record of the toasts.

#include "FakeDictionary.h"

#include <LumerisPlugin/CommonEditorWidget.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/FilterEditorEnvironment.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalActionManager.h>
#include <KevraneDBAdapter/MetadataEngine.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include <QCoreApplication>
#include <QUndoStack>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace editortest {

/// The plug-in's common services, with the test's action manager and
/// dictionary in place of the application's and the loaded build's.
class EditorCommonServices : public kv::client::CommonServices {
public:
  EditorCommonServices() : CommonServices(nullptr) {
    of::ofBuildProperties build;
    build.initFromJson("{\"buildid\":\"b1\"}");
    setBuildProperties(build);
  }
  kv::client::AttributesDictionnaryInterface* getAttributesDictionnary() override { return &dictionary; }
  kal::kalActionManager* getActionManager() override { return &actions; }

  querytest::FakeDictionary dictionary;
  kal::kalActionManager actions{nullptr};
};

struct EditorTestHost {
  EditorTestHost() {
    qRegisterMetaType<kv::asset::tContainerId>("kv::asset::tContainerId");
    qRegisterMetaType<kv::asset::tContentId>("kv::asset::tContentId");
    session->initialize(nullptr);
    bundle.mCommonServices = &services;
    context = std::make_unique<kv::client::Context>(nullptr, session.get(), nullptr);
    bundle.mContext = context.get();
    services.actions.addAction(&update);
    task = new kv::asset::Container();
    session->editAssetSession()->addContainer(task, -1);
    layer = new kv::client::LayerModel();
    task->addContent(layer, nullptr, true);
    layer->createImplementation(&bundle, false);
    context->setActiveTask(task->getContainerId());
    context->setActiveObjectGroup(layer->getContentId());

    mainWidget.resize(1000, 600);
    view = new QWidget(&mainWidget);
    view->setGeometry(200, 40, 800, 560);
    mainWidget.show();
  }

  kv::client::FilterEditorEnvironment environment() {
    kv::client::FilterEditorEnvironment e;
    e.context = [this]() -> kv::client::ContextInterface* { return context.get(); };
    e.mainWidget = [this]() -> QWidget* { return &mainWidget; };
    e.graphicsView = [this]() -> QWidget* { return view; };
    e.commonServices = [this]() -> kv::client::CommonServicesInterface* { return &services; };
    e.guiServices = []() -> kv::client::GuiServicesInterface* { return nullptr; };
    e.toast = [this](const QString& text, int duration) { toasts << QStringLiteral("%1/%2").arg(text).arg(duration); };
    return e;
  }

  kv::asset::Session* assetSession() const { return session->editAssetSession(); }
  kv::client::FilterSet* root() const { return layer->editFilterSolver()->getRootFilter(); }
  /// A new filter of that type in the set `parent` (null: the root set).
  kv::client::Filter* add(kv::client::Filter::FilterType type,
                          kv::client::Filter::FilterId parent = kv::client::Filter::FilterId::null) {
    const kv::client::Filter::FilterId id = layer->createFilter(type, parent, -1, kv::client::Filter::FilterId::null, false);
    return root()->editFilter(id);
  }
  /// A new filter of that type in the root set holding `data` (of the
  /// build "b1").
  kv::client::Filter* add(kv::client::Filter::FilterType type, const QVariant& data, bool inverted = false) {
    kv::client::Filter* filter = add(type);
    kv::client::Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
    descriptor.setFilterData(data, "b1");
    descriptor.mInverted = inverted;
    filter->applyFilterDescriptorExceptId(descriptor);
    return filter;
  }
  /// Opens `editor` on `filter` of the root set, under the main widget.
  void open(kv::client::CommonEditorWidget& editor, const kv::client::Filter* filter) {
    editor.setEditedFilter(assetSession(), task->getContainerId(), layer->getContentId(), filter->getFilterId(),
                           root()->getFilterId());
    editor.showLinkedTo(&mainWidget);
  }
  int undoSteps() const { return services.actions.getUndoStack().count(); }

  /// Lets queued calls and the contexts' once-per-turn announcements go out.
  static void settle() {
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  }

  // The engine's adapter holds the filter manager that every implementation
  // registers with: it is made first and goes last.
  kv::client::MetadataEngine engine{QStringLiteral("kevrane"), nullptr};
  EditorCommonServices services;
  /// Registered, not owned, by the manager.
  kv::client::UpdateFilterAction update{&services.actions};
  kv::client::ServicesInterface bundle;
  std::unique_ptr<kv::client::Session> session = std::make_unique<kv::client::Session>();
  std::unique_ptr<kv::client::Context> context;
  kv::asset::Container* task = nullptr;
  kv::client::LayerModel* layer = nullptr;
  QWidget mainWidget;
  QWidget* view = nullptr;
  QStringList toasts;
};

} // namespace editortest
