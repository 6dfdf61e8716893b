// The plug-in's actions and menus, and the save prompt before the session is
// replaced or ended.
#include <LumerisPlugin/KevranePlugin.h>

#include <LumerisPlugin/AnnotationAction.h>
#include <LumerisPlugin/ClearanceSelectorToolAction.h>
#include <LumerisPlugin/ContentListInstances.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/CopyAnnotationAction.h>
#include <LumerisPlugin/ExportActions.h>
#include <LumerisPlugin/ScreenshotAction.h>
#include <LumerisPlugin/FormatDuration.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/InactivityController.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/MeasureAction.h>
#include <LumerisPlugin/CutPlaneAction.h>
#include <LumerisPlugin/QuickHideAction.h>
#include <LumerisPlugin/SaveAction.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/NewAction.h>
#include <LumerisPlugin/OpenAction.h>
#include <LumerisPlugin/OpenSessionAction.h>
#include <LumerisPlugin/CloneTasksAction.h>
#include <LumerisPlugin/ExportTasksAction.h>
#include <LumerisPlugin/ImportTasksAction.h>
#include <LumerisPlugin/AggregationAction.h>
#include <LumerisPlugin/CloudGetAction.h>
#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/SyncAction.h>
#include <LumerisPlugin/DeteteTaskAction.h>
#include <LumerisPlugin/ResetConsultationTaskAction.h>
#include <LumerisPlugin/ShowSessionAction.h>

#include <Drawing/BringToFrontAction.h>
#include <Drawing/CopyAction.h>
#include <Drawing/CreateAction.h>
#include <Drawing/DeleteAction.h>
#include <Drawing/PasteAction.h>
#include <Drawing/SendToBackAction.h>
#include <Drawing/UpdateAction.h>
#include <Drawing/UpdateParametersAction.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalMenu.h>
#include <TaskCore/AddRemoveAnnotationAction.h>
#include <TaskCore/Container.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FiltersMenu.h>
#include <TaskCore/GeometryExportAction.h>
#include <TaskCore/GotoAction.h>
#include <TaskCore/MetadataExportAction.h>
#include <TaskCore/PasteAnnotationAction.h>
#include <TaskCore/PasteContentToContentAction.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>
#include <TaskCore/UpdateCameraModelAction.h>
#include <qzGlView/qzMessageBox.h>

#include <QCoreApplication>
#include <QIcon>

#include <algorithm>

namespace kv {

namespace {

// The five undoable content-list actions over one model, in the order
// Create, Move, Remove, Clone, Paste. The texts are translated in the empty
// context.
struct ContentListTexts {
  // Goes into the action names, never into the displayed text. It has to differ for each model, or
  // two lists would register actions under the same names.
  const char* model;
  const char* create;
  const char* move;
  // Remove and Paste read the same for every model, so their texts are fixed in
  // addContentListActions and have no field here.
  const char* clone;
};

// Builds five actions for one Model and hands each to plugin.addAction, which registers it and
// records it for deletion in destroyActions. The services pointer is only borrowed. It is set
// before registration, so an action is never reachable through the manager without it; MoveAction
// is given none.
template <class Model>
void addContentListActions(KevranePlugin& plugin, const ContentListTexts& texts, kal::kalActionManager* manager,
                           client::ServicesInterface* services) {
  // The verb comes first, then the model: "Create" with "LayerModel" gives
  // "CreateLayerModelAction". Code that looks an action up by name has to spell it exactly this
  // way.
  const auto name = [&](const char* verb) {
    return QString::fromLatin1(verb) + QString::fromLatin1(texts.model) + QStringLiteral("Action");
  };
  // The English source is both the lookup key and the fallback, because translate returns it
  // unchanged when no translation is found. Rewording a text therefore also breaks its link to
  // existing translations.
  const auto text = [](const char* source) { return QCoreApplication::translate("", source); };
  auto* create = new client::CreateAction<Model>(name("Create"), text(texts.create), manager);
  create->mServices = services;
  plugin.addAction(create);
  plugin.addAction(new client::MoveAction<Model>(name("Move"), text(texts.move), manager));
  auto* remove = new client::RemoveAction<Model>(name("Remove"), text("Remove"), manager);
  remove->mServices = services;
  remove->setIcon(QIcon(QStringLiteral(":/icons/icons/delete.png")));
  plugin.addAction(remove);
  auto* clone = new client::CloneAction<Model>(name("Clone"), text(texts.clone), manager);
  clone->mServices = services;
  plugin.addAction(clone);
  auto* paste = new client::PasteContentToContentListAction<Model>(name("Paste"), text("Paste"), manager);
  paste->mServices = services;
  paste->setIcon(QIcon(QStringLiteral(":/icons/icons/paste.png")));
  plugin.addAction(paste);
}

} // namespace

// Creates the plug-in's whole set of actions and its filter menu. The bool argument is ignored.
// There is no check for an earlier call, so destroyActions and destroyMenus should run before this
// is called again, or a second set would be registered under the same names.
void KevranePlugin::createActions(bool) {
  kal::qzDMIApplication& application = getApplication();
  kal::kalActionManager* manager = application.getActionManager();
  // A plain pointer taken from mServicesInterface, which keeps ownership. The actions that store
  // it must be destroyed before the services are.
  client::ServicesInterface* services = mServicesInterface.get();

  // The name differs on purpose from "Quit", the action that onQuitActionTriggered looks up and
  // triggers. With a shared name the lookup could return this action, and the slot would trigger
  // itself.
  auto* quit = new kal::kalAction(QStringLiteral("QuitKevrane"), QCoreApplication::translate("MainWidget", "Quit"),
                                  manager);
  quit->setToolTip(QCoreApplication::translate("MainWidget", "Quit 3DAvavi Lumeris"));
  // The quit slot asks whether to save, then quits through the viewer.
  connect(quit, SIGNAL(triggered(bool)), this, SLOT(onQuitActionTriggered()));
  addAction(quit);
  // Two actions of the same class that differ only in the last argument. askSaveSession picks the
  // one it needs by the name "SaveAction", since the type alone could not tell them apart.
  addAction(new client::SaveAction(&application, false));
  addAction(new client::SaveAction(&application, true));
  addAction(new client::OpenAction(&application));
  addAction(new client::OpenSessionAction(&application));
  addAction(new client::NewAction(&application));
  addAction(new client::QuickHideAction(&application));
  addAction(new client::CopyAnnotationAction(&application));
  addAction(new client::PasteAnnotationAction(services, manager));
  addAction(new client::ExportTasksAction(services, &application));
  addAction(new client::ImportTasksAction(services, &application));
  addAction(new client::CloneTasksAction(services, &application));

  // The braces fill model, create, move and clone in that order. All four are plain strings, so
  // the compiler would not notice a swap. The six calls register thirty actions in total.
  addContentListActions<client::LayerModel>(*this, {"LayerModel", "Create layer", "Move layer", "Clone layer"},
                                            manager, services);
  addContentListActions<client::ExportBucketModel>(
      *this, {"ExportBucketModel", "Create export bucket", "Move export bucket", "Clone export bucket"}, manager,
      services);
  addContentListActions<client::ColorBucketModel>(
      *this, {"ColorBucketModel", "Create color bucket", "Move color bucket", "Clone color bucket"}, manager,
      services);
  addContentListActions<client::SlideModel>(*this, {"SlideModel", "Create slide", "Move slide", "Clone"}, manager,
                                            services);
  addContentListActions<client::CutPlaneModel>(
      *this, {"CutPlaneModel", "Create cut plane", "Move cut plane", "Clone cut plane"}, manager, services);
  addContentListActions<client::MetaAnnotationModel>(
      *this, {"MetaAnnotationModel", "Create meta annotation", "Move meta annotation", "Clone"}, manager, services);

  addAction(new client::CopyContentAction(services, manager));
  addAction(new client::PasteContentToContentAction(services, manager));
  addAction(new client::AddRemoveAnnotationAction(manager, services));
  addAction(new client::UpdateAction(manager));
  addAction(new client::GotoAction(mGuiServices.get(), manager));
  // The asset driver, like the services, is passed as a plain pointer and stays owned by the
  // plug-in, so it has to outlive the actions that use it.
  addAction(new client::SyncAction(manager, &application, services, mAssetDriver.get()));
  addAction(new client::CloudSearchAction(manager, services, mAssetDriver.get()));
  addAction(new client::CloudGetAction(manager, services, mAssetDriver.get()));
  addAction(new client::AggregationAction(manager, services, mAssetDriver.get()));
  addAction(new client::DeteteTaskAction(&application));
  addAction(new client::ResetConsultationTaskAction(&application));
  addAction(new client::ShowSessionAction(&application));

  addAction(new client::CreateLiteralFilterAction(manager, QString()));
  addAction(new client::CreateBoxFilterAction(services, manager));
  addAction(new client::CreateAttributeValuesFilterAction(manager, QString()));
  addAction(new client::CreatePartInstancesListFilterAction(manager));
  addAction(new client::CreateDynamicAttributeValuesFilterAction(manager));
  addAction(new client::CreateRangeFilterAction(manager));
  addAction(new client::CreateBooleanFilterAction(manager));
  addAction(new client::CreateHasFieldFilterAction(manager));
  addAction(new client::CreateAllPartInstancesFilterAction(manager));
  addAction(new client::CreateMetaBlockFilterAction(manager));
  addAction(new client::RemoveFilterAction(manager));
  addAction(new client::UpdateFilterAction(manager));
  addAction(new client::CopyFilterAction(manager));
  addAction(new client::MoveFilterAction(manager));

  addAction(new client::MeasureAction(&application));
  addAction(new client::CutPlaneAction(&application));
  addAction(new client::AnnotationAction(&application));
  addAction(new client::ClearanceSelectorToolAction(&application));
  addAction(new client::QuickExportAction(&application));
  addAction(new client::ScreenshotAction(&application));
  addAction(new client::GeometryExportAction(services, manager));
  addAction(new client::MetadataExportAction(services, manager));
  addAction(new client::UpdateCameraModelAction(services, manager));

  addAction(new drawing::controller::CreateAction(manager));
  addAction(new drawing::controller::UpdateAction(manager));
  addAction(new drawing::controller::UpdateParametersAction(manager));
  addAction(new drawing::controller::BringToFrontAction(manager));
  addAction(new drawing::controller::SendToBackAction(manager));
  addAction(new drawing::controller::DeleteAction(manager));
  addAction(new drawing::controller::PasteAction(manager));
  addAction(new drawing::controller::CopyAction(manager));

  // Menus are kept in mMenus, apart from the actions, and are freed by destroyMenus.
  addMenu(new client::FiltersMenu(services, manager));

  // This action exists in diagnostic mode only, so a lookup by its name can fail in a normal run.
  if (application.isDiagModeEnable()) {
    auto* stats = new kal::kalAction(QStringLiteral("ToggleQzStats"),
                                     QCoreApplication::translate("ToggleQzStats", ""), manager);
    stats->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    addAction(stats);
    // Has to follow addAction, which disables the action when its pDisable argument is true;
    // enabling it earlier could be undone there.
    stats->setEnabled(true);
    connect(stats, &QAction::triggered, this, &KevranePlugin::toggleQzStats);
  }
}

// Registers an action and takes ownership of it. Null is ignored. Pass each action once only:
// duplicates are not detected, and destroyActions deletes every entry of mActions.
void KevranePlugin::addAction(kal::kalAction* pAction, bool pDisable) {
  if (!pAction) return;
  if (pDisable) pAction->setEnabled(false);
  if (kal::kalActionManager* manager = getApplication().getActionManager()) manager->addAction(pAction);
  // Recorded even when there is no manager, so that the action is still deleted later.
  mActions.push_back(pAction);
}

// Works like addAction, but for menus: null is ignored, and the plug-in owns the menu until
// destroyMenus.
void KevranePlugin::addMenu(kal::kalMenu* pMenu) {
  if (!pMenu) return;
  if (kal::kalActionManager* manager = getApplication().getActionManager()) manager->addMenu(pMenu);
  mMenus.push_back(pMenu);
}

void KevranePlugin::destroyActions() {
  kal::kalActionManager* manager = getApplication().getActionManager();
  // Front first: the actions go in creation order.
  for (kal::kalAction* action : mActions) {
    // Unregister before deleting, otherwise the manager would be left with a pointer to a freed
    // action. Without a manager the action is still deleted.
    if (manager) manager->removeAction(action);
    delete action;
  }
  // Drops the freed pointers, which makes a second call harmless.
  mActions.clear();
}

void KevranePlugin::destroyMenus() {
  kal::kalActionManager* manager = getApplication().getActionManager();
  for (kal::kalMenu* menu : mMenus) {
    // Same order as for the actions: the manager lets go of the menu before it is freed.
    if (manager) manager->removeMenu(menu);
    delete menu;
  }
  mMenus.clear();
}

// Asks about saving, then triggers the manager's "Quit" action. That action is also passed to
// askSaveSession, so that after a Yes the save action can run it once done.
void KevranePlugin::onQuitActionTriggered() {
  kal::kalActionManager* manager = getApplication().getActionManager();
  QAction* quit = manager ? manager->getActionByName(QStringLiteral("Quit")) : nullptr;
  // No means either that nothing was unsaved or that the user declined to save, and quitting goes
  // ahead at once. On Yes the quit is left to the save action, and on Cancel nothing happens. A
  // forced exit offers no Cancel.
  if (askSaveSession(quit, !mForceExit) == QMessageBox::No && quit) quit->trigger();
}

void KevranePlugin::onForceExitApplication() {
  // Set before the call below, which reads the flag to decide whether Cancel is offered.
  mForceExit = true;
  onQuitActionTriggered();
}

// True as soon as one container reports unsaved changes. A missing session, an empty container
// list and null containers all count as nothing to save.
bool KevranePlugin::hasUnsavedModifications() const {
  const asset::Session* session = mSession ? mSession->editAssetSession() : nullptr;
  return session && std::any_of(session->getContainers().begin(), session->getContainers().end(),
                                [](const asset::Container* container) {
                                  return container && container->hasUnsavedModifications();
                                });
}

// Returns the user's answer, or No without showing a prompt when nothing is unsaved, so callers
// can treat No as permission to go on. pPostSaveAction is used only after a Yes, when it is handed
// to the save action; the caller should not trigger it as well.
QMessageBox::StandardButton KevranePlugin::askSaveSession(QAction* pPostSaveAction, bool pAllowCancel,
                                                          bool pDueToInactivity) {
  if (!hasUnsavedModifications()) return QMessageBox::No;

  const QString question = QCoreApplication::translate("kevranePlugin", "Would you save your current session ?");
  QString text;
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  // pAllowCancel wins over pDueToInactivity: if both are true, the user sees the plain question
  // with Yes, No and Cancel. The two closing messages appear only without Cancel.
  if (pAllowCancel) {
    text = question;
    buttons |= QMessageBox::Cancel;
  } else if (pDueToInactivity) {
    const client::InactivityController* controller =
        mKevraneWidget ? mKevraneWidget->getInactivityController() : nullptr;
    // Without a widget or controller the limit falls back to 0, so the message can still be built.
    const auto limit = static_cast<std::int64_t>(controller ? controller->getInactivityTimeout() : 0);
    // The text is translated with %1 still in it, because the lookup needs a constant key; the
    // duration is filled in afterwards.
    text = QCoreApplication::translate("",
                                       "You don't have interact with the application during %1, your connection "
                                       "with the 3D Trivo Lumeris server has been closed. The software will "
                                       "closed immediately.")
               .arg(QString::fromStdString(client::formatDuration(limit, 1, false))) +
           QStringLiteral("\n") + question;
  } else {
    text = QCoreApplication::translate("kevranePlugin", "You have been disconnected from the 3D Trivo server, "
                                                        "software will closed immediately.") +
           QStringLiteral("\n") + question;
  }
  const QMessageBox::StandardButton answer = qz::qzMessageBox::ShowMessage(
      QCoreApplication::applicationName(), text, buttons, getApplicationWidget(), QStringLiteral("textButton"));
  // No and Cancel go back unchanged and leave the save action untouched.
  if (answer != QMessageBox::Yes) return answer;

  kal::kalActionManager* manager =
      mCommonServices ? mCommonServices->getActionManager() : getApplication().getActionManager();
  // The cast gives null both when no action has this name and when it is of another type, so
  // neither case reaches the calls below.
  if (auto* save = manager ? qobject_cast<client::SaveAction*>(manager->getActionByName("SaveAction")) : nullptr) {
    // The follow-up has to be in place before trigger, which may run the save before it returns.
    save->setPostSaveAction(pPostSaveAction);
    save->trigger();
  }
  // Reports the user's choice, not whether the save succeeded.
  return QMessageBox::Yes;
}

} // namespace kv
