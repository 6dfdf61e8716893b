/*
 * Runs the application's frameless main window: the header, the 3D area with its tool bar, and the
 * panels and pop-ups around them. The constructor builds what needs no loaded data;
 * initializeActions, initializeWidget and onDmuLoaded add the rest, with guards against making
 * parts twice. After connectHeader, signals of the session and its contexts lead to slots that
 * compute the header texts again from the current state. onApplicationStatusChanged disables most
 * of the window while work is running, and eventFilter keeps tool panels and filter editors from
 * covering one another. Several parts hold plain pointers to others, so the order in the
 * destructor matters.
 */
#include <LumerisPlugin/KevraneWidget.h>

#include <LumerisPlugin/ApplicationStatusWidget.h>
#include <LumerisPlugin/AttributeEditorWidget.h>
#include <LumerisPlugin/BoxEditorEnvironment.h>
#include <LumerisPlugin/BoxFilterEditorWidget.h>
#include <LumerisPlugin/ClearanceSelectorTool.h>
#include <LumerisPlugin/CommonEditorWidget.h>
#include <LumerisPlugin/CreateFilterEditorWidget.h>
#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/ConfigurationSelectorWidget.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/DisableKevraneWidgetFunctor.h>
#include <LumerisPlugin/FilterEditorEnvironment.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/HeaderStatus.h>
#include <LumerisPlugin/InactivityController.h>
#include <LumerisPlugin/InformationWidget.h>
#include <LumerisPlugin/CutPlaneWidget.h>
#include <LumerisPlugin/MeasureWidget.h>
#include <LumerisPlugin/MetaBlockEditorWidget.h>
#include <LumerisPlugin/RangeEditorWidget.h>
#include <LumerisPlugin/LiteralEditorWidget.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/ConflictWidget.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/OpenSessionAction.h>
#include <LumerisPlugin/SessionSettingsModel.h>
#include <LumerisPlugin/SearchEditWidget.h>
#include <LumerisPlugin/SessionWidget.h>
#include <LumerisPlugin/SettingsDialog.h>
#include <LumerisPlugin/TabSessionWidget.h>
#include <LumerisPlugin/TaskbarProgress.h>
#include <LumerisPlugin/kv3DWidget.h>

#include "PluginLog.h"
#include "ui_KevraneWidget.h"

#include <3DAvaviSearch/kalDMCompleter.h>
#include <AppWidgetKit/PlainText.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/kalResizeInterface.h>
#include <KalKernel/qzDMRenderer.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalViewer/KalActionAccordionWidget.h>
#include <LumerisWidgets/CutPlaneItem.h>
#include <LumerisWidgets/FilterContainer.h>
#include <LumerisWidgets/WidgetBuilder.h>
#include <LumerisTasks/MetaAnnotationWidget.h>
#include <LumerisTasks/SlideWidget.h>

#include <AppWidgetKit/AboutDialog.h>
#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <AppWidgetKit/MessageWidget.h>
#include <JsonKit/Json2Variant.h>
#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <qzGlView/qzAspectRatioLayout.h>
#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzGlView/qzLoaderWidget.h>
#include <qzGlView/qzMessageBox.h>
#include <qzGlView/qzMovableObject.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QSizeGrip>
#include <QTextDocument>
#include <QTimer>
#include <QSplitter>
#include <QStyle>
#include <QUndoStack>
#include <QUrl>

#include <algorithm>

namespace kv::client {

namespace {

// Both keys are written by saveState and read by restoreWindowGeometry. A changed key makes the
// window forget the geometry users have stored.
const QString kGeometryKey = QStringLiteral("KevraneWidget/geometry");
const QString kMaximizedKey = QStringLiteral("KevraneWidget/maximized");

// Sets the style class of a header widget and applies it again, as a
// property change alone does not restyle.
void setTextClass(QWidget* widget, bool italic) {
  widget->setProperty("class", QStringList{italic ? QStringLiteral("textItalic") : QStringLiteral("textNormal")});
  widget->setStyleSheet(widget->styleSheet());
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

// Removes and deletes an action of the manager's, when it has one of that
// name.
void deleteNamedAction(kal::kalActionManager* actions, const char* name) {
  // The action leaves the manager before it is deleted, so a later lookup by this name cannot
  // return a dead pointer.
  if (!actions) return;
  if (kal::kalAction* action = actions->getActionByName(name)) {
    actions->removeAction(action);
    delete action;
  }
}

// Deletes one of this widget's actions, taking it out of the manager only
// when the manager holds this very action: it removes by name, and a
// second window's action of the same name was never registered.
void deleteOwnAction(kal::kalActionManager* actions, kal::kalAction* action) {
  if (!action) return;
  if (actions && actions->getActionByName(action->getActionStdName()) == action) actions->removeAction(action);
  delete action;
}

// The tool bar, left to right; empty names are separators. "XRay" needs the
// OpenGL engine.
const char* const kToolBarActions[] = {"XRay", "centerCamera", "changeNavigationMode", "annotationAction", "",
                                       "measureaction", "cutplaneaction", "clearanceSelectorToolAction", "",
                                       "quickexportaction"};

// A splitter of two frames that cannot be collapsed.
QSplitter* makeSplitter(Qt::Orientation orientation, QWidget* first, QWidget* second, int firstStretch,
                        int secondStretch) {
  // The splitter has no parent yet and gets one when the caller adds it to a layout; the two
  // frames move out of their former parent into it. With opaque resizing off, the frames change
  // size when the handle is released rather than all through the drag.
  auto* splitter = new QSplitter(orientation);
  splitter->setOpaqueResize(false);
  splitter->insertWidget(0, first);
  splitter->insertWidget(1, second);
  splitter->setCollapsible(0, false);
  splitter->setCollapsible(1, false);
  splitter->setStretchFactor(0, firstStretch);
  splitter->setStretchFactor(1, secondStretch);
  return splitter;
}

} // namespace

KevraneWidget::KevraneWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::FramelessWindowHint), mForm(std::make_unique<Ui::KevraneWidget>()),
      mApplication(application) {
  mDisabler = new DisableKevraneWidgetFunctor(this);
  // Has to come before the lines below, since they all reach for frames and buttons that the form
  // creates here.
  mForm->setupUi(this);
  mTaskbarProgress = std::make_unique<TaskbarProgress>(this);

  // The header drags the frameless window. Maximising stays with the
  // window state (the maximise button, `changeEvent`), so the mover does
  // not maximise on a double click.
  mMovableObject = new qz::qzMovableObject(this);
  mMovableObject->setAnchorObject(mForm->headerFrame, this);
  mMovableObject->setExpandOnDlbClick(false);

  mMainSplitter = makeSplitter(Qt::Horizontal, mForm->panelFrame, mForm->primaryFrame, 1, 5);
  mForm->mainFrame->layout()->addWidget(mMainSplitter);
  mPanelSplitter = makeSplitter(Qt::Vertical, mForm->toolsFrame, mForm->informationFrame, 1, 1);
  // Gives the tools 60 percent and the information frame 40 percent: at a height of 1000 that is
  // 600 and 400. The local variable hides the method of the same name, hence the explicit this.
  const float height = static_cast<float>(this->height());
  mPanelSplitter->setSizes({static_cast<int>(0.6f * height), static_cast<int>(0.4f * height)});
  mForm->panelFrame->layout()->addWidget(mPanelSplitter);

  // The grip is the last item of the status frame. insertIntoToolBar and initializeWidget count
  // their positions from the end of that layout and rely on it.
  mSizeGrip = new QSizeGrip(this);
  mSizeGrip->setObjectName(QStringLiteral("sizeGrip"));
  mForm->statusFrame->layout()->addWidget(mSizeGrip);

  // The 3D widget keeps the aspect ratio asked for, centred in its area.
  delete mForm->centralWidget->layout();
  // A widget refuses a second layout while it still has one, which is why the form's own layout is
  // deleted first.
  mCentralLayout = new qz::qzAspectRatioLayout(0.0f, 0, nullptr);
  mForm->centralWidget->setLayout(mCentralLayout);
  m3DWidget = new kv3DWidget(application, mForm->centralWidget);
  mCentralLayout->addWidget(m3DWidget);
  // A resize of the 3D widget is the one source of the calls to the resize listeners; the tool
  // panels are placed again on the same occasion.
  connect(m3DWidget, &kv3DWidget::widget3Dresize, this, &KevraneWidget::on3DResizeEvent);
  mDeclarativeManager = new DeclarativeManager(m3DWidget, this);
  connect(mDeclarativeManager, &DeclarativeManager::cancelled, this, &KevraneWidget::onCancelled);

  // The task tabs join the menu row at once and show with the header.
  mTabSessionWidget = new TabSessionWidget(application, mForm->sessionFrame);
  mForm->tabSessionContainer->addWidget(mTabSessionWidget);
  mTabSessionWidget->hide();

  mForm->confWarningLabel->setToolTip(tr("The active configurations are not among the task's configurations"));
  mForm->confWarningLabel->hide();
  mForm->confLoaderWidget->hide();
  mForm->connectionMode->hide();
  mForm->bottomHeaderFrame->setStyleSheet(headerstatus::taskLineStyleSheet(QString()));
  // There is no session or context yet, so these two calls give the header the texts for "nothing
  // open".
  onConfcontextChanged();
  onSessionNameChanged();
  setWindowTitle(QCoreApplication::applicationName());
  // Paired with the call in the destructor, as the application would otherwise keep a pointer to a
  // dead window.
  if (mApplication) mApplication->registerAppEventListener(this);
  // A shown central widget hides the tool panels (see eventFilter).
  mForm->centralWidget->installEventFilter(this);
}

// The parts are deleted by hand because QWidget removes remaining children only after this body
// has run and the members are gone. A child that then called back, for example to leave
// mResizeListeners, would touch a destroyed vector.
KevraneWidget::~KevraneWidget() {
  // The task tabs leave the resize listeners while this widget is whole.
  delete mTabSessionWidget;
  mTabSessionWidget = nullptr;
  // Their threads and scene objects go while the plug-in's objects still live.
  delete mSearchEditWidget;
  delete mMeasureWidget;
  delete mCutPlaneWidget;
  delete mClearanceSelectorTool;
  // The editors give their value buttons back to the pool before it goes.
  for (const FilterEditor& known : mFilterEditors) delete known.editor.data();
  mWidgetBuilder.reset();
  mSettingsDialog.reset();
  if (mApplication) mApplication->unregisterAppEventListener(this);
  kal::kalActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
  // Null when initializeActions never got as far as making it; deleteOwnAction accepts that.
  deleteOwnAction(actions, mCenterCameraAction);
  // The configuration actions belong to whoever registered them; without
  // them there is nothing to delete.
  deleteNamedAction(actions, "NewConfigurationAction");
  deleteNamedAction(actions, "EditConfigurationAction");
  deleteOwnAction(actions, mQuitAction);
  delete mInactivityController;
  // The accordions watch their actions: they go before the actions' owners.
  for (kal::KalActionAccordionWidget* accordion : mToolBarWidgets) delete accordion;
  delete mDisabler;
  delete mApplicationStatusWidget; // application status: gives the log handler back
  // The overlay's 2D editor leaves the resize listeners while this widget
  // is whole.
  delete mDeclarativeManager;
  mDeclarativeManager = nullptr;
}

// The engine is handed over before the camera and navigation are set up. While the 3D widget has
// no navigation manager, centerCamera logs a warning and does nothing.
void KevraneWidget::initialize3DWidget(qz::qzEngineInterface* engine) {
  m3DWidget->setEngine(engine);
  m3DWidget->initializeCameraAndNavigation();
}

void KevraneWidget::initializeActions() {
  kal::kalActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
  // mQuitAction doubles as the mark that this has run. Without an action manager nothing is
  // marked, so a later call can still do the work.
  if (mQuitAction || !actions) return;
  mCenterCameraAction = new kal::kalAction(QStringLiteral("centerCamera"), tr("Center camera"), actions);
  kal::kalAction::tStateVisualizationMap states;
  states.insert(0, {QCoreApplication::translate("ViewerApp", "Center Camera"),
                    QIcon(QStringLiteral(":/states/States/centerCamera.png"))});
  mCenterCameraAction->setStateVisualizationMap(states);
  mCenterCameraAction->setShortcut(QKeySequence(Qt::Key_Space));
  // Button, shortcut and notifyAppEvent all go through this one action, so they move the camera in
  // the same way.
  connect(mCenterCameraAction, &QAction::triggered, this, &KevraneWidget::centerCamera);
  actions->addAction(mCenterCameraAction);

  mQuitAction = new kal::kalAction(QStringLiteral("Quit"), QCoreApplication::translate("MainWidget", "Quit"), actions);
  mQuitAction->setToolTip(QCoreApplication::translate("MainWidget", "Quit 3DAvavi Lumeris"));
  // The viewer's "Quit" ends the application; asking to save comes first,
  // on the plug-in's quit path (the close button, the plug-in's quit action).
  connect(mQuitAction, &QAction::triggered, this, &KevraneWidget::closeWidget);
  actions->addAction(mQuitAction);

  // A missing renderer counts as "not OpenGL", and the "XRay" button is then left out.
  const kal::qzDMRenderer* renderer = mApplication->getDMRenderer();
  const bool openGl = renderer && renderer->getEngineType() == kal::qzDMRenderer::DeferredEngine;
  // Names without a registered action are passed over silently. Actions from elsewhere therefore
  // have to be in the manager before this loop, just as "centerCamera" was added above.
  for (const char* name : kToolBarActions) {
    if (!*name) {
      addToolBarSeparator();
      continue;
    }
    if (!openGl && qstrcmp(name, "XRay") == 0) continue;
    if (kal::kalAction* action = actions->getActionByName(name)) addToolBarAccordion(action);
  }
}

void KevraneWidget::insertIntoToolBar(QWidget* widget) {
  // The cast relies on the status frame of the form having a box layout. New widgets go before the
  // last two items: with 4 items the index is 2, and the next call sees 5 items and uses 3, so
  // calls in a row keep their order from left to right.
  auto* layout = static_cast<QBoxLayout*>(mForm->statusFrame->layout());
  layout->insertWidget(layout->count() - 2, widget);
}

void KevraneWidget::addToolBarAccordion(kal::kalAction* action) {
  auto* accordion = new kal::KalActionAccordionWidget(action, mForm->statusFrame);
  // This name is the key by which the accordion is found later: onToolbarActionChanged compares it
  // with the action, onDmuLoaded looks for "annotationAction", and placePopups searches for the
  // button that a panel belongs to.
  accordion->setObjectName(action->getActionStdName());
  for (QPushButton* button : accordion->findChildren<QPushButton*>())
    button->setProperty("class", QStringLiteral("iconButton"));
  // Copies the state of the moment; the changed signal connected below carries later changes over.
  accordion->setEnabled(action->isEnabled());
  insertIntoToolBar(accordion);
  connect(action, &QAction::changed, this, &KevraneWidget::onToolbarActionChanged);
  // The accordion keeps a plain pointer to its action, which may belong to
  // another window (a second window shows the first one's "centerCamera"):
  // it goes with the action.
  connect(action, &QObject::destroyed, accordion, [this, accordion] { removeToolBarAccordion(accordion); });
  mToolBarWidgets.push_back(accordion);
  // The class properties take effect only when the style sheet is applied again.
  mForm->statusFrame->setStyleSheet(mForm->statusFrame->styleSheet());
}

// Reached from the action's destroyed signal and from onDmuLoaded. An accordion that is no longer
// listed is left alone, so a second call does no harm.
void KevraneWidget::removeToolBarAccordion(kal::KalActionAccordionWidget* accordion) {
  const auto found = std::find(mToolBarWidgets.begin(), mToolBarWidgets.end(), accordion);
  if (found == mToolBarWidgets.end()) return;
  // Erased before the deletion, so that neither onToolbarActionChanged nor the destructor's loop
  // can meet a dead accordion.
  mToolBarWidgets.erase(found);
  delete accordion;
}

void KevraneWidget::addToolBarSeparator() {
  auto* separator = new QWidget(this);
  separator->setFixedSize(9, 22);
  separator->setProperty("class", QStringLiteral("vLine"));
  insertIntoToolBar(separator);
  // Setting a style sheet styles the widget again, and the class property set above is taken into
  // account then.
  separator->setStyleSheet(styleSheet());
}

void KevraneWidget::onToolbarActionChanged() {
  // sender() is set only while a signal is being delivered, so a direct call of this slot finds no
  // action and returns.
  const auto* action = qobject_cast<const kal::kalAction*>(sender());
  if (!action) return;
  for (kal::KalActionAccordionWidget* accordion : mToolBarWidgets)
    if (accordion->objectName() == action->getActionStdName()) accordion->setEnabled(action->isEnabled());
}

void KevraneWidget::initializeWidget() {
  if (mWidgetInitialized) return;
  // Set before the work starts, so that a call arriving while the widgets are being made cannot
  // make them a second time.
  mWidgetInitialized = true;

  mPowerSavingIndicator = new QLabel(this);
  mPowerSavingIndicator->setObjectName(QStringLiteral("powerSavingIndicator"));
  mPowerSavingIndicator->setToolTip(tr("Power Saving Mode:\n- Reduce 3D update\n- Disable selection pulse color"));
  mPowerSavingIndicator->setPixmap(
      QPixmap(QStringLiteral(":/icons/icons/leaf.png")).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  mPowerSavingIndicator->setFixedSize(28, 28);
  // The wish may have come through setPowerSavingIndicatorVisible before the label existed; it was
  // kept in the member and takes effect here.
  mPowerSavingIndicator->setVisible(mPowerSavingShown);
  auto* toolBar = static_cast<QBoxLayout*>(mForm->statusFrame->layout());
  // One before the end, which is just left of the size grip: with 8 items the index is 7. The
  // status widget is inserted by the same rule afterwards and so lands between this indicator and
  // the grip.
  toolBar->insertWidget(toolBar->count() - 1, mPowerSavingIndicator);
  // Application status: log counts and lost connections, before the size grip.
  mApplicationStatusWidget = new ApplicationStatusWidget(mApplication, mForm->statusFrame);
  mApplicationStatusWidget->setObjectName(QStringLiteral("applicationStatusWidget"));
  toolBar->insertWidget(toolBar->count() - 1, mApplicationStatusWidget);
  // The search field, in the menu row; its list floats over this widget.
  KevranePlugin* owner = mApplication ? KevranePlugin::FromApplication(mApplication) : nullptr;
  // The search field is made even without a plug-in or its services; it then receives a null
  // completer.
  CommonServices* services = owner ? owner->editCommonServices() : nullptr;
  mSearchEditWidget = new SearchEditWidget(mApplication, services ? services->getCompleter() : nullptr, mForm->searchFrame);
  mForm->searchFrame->layout()->addWidget(mSearchEditWidget);
  // The plug-in's tasks borrow from the pool as soon as they are shown.
  makeWidgetBuilder();

  // The entry texts are not translated.
  mHelpMenu = new QMenu(this);
  connect(mHelpMenu->addAction(QStringLiteral("User manual")), &QAction::triggered, this,
          &KevraneWidget::showUserManual);
  mHelpMenu->addSeparator();
  connect(mHelpMenu->addAction(QStringLiteral("About")), &QAction::triggered, this,
          &KevraneWidget::onAboutActionTriggered);
  mForm->helpButton->setMenu(mHelpMenu);
  // Its pages edit the application's settings.
  if (mApplication) mSettingsDialog = std::make_unique<SettingsDialog>(mApplication);
  mAboutDialog = new AboutDialog(mApplication, this);
  // A top-level dialog of its own, as the window it tells about.
  mInformationWidget = std::make_unique<InformationWidget>(mApplication);
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  mConflictWidget = std::make_unique<ConflictWidget>(plugin ? plugin->editServicesInterface() : nullptr);
  mIdCardManager = std::make_unique<IdCardManager>(mApplication, nullptr);
  mIdCardManager->initializeWidgetPool();

  // Without an account database there is no message pop-up, so onClientMessage and
  // on_mailButton_clicked test the pointer first. Qt::Tool makes it a window of its own despite
  // its parent, hence the global coordinates used to place it.
  if (plugin && plugin->editAccountDatabase()) {
    mMessageWidget = new MessageWidget(plugin->editAccountDatabase(), this, Qt::Tool | Qt::FramelessWindowHint);
    mMessageWidget->setObjectName(QStringLiteral("messageWidget"));
    mMessageWidget->setUserId(plugin->getCurrentAccountId());
    mMessageWidget->hide();
  }

  mConfigurationSelector = new ConfigurationSelectorWidget(mApplication, this);
  // The value is passed before the signal is connected, so this first setting does not come back
  // to setAutoSwitchEnabled.
  mConfigurationSelector->setAutoSwitchEnabled(mAutoSwitch);
  connect(mConfigurationSelector, &ConfigurationSelectorWidget::autoSwitchChanged, this,
          &KevraneWidget::setAutoSwitchEnabled);
  connectConfigurationSelector();

  // The strip of the active object group's filters, above the 3D view; it
  // shows itself while there is such a group.
  mFilterContainer = new FilterContainer(owner ? owner->editServicesInterface() : nullptr, mForm->centralWidget);
  mFilterContainer->setObjectName(QStringLiteral("filterContainer"));
  mFilterContainer->hide();
  static_cast<QBoxLayout*>(mForm->primaryFrame->layout())->insertWidget(0, mFilterContainer);
  // Connected after the strip's own slot: a group made active while the
  // session page covers the view waits for `showSessionView`.
  ServicesInterface* tasks = owner ? owner->editServicesInterface() : nullptr;
  // With the strip as context object the connection ends when the strip is deleted, and the lambda
  // cannot run with a dead mFilterContainer.
  if (ContextInterface* context = tasks ? tasks->mContext : nullptr)
    connect(context, &ContextInterface::activeObjectGroupChanged, mFilterContainer, [this] {
      if (mSessionViewShown) mFilterContainer->hide();
    });

  mTabSessionWidget->show();
  placePopups();
}

// Called from initializeWidget and from onDmuLoaded; the first call makes the pool and later ones
// keep it, because editors may still hold widgets borrowed from it.
void KevraneWidget::makeWidgetBuilder() {
  if (mWidgetBuilder) return;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  mWidgetBuilder = std::make_unique<WidgetBuilder>(plugin ? plugin->editServicesInterface() : nullptr, this);
  mWidgetBuilder->registerWidgetFactory<SlideWidget>(nullptr);
  mWidgetBuilder->registerWidgetFactory<MetaAnnotationWidget>(nullptr);
  mWidgetBuilder->registerWidgetFactory<CutPlaneItem>(nullptr);
}

void KevraneWidget::setProgress(float progress) {
  mProgress = progress;
  mTaskbarProgress->setProgress(progress);
  mDeclarativeManager->setProgress(progress);
}

// Brings the taskbar, the overlay and the disabled state of the window in line with the new
// status. The first part only chooses the taskbar display: a status outside the listed cases stops
// the progress there, yet anything but idle still disables the window below.
void KevraneWidget::onApplicationStatusChanged(kal::qzDMIApplication::AppStatus status) {
  mStatus = status;
  switch (status) {
  case kal::qzDMIApplication::AppStatusImporting:
  case kal::qzDMIApplication::AppStatusStoring:
  case kal::qzDMIApplication::AppStatusExporting:
    mTaskbarProgress->start();
    break;
  case kal::qzDMIApplication::AppStatusCancelling:
    mTaskbarProgress->setError();
    break;
  default:
    mTaskbarProgress->stop();
    break;
  }
  mDeclarativeManager->setApplicationStatus(status);
  mMovableObject->setAllowResize(status == kal::qzDMIApplication::AppStatusIdle);
  // Set again on each change, because mApplicationStatusWidget does not exist until
  // initializeWidget. While work is running the user can still turn the view, close or minimise
  // the window, and open the information dialog.
  mDisabler->setWhiteList({m3DWidget, mForm->closeButton, mForm->minimizeButton, mForm->informationButton,
                           mApplicationStatusWidget}); // application status
  if (status != kal::qzDMIApplication::AppStatusIdle) {
    kal::kalGUIPlugin* plugin = mApplication ? mApplication->getGuiPlugin() : nullptr;
    mDisabler->setBackgroundEventHandler(plugin ? plugin->getBackgroundEventHandler() : nullptr);
    // Qt disables children together with their parent, so the branches that lead to white-listed
    // widgets are marked before the disabling pass goes through the tree.
    mDisabler->markWhiteListedBranches(this, nullptr);
    mDisabler->disableWidgets(this);
    // The disabled size grip also keeps the window from being resized.
    QCoreApplication::instance()->installEventFilter(mDisabler);
  } else {
    // The application-wide filter goes first, then the widgets come back to life.
    QCoreApplication::instance()->removeEventFilter(mDisabler);
    mDisabler->restoreWidgets(this);
  }
}

void KevraneWidget::onCancelled() {
  if (!mApplication) return;
  // The status changes before the updaters are told to stop; as Cancelling, it is what
  // onApplicationStatusChanged shows as an error in the taskbar.
  mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusCancelling, QString());
  mApplication->cancelFrameUpdaters();
}

void KevraneWidget::setInactivityTimeout(std::int32_t milliseconds) {
  // Zero or less switches the watch off, and getInactivityTimeout then returns 0. The check also
  // keeps negative numbers away from the unsigned cast below, where -1 would become the largest
  // 64-bit value.
  if (milliseconds <= 0) {
    delete mInactivityController;
    mInactivityController = nullptr;
    return;
  }
  // Made at the first positive timeout and used again for later ones, which change only its
  // duration.
  if (!mInactivityController) mInactivityController = new InactivityController(mApplication);
  mInactivityController->setInactivityTimeout(static_cast<std::uint64_t>(milliseconds));
}

std::uint64_t KevraneWidget::getInactivityTimeout() const {
  return mInactivityController ? mInactivityController->getInactivityTimeout() : 0;
}

// Runs for each loaded build. Most tools are made with the first one and brought up to date with
// the later ones. The search field, the cards and the settings dialog are tested for null because
// they come from initializeWidget.
void KevraneWidget::onDmuLoaded(const AttributesDictionnaryInterface* dictionary) {
  mDmuLoaded = true;
  // The solvers need the database adapter of the application's plug-in.
  if (mSearchEditWidget && mApplication) mSearchEditWidget->createUseCaseSolver();
  if (mIdCardManager) mIdCardManager->createUseCaseSolver();
  // The measure panel is made with the first build and takes each new one.
  if (!mMeasureWidget) {
    mMeasureWidget = new MeasureWidget(mApplication, this);
    addToolPanel(mMeasureWidget, QStringLiteral("measureaction"));
  }
  mMeasureWidget->resetThread();
  // So is the clearance panel: its sources and unit follow the new build.
  if (!mClearanceSelectorTool) {
    mClearanceSelectorTool = new ClearanceSelectorTool(mApplication, this);
    addToolPanel(mClearanceSelectorTool, QStringLiteral("clearanceSelectorToolAction"));
  }
  mClearanceSelectorTool->refreshForBuild();
  // The cut plane editor places itself; its units follow each build.
  if (!mCutPlaneWidget) {
    KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
    mCutPlaneWidget = new CutPlaneWidget(mApplication, plugin ? plugin->editSession() : nullptr, this);
    // The empty button name keeps this panel in the mutual hiding done by eventFilter, while
    // placePopups leaves its position alone.
    addToolPanel(mCutPlaneWidget, QString());
  }
  mCutPlaneWidget->updateUnits();
  // The filter editors come with the first build, after the pool that
  // lends their value buttons.
  makeWidgetBuilder();
  const FilterEditorEnvironment editorEnvironment = FilterEditorEnvironment::FromApplication(mApplication);
  if (!mAttributeEditorWidget) {
    mAttributeEditorWidget = new AttributeEditorWidget(editorEnvironment, mWidgetBuilder.get(), this);
    addFilterEditor(mAttributeEditorWidget, EditorRole::BesideCompound);
  }
  if (!mRangeEditorWidget) {
    mRangeEditorWidget = new RangeEditorWidget(editorEnvironment, this);
    addFilterEditor(mRangeEditorWidget, EditorRole::BesideCompound);
  }
  if (!mLiteralEditorWidget) {
    mLiteralEditorWidget = new LiteralEditorWidget(editorEnvironment, this);
    // With the role Alone, showing this editor hides the compound editor too; the BesideCompound
    // editors may leave that one open (see keepsCompoundShown).
    addFilterEditor(mLiteralEditorWidget, EditorRole::Alone);
  }
  // One create-filter menu per build: it lists that build's attributes.
  // Its openers ask the GUI services for it each time, so none keeps the
  // menu of the build before.
  delete mCreateFilterEditorWidget;
  mCreateFilterEditorWidget = new CreateFilterEditorWidget(editorEnvironment, this);
  // The deletion above left a null entry for the former menu in mFilterEditors; addFilterEditor
  // drops it before it adds the new one.
  addFilterEditor(mCreateFilterEditorWidget, EditorRole::BesideCompound);
  mCreateFilterEditorWidget->fillAttributeList();
  if (!mMetaBlockEditorWidget) {
    mMetaBlockEditorWidget = new MetaBlockEditorWidget(editorEnvironment, this);
    addFilterEditor(mMetaBlockEditorWidget, EditorRole::Compound);
  }
  // The box editor's cube and manipulator join the renderer's scenes,
  // which the first build has set up; its fields follow each build's unit.
  if (!mBoxFilterEditorWidget) {
    mBoxFilterEditorWidget =
        new BoxFilterEditorWidget(editorEnvironment, BoxEditorEnvironment::FromApplication(mApplication), this);
    addFilterEditor(mBoxFilterEditorWidget, EditorRole::BesideCompound);
  }
  mBoxFilterEditorWidget->initializeUnits();
  if (mSettingsDialog) mSettingsDialog->initializePanelWidgets();
  // A missing dictionary is treated like one without annotation views: in both cases the
  // annotation button has nothing to offer and goes.
  if (!dictionary || dictionary->getAnnotationViewTypes().isEmpty()) {
    const auto annotation = std::find_if(mToolBarWidgets.begin(), mToolBarWidgets.end(), [](QWidget* accordion) {
      return accordion->objectName() == QLatin1String("annotationAction");
    });
    // The accordion is passed by value, so erasing its entry inside the call does not disturb the
    // argument.
    if (annotation != mToolBarWidgets.end()) removeToolBarAccordion(*annotation);
  }
  // The build may finish loading while the session page covers the view; the tabs then stay
  // disabled until showSessionView(false).
  mTabSessionWidget->setEnabled(!mSessionViewShown);
}

// Releases the solvers that onDmuLoaded made. The panels and editors stay, ready for the next
// build.
void KevraneWidget::onDmuUnloaded() {
  mDmuLoaded = false;
  if (mSearchEditWidget) mSearchEditWidget->releaseUseCaseSolver();
  if (mIdCardManager) mIdCardManager->releaseUseCaseSolver();
  setProjectComment(QString());
}

// The project's comment, configuration names and file names come from the
// servers and the disk: shown as they stand.
void KevraneWidget::setProjectComment(const QString& comment) {
  plaintext::setLabelText(*mForm->projectName, comment);
}

QString KevraneWidget::getProjectComment() const { return mForm->projectName->text(); }

void KevraneWidget::setCentralWidgetAspectRatio(float ratio) { mCentralLayout->setCentralWidgetAspectRatio(ratio); }

QWidget* KevraneWidget::getCentralWidget() const { return mForm->centralWidget; }

QWidget* KevraneWidget::getPanelFrame() const { return mForm->panelFrame; }

QWidget* KevraneWidget::getToolsFrame() const { return mForm->toolsFrame; }

void KevraneWidget::setHeaderSession(Session* session) {
  if (mHeaderSession) {
    // The null signal and slot cut whatever this window had connected to the former session.
    // Without this, that session would go on changing the header, and setting the same session
    // twice would call each slot twice.
    disconnect(mHeaderSession, nullptr, this, nullptr);
    if (mHeaderSession->editAssetSession()) disconnect(mHeaderSession->editAssetSession(), nullptr, this, nullptr);
  }
  mHeaderSession = session;
  if (session) {
    connect(session, &Session::sessionNameChanged, this, &KevraneWidget::onSessionNameChanged);
    if (kv::asset::Session* userSession = session->editAssetSession()) {
      connect(userSession, &kv::asset::ContainerInterface::nameChanged, this, &KevraneWidget::onSessionNameChanged);
      connect(userSession, &kv::asset::ContainerInterface::revisionChanged, this,
              &KevraneWidget::onSessionNameChanged);
      connect(userSession, &kv::asset::ContainerInterface::containerModified, this,
              &KevraneWidget::onSessionNameChanged);
    }
  }
  // Also needed for a null session: both slots then fall back to the texts for "nothing open".
  onConfcontextChanged();
  onSessionNameChanged();
}

// Moves the header to another session and context; either may be null. The members are replaced
// before the slots run, since onActiveVisualContextChanged ends in onConfcontextChanged, which
// reads mHeaderSession for the configuration names.
void KevraneWidget::connectHeader(Session* session, Context* context) {
  if (mHeaderContext) disconnect(mHeaderContext, nullptr, this, nullptr);
  mHeaderContext = context;
  if (context) {
    connect(context, &ContextInterface::activeVisualContextChanged, this, &KevraneWidget::onActiveVisualContextChanged);
    connect(context, &ContextInterface::activeApplicableConfIdChanged, this,
            &KevraneWidget::onActiveApplicableConfIdChanged);
    // qOverload<> picks the version without arguments, as a second one takes the configuration
    // groups.
    connect(context, &ContextInterface::activeTaskChanged, this,
            qOverload<>(&KevraneWidget::updateConfigurationAuthorized));
  }
  setHeaderSession(session);
  // The signals connected above report later changes only, so the present visual context is
  // fetched once by hand.
  onActiveVisualContextChanged();
  connectConfigurationSelector();
}

// Called from initializeWidget, which makes the selector, and from connectHeader, which brings the
// context. Either can come first, and the call that finds both does the connecting.
void KevraneWidget::connectConfigurationSelector() {
  // The selector follows one session and context for its life.
  if (mSelectorConnected || !mConfigurationSelector || !mHeaderContext) return;
  mSelectorConnected = true;
  mConfigurationSelector->connectSession(mHeaderSession, mHeaderContext);
}

void KevraneWidget::setAutoSwitchEnabled(bool enabled) {
  mAutoSwitch = enabled;
  // The selector reports its own changes back to this method. Passing on only a value that differs
  // ends the circle: when the user ticks the box, the selector already holds the new value and is
  // not set again.
  if (mConfigurationSelector && mConfigurationSelector->isAutoSwitchEnabled() != enabled)
    mConfigurationSelector->setAutoSwitchEnabled(enabled);
}

void KevraneWidget::on_configurationButton_clicked() {
  if (!mConfigurationSelector) return;
  // Editor mode is left even if the selector is already open, but a visible one is not run a
  // second time.
  mConfigurationSelector->setEditorMode(false);
  if (mConfigurationSelector->isVisible()) return;
  mConfigurationSelector->setApplicableConfId(mHeaderContext ? mHeaderContext->getActiveApplicableConfId()
                                                             : QByteArray());
  mConfigurationSelector->exec();
}

void KevraneWidget::onActiveVisualContextChanged() {
  watchConfContext(mHeaderContext ? mHeaderContext->getConfContext() : nullptr);
}

// Looks only in the active task, and gives null for an empty id, an unknown task or an id the task
// does not hold. A result other than null also proves that mHeaderSession and mHeaderContext are
// set.
ApplicableConf* KevraneWidget::findActiveApplicableConf(const QByteArray& id) const {
  if (!mHeaderContext || !mHeaderSession || id.isEmpty()) return nullptr;
  const kv::asset::Container* task = mHeaderSession->getContainer(mHeaderContext->getActiveTaskId());
  return task ? task->getContent<ApplicableConf>(id) : nullptr;
}

// Looks the groups up and hands them to the overload that sets the warning. Without an active
// applicable configuration it hands over an empty list of groups.
void KevraneWidget::updateConfigurationAuthorized() {
  const ApplicableConf* applicable =
      mHeaderContext ? findActiveApplicableConf(mHeaderContext->getActiveApplicableConfId()) : nullptr;
  updateConfigurationAuthorized(applicable ? applicable->getApplicableConf() : ApplicableConf::tApplicableConf());
}

// Chooses the configurations to activate for a newly active applicable configuration. Take the
// groups {A} and {B, C} with automatic switching on. If B and C were active before, that group is
// kept; if D was, no group matches and the first one, {A}, is taken. With switching off, the
// previous ids are kept whatever the groups say.
void KevraneWidget::onActiveApplicableConfIdChanged(const QByteArray& id) {
  if (mWatchedApplicableConf) disconnect(mWatchedApplicableConf, nullptr, this, nullptr);
  mWatchedApplicableConf = nullptr;
  // These are the ids of the configuration context watched before the present one, not those of
  // the applicable configuration that was active until now.
  const std::vector<std::string> previous = getPreviousConfigurationIds();
  ApplicableConf* applicable = findActiveApplicableConf(id);
  if (applicable) {
    const ConfigurationList& statics = mHeaderSession->getStaticConfigurations();
    ConfigurationList configurations;
    // Adds the ids of a group that the session knows, skips the others, and tells whether an
    // insert succeeded. The insert stands left of the ||, so it runs for each entry found; the
    // other way round, the first success would keep the rest from being added.
    const auto addGroup = [&](const std::vector<std::string>& group) {
      bool added = false;
      for (const std::string& configurationId : group)
        if (const ConfigurationList::Entry* entry = statics.find(configurationId))
          added = configurations.insert(*entry) || added;
      return added;
    };
    if (mAutoSwitch) {
      // Groups are compared as whole vectors, order included: {C, B} does not match {B, C}. The
      // first group also steps in when a matching group added nothing, for example because the
      // session knows none of its ids.
      bool added = false;
      for (const std::vector<std::string>& group : applicable->getApplicableConf())
        if (group == previous) added = addGroup(group) || added;
      if (!added && !applicable->getApplicableConf().empty()) addGroup(applicable->getApplicableConf().front());
    } else {
      addGroup(previous);
    }
    // The context and the session settings are both written before applySessionConfigurations is
    // called.
    if (ConfContext* edited = mHeaderContext->editConfContext()) edited->setActiveConfs(previous);
    if (SessionSettingsModel* settings = mHeaderSession->getSessionSettingsModel())
      settings->setActiveConfigurations(configurations);
    mHeaderContext->applySessionConfigurations();
    // From here on, an edit of the groups refreshes the warning. The pointer is kept so that the
    // next call can cut this connection.
    mWatchedApplicableConf = applicable;
    connect(applicable, &ApplicableConf::applicableConfChanged, this,
            qOverload<>(&KevraneWidget::updateConfigurationAuthorized));
  }
  // Outside the condition, so the warning is also worked out again when no applicable
  // configuration was found.
  updateConfigurationAuthorized();
}

// Makes the given context the one whose configurations the header shows; null means that none is
// watched.
void KevraneWidget::watchConfContext(const ConfContext* confContext) {
  if (mWatchedConfContext) disconnect(mWatchedConfContext, nullptr, this, nullptr);
  // After a change from context X to context Y, getPreviousConfigurationIds gives the ids active
  // in X, which is how a choice is carried from one context to the next.
  mPreviousConfContext = mWatchedConfContext;
  mWatchedConfContext = confContext;
  if (confContext) {
    connect(confContext, &AsyncDocument::asyncDocumentStartUpdate, this, &KevraneWidget::onConfcontextStartUpdated);
    connect(confContext, &AsyncDocument::asyncDocumentUpdateDone, this, &KevraneWidget::onConfcontextUpdateDone);
    connect(confContext, &ConfContext::confChanged, this, &KevraneWidget::onConfcontextChanged);
    connect(confContext, &QObject::destroyed, this, &KevraneWidget::onConfcontextDestroyed);
  }
  // The former context may have been in the middle of an update. Its "done" signal no longer
  // arrives after the disconnect, so the loader would turn on for ever.
  mForm->confLoaderWidget->hide();
  onConfcontextChanged();
}

// Reads the former context at the time of the call rather than a copy made at the switch. It gives
// an empty list when there is no former context.
std::vector<std::string> KevraneWidget::getPreviousConfigurationIds() const {
  return mPreviousConfContext ? mPreviousConfContext->getActiveConfs() : std::vector<std::string>();
}

void KevraneWidget::onConfcontextStartUpdated() { mForm->confLoaderWidget->show(); }

void KevraneWidget::onConfcontextUpdateDone() { mForm->confLoaderWidget->hide(); }

void KevraneWidget::onConfcontextDestroyed() {
  // The guarded pointer is already null once the context is gone.
  mWatchedConfContext = nullptr;
  onConfcontextChanged();
}

// Works out text, tool tip, italic style and warning from the current state alone. That lets
// signals, a change of session and the loss of the context all call it without arguments. A
// missing context counts as no active ids, a missing session as an empty configuration list.
void KevraneWidget::onConfcontextChanged() {
  static const ConfigurationList noConfigurations;
  const std::vector<std::string> noIds;
  const headerstatus::ButtonText button = headerstatus::configurationButton(
      mWatchedConfContext ? mWatchedConfContext->getActiveConfs() : noIds,
      mHeaderSession ? mHeaderSession->getStaticConfigurations() : noConfigurations);
  mForm->configurationButton->setText(button.text);
  // Qt guesses the format of a tool tip and would take names that contain tags for markup, hence
  // the conversion; the button text is not interpreted that way.
  mForm->configurationButton->setToolTip(plaintext::forAutoFormat(button.toolTip));
  setTextClass(mForm->configurationButton, button.italic);
  updateConfigurationAuthorized();
}

void KevraneWidget::updateConfigurationAuthorized(const std::vector<std::vector<std::string>>& groups) {
  // Without a configuration context there is nothing to warn about.
  const bool authorized =
      !mWatchedConfContext || headerstatus::isConfigurationAuthorized(groups, mWatchedConfContext->getActiveConfs());
  mForm->confWarningLabel->setVisible(!authorized);
}

void KevraneWidget::setTaskColour(const QString& colour) {
  mForm->bottomHeaderFrame->setStyleSheet(headerstatus::taskLineStyleSheet(colour));
}

// The label depends on the file path and on unsaved modifications. Without a user session nothing
// counts as modified, and without a session the path is empty.
void KevraneWidget::onSessionNameChanged() {
  const kv::asset::Session* userSession = mHeaderSession ? mHeaderSession->editAssetSession() : nullptr;
  const headerstatus::ButtonText label = headerstatus::sessionName(
      mHeaderSession ? mHeaderSession->getSessionFile() : QString(),
      userSession && userSession->hasUnsavedModifications());
  plaintext::setLabelText(*mForm->sessionNameLabel, label.text);
  setTextClass(mForm->sessionNameLabel, label.italic);
}

// mConnected is also what onClientMessage checks, so server messages are dropped after a call with
// connected set to false.
void KevraneWidget::showConnectionMode(bool connected, bool localAccount) {
  mConnected = connected;
  mForm->connectionMode->setVisible(!connected);
  mForm->mailButton->setVisible(connected);
  if (connected) return;
  mForm->connectionMode->setText(localAccount ? QCoreApplication::translate("", "STANDALONE")
                                        : QCoreApplication::translate("", "OFFLINE"));
  // Offline, the inactivity watch is switched off. The connected case has returned above and
  // leaves the timeout as it is.
  setInactivityTimeout(0);
}

void KevraneWidget::restoreWindowGeometry() {
  if (!mApplication) return;
  QSettings& settings = mApplication->getSettings();
  // In this mode the stored geometry is ignored and the window gets a fixed size in the middle of
  // the primary screen. On a free area of 1920 by 1040 that starts at 0,0, a frameless window of
  // 1024 by 768 lands at 448,136.
  if (settings.value(QStringLiteral("docmode")).toBool()) {
    resize(1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    return;
  }
  // At a first start the stored value is empty, and restoreGeometry then changes nothing. The
  // maximised state is added as a window state, which, unlike showMaximized, does not show the
  // window yet.
  restoreGeometry(settings.value(kGeometryKey).toByteArray());
  if (settings.value(kMaximizedKey).toBool()) setWindowState(windowState() | Qt::WindowMaximized);
}

void KevraneWidget::on_minimizeButton_clicked() { showMinimized(); }

// A click switches a checkable button before this slot runs, so isChecked already tells the state
// the user asked for.
void KevraneWidget::on_maximizeButton_clicked() {
  if (mForm->maximizeButton->isChecked())
    showMaximized();
  else
    showNormal();
}

void KevraneWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A state change can arrive before the constructor has made the size grip, hence the null test.
  if (event->type() != QEvent::WindowStateChange || !mSizeGrip) return;
  const bool maximized = isMaximized();
  // Follows the real window state, so the button is also right when the window system did the
  // maximising. setChecked does not emit clicked, so on_maximizeButton_clicked is not called from
  // here.
  mForm->maximizeButton->setChecked(maximized);
  mSizeGrip->setVisible(!maximized);
}

// The path is built from the folder of the executable, so it does not depend on the directory the
// application was started from.
QString KevraneWidget::userManualPath() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("manual/3D Trivo %1 User manual.pdf").arg(QStringLiteral("Lumeris")));
}

void KevraneWidget::showUserManual() {
  const QFileInfo manual(userManualPath());
  QString problem;
  if (!manual.isFile())
    problem = QCoreApplication::translate("KevranePlugin", "Unable to find user manual.");
  else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual.absoluteFilePath())))
    problem = QCoreApplication::translate("KevranePlugin", "Unable to open user manual.");
  // An empty text means that the manual was opened. The two failures, a missing file and no
  // program to open it, share the report below.
  if (problem.isEmpty()) return;
  kal::kalGUIPlugin* plugin = mApplication ? mApplication->getGuiPlugin() : nullptr;
  // The full path goes to the log, while the message box shows only the short sentence.
  pluginlog::Line(qz::WARNING) << problem.toStdString() << " (" << manual.absoluteFilePath().toStdString() << ")";
  qz::qzMessageBox::ShowMessage(QCoreApplication::translate("KevranePlugin", "User manual"), problem,
                                QMessageBox::Ok, plugin ? plugin->getApplicationWidget() : nullptr,
                                QStringLiteral("textButton"), false);
}

void KevraneWidget::saveState() {
  if (!mApplication) return;
  QSettings& settings = mApplication->getSettings();
  settings.setValue(kGeometryKey, saveGeometry());
  settings.setValue(kMaximizedKey, isMaximized());
}

// Switches between the session page and the 3D view. The page hides the panels and the
// configuration button and stops navigation in the view.
void KevraneWidget::showSessionView(bool show, bool cloud) {
  // Stored first, since onDmuLoaded and the filter strip's slot read it to know whether the page
  // covers the view.
  mSessionViewShown = show;
  mTabSessionWidget->setEnabled(!show);
  mForm->panelFrame->setVisible(!show);
  mForm->configurationButton->setVisible(!show);
  if (kal::KalNavigationManager* navigation = m3DWidget ? m3DWidget->getNavigationManager() : nullptr)
    navigation->setControllerEnabled(!show);
  mDeclarativeManager->getOverlayWidget()->setOverlayVisible(!show);
  SessionWidget* sessionView = mDeclarativeManager->getSessionWidget();
  sessionView->setVisible(show, cloud);
  // The filter editors over the view go with it; none is shown here.
  if (show)
    for (const FilterEditor& known : mFilterEditors)
      if (known.editor && static_cast<QWidget*>(known.editor.data()) != mCreateFilterEditorWidget)
        known.editor->hide();
  // On the way back the strip appears only if an object group is active, which covers a group
  // activated while the page was open.
  if (mFilterContainer) {
    KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
    Context* context = plugin ? plugin->editContext() : nullptr;
    mFilterContainer->setVisible(!show && context && !context->getActiveObjectGroupId().isEmpty());
  }
  // Comes last, when the page is already visible.
  if (show && cloud) sessionView->onDisplayCloud();
}

void KevraneWidget::setPowerSavingIndicatorVisible(bool visible) {
  if (visible == mPowerSavingShown) return;
  mPowerSavingShown = visible;
  if (mPowerSavingIndicator) mPowerSavingIndicator->setVisible(visible);
}

// Null and duplicates are refused, so a listener is told once per resize and one removal is
// enough. The list holds plain pointers it does not own: a listener has to leave it before it is
// deleted.
bool KevraneWidget::addResizeListener(kal::kalResizeInterface* listener) {
  if (!listener || std::find(mResizeListeners.begin(), mResizeListeners.end(), listener) != mResizeListeners.end())
    return false;
  mResizeListeners.push_back(listener);
  return true;
}

bool KevraneWidget::removeResizeListener(kal::kalResizeInterface* listener) {
  auto found = std::find(mResizeListeners.begin(), mResizeListeners.end(), listener);
  if (found == mResizeListeners.end()) return false;
  mResizeListeners.erase(found);
  return true;
}

void KevraneWidget::on3DResizeEvent(QResizeEvent* event) {
  // Without an event the present size of the 3D widget is used, which allows a direct call.
  const QSize size = event ? event->size() : m3DWidget->size();
  // A copy: a listener may remove itself while it is told.
  const std::vector<kal::kalResizeInterface*> listeners = mResizeListeners;
  // Each listener is looked up again before its call. If A removes B while being told, the copy
  // still holds B, but the search in the live list fails and B is not called. One added meanwhile
  // is first told at the next resize.
  for (kal::kalResizeInterface* listener : listeners)
    if (std::find(mResizeListeners.begin(), mResizeListeners.end(), listener) != mResizeListeners.end())
      listener->onResize(size.width(), size.height());
  placePopups();
}

// Registers a panel for mutual hiding and, if it has a button name, for placement above that
// button. It returns false for null or for a panel already known, and drops the entries of deleted
// panels on the way.
bool KevraneWidget::addToolPanel(QWidget* panel, const QString& buttonName) {
  if (!panel) return false;
  mToolPanels.erase(std::remove_if(mToolPanels.begin(), mToolPanels.end(),
                                   [](const ToolPanel& known) { return known.panel.isNull(); }),
                    mToolPanels.end());
  if (std::any_of(mToolPanels.begin(), mToolPanels.end(),
                  [panel](const ToolPanel& known) { return known.panel == panel; }))
    return false;
  mToolPanels.push_back({panel, buttonName});
  panel->installEventFilter(this);
  placePopups();
  return true;
}

// Puts each tool panel just above the lower edge of the 3D area, centred over its tool bar button.
// Panels without a button name, or whose button is not in the bar, keep their place.
void KevraneWidget::placePopups() {
  QWidget* central = mForm->centralWidget;
  const QPoint bottomLeft = central->mapTo(this, central->rect().bottomLeft());
  for (const ToolPanel& tool : mToolPanels) {
    QWidget* panel = tool.panel.data();
    if (!panel || tool.buttonName.isEmpty()) continue;
    const QWidget* button = mForm->statusFrame->findChild<QWidget*>(tool.buttonName);
    if (!button) continue;
    QWidget* parent = panel->parentWidget();
    // Coordinates can be mapped only between a widget and its ancestors, so a panel whose parent
    // lies outside this window is skipped.
    if (parent != this && !isAncestorOf(parent)) continue;
    const QPoint centre = button->mapTo(this, QPoint(button->width() / 2, button->height() / 2));
    // With the area's lower left corner at 200,699, a button centre at x 260 and a panel of 300 by
    // 150, centring would give x 110. The left edge of the area wins, and the panel goes to
    // 200,548. With the button at x 500 it would go to 350,548.
    const QPoint target(std::max(bottomLeft.x(), centre.x() - panel->width() / 2),
                        bottomLeft.y() - panel->height() - 1);
    panel->move(parent == this ? target : parent->mapFrom(this, target));
  }
}

// Works like addToolPanel, but stores the role that eventFilter uses to decide what stays open.
// placePopups does not move these editors.
bool KevraneWidget::addFilterEditor(CommonEditorWidget* editor, EditorRole role) {
  if (!editor) return false;
  mFilterEditors.erase(std::remove_if(mFilterEditors.begin(), mFilterEditors.end(),
                                      [](const FilterEditor& known) { return known.editor.isNull(); }),
                       mFilterEditors.end());
  if (std::any_of(mFilterEditors.begin(), mFilterEditors.end(),
                  [editor](const FilterEditor& known) { return known.editor == editor; }))
    return false;
  mFilterEditors.push_back({editor, role});
  editor->installEventFilter(this);
  return true;
}

// Tells whether the compound editor may stay open beside the editor being shown. It may if the
// edited filter sits inside a block: its parent is then set and differs from the root. A filter
// directly under the root has the root as parent, so the compound editor closes. Tool panels are
// not in the list and give false.
bool KevraneWidget::keepsCompoundShown(const QObject* shown) const {
  const auto known = std::find_if(mFilterEditors.begin(), mFilterEditors.end(),
                                  [shown](const FilterEditor& editor) { return editor.editor == shown; });
  if (known == mFilterEditors.end() || known->role != EditorRole::BesideCompound) return false;
  // Read while the show event is handled, so an editor has to know its filter before it is shown.
  const Filter::FilterId parent = known->editor->getParentFilterId();
  return !parent.isNull() && parent != known->editor->getRootFilterId();
}

// Reacts to show events of the widgets it was installed on. When the central area is shown, the
// tool panels are hidden and the editors stay. When a panel or an editor is shown, the other
// panels and editors go, except a compound editor that may remain. The hiding raises no show
// events, so it does not start this again, and the event itself is passed on as usual.
bool KevraneWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    const bool central = watched == mForm->centralWidget;
    const bool tool =
        std::any_of(mToolPanels.begin(), mToolPanels.end(),
                    [watched](const ToolPanel& known) { return known.panel == watched; });
    const bool editor =
        std::any_of(mFilterEditors.begin(), mFilterEditors.end(),
                    [watched](const FilterEditor& known) { return known.editor == watched; });
    if (central || tool || editor) {
      // Copies: a panel's or an editor's hide handling may add or drop some.
      const std::vector<ToolPanel> panels = mToolPanels;
      for (const ToolPanel& other : panels)
        if (other.panel && other.panel != watched) other.panel->hide();
      if (tool || editor) {
        // Asked before the loop, because a hide handler may change the list in which the answer is
        // looked up.
        const bool keepCompound = keepsCompoundShown(watched);
        const std::vector<FilterEditor> editors = mFilterEditors;
        for (const FilterEditor& other : editors)
          if (other.editor && other.editor != watched && !(keepCompound && other.role == EditorRole::Compound))
            other.editor->hide();
      }
      placePopups();
    }
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// Durations in milliseconds. The message about a missing file stays three times as long, as it
// carries a button that the user needs time to press.
constexpr int kSessionToastMs = 2500;
constexpr int kMissingSessionToastMs = 7500;

} // namespace

// Starts the import of a session file and returns; onSessionFileImported does the rest when the
// result is there. A missing file leads to a message whose button triggers "OpenAction".
void KevraneWidget::openSessionFile(const QString& pSessionFile) {
  const QFileInfo file(pSessionFile);
  if (!file.isFile()) {
    const QString text =
        QCoreApplication::translate("", "Unable to open your last session because %1 file is missing from your computer")
            .arg(file.fileName());
    pluginlog::Line(qz::WARNING) << text.toStdString();
    QObject* browse = mApplication && mApplication->getActionManager()
                          ? mApplication->getActionManager()->getActionByName("OpenAction")
                          : nullptr;
    GuiServices::Toast(mApplication, text, kMissingSessionToastMs, QCoreApplication::translate("", "BROWSE"), browse,
                       SLOT(trigger()));
    return;
  }
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  asset::AssetDriver* driver = plugin ? plugin->editAssetDriver() : nullptr;
  if (!driver) return;
  // A refusal (a save still being written) gives the status back to the
  // task in flight, whose completion ends it.
  const kal::qzDMIApplication::AppStatus former = mApplication->getApplicationStatus();
  // Set before the import starts, because the callback sets the status to idle. Set afterwards, it
  // could overwrite that idle and leave the window disabled.
  mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusImporting, QString());
  if (driver->importContainers(QStringList{file.absoluteFilePath()}, &KevraneWidget::onSessionFileImported,
                               mApplication))
    return;
  mApplication->setApplicationStatus(former, QString());
  GuiServices::Toast(mApplication, QCoreApplication::translate("", "Unable to open session"), kSessionToastMs);
}

// Static, with the application as user data, so it does not need the window that started the
// import.
void KevraneWidget::onSessionFileImported(asset::AssetDriver::tImportResults& results, void* userData) {
  auto* application = static_cast<kal::qzDMIApplication*>(userData);
  // Done before the result is looked at, so each of the ways out below leaves the window usable
  // again.
  application->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  if (results.empty()) {
    GuiServices::Toast(application, QCoreApplication::translate("", "No session to open"), kSessionToastMs);
    return;
  }
  // openSessionFile asks for one file, so the first result is the one that counts.
  const asset::AssetDriver::tImportResult& result = results.front();
  if (result.mStatus.mType != asset::AssetDriver::RRST_Ok) {
    const QString text =
        QCoreApplication::translate("", "Unable to open session (%1): %2").arg(result.mFilePath, result.mStatus.toString());
    pluginlog::Line(qz::WARNING) << text.toStdString();
    GuiServices::Toast(application, text, kSessionToastMs);
    return;
  }
  // The commands on the stack were recorded for the session that is about to be replaced and would
  // not fit the new content.
  if (kal::kalActionManager* manager = application->getActionManager()) manager->clearUndoStack();
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  Session* session = plugin ? plugin->editSession() : nullptr;
  asset::Session* userSession = session ? session->editAssetSession() : nullptr;
  if (!userSession || !userSession->fromPrivateContainer(result.mContainer)) {
    GuiServices::Toast(application, QCoreApplication::translate("", "Unable to open session (%1)").arg(result.mFilePath),
                       kSessionToastMs);
    return;
  }
  // Follows the takeover of the content, so a refused file does not give its name to the session
  // that is still open.
  session->setSessionFile(result.mFilePath);
  session->newSession();
}

void KevraneWidget::openSessionFileAndAskSaveOfPrevious(const QString& pSessionFile) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  kal::kalActionManager* manager = mApplication ? mApplication->getActionManager() : nullptr;
  auto* open = manager ? qobject_cast<OpenSessionAction*>(manager->getActionByName("OpenSessionAction")) : nullptr;
  if (!plugin || !open) return;
  // The path has to be with the action before the question is asked, since after a Yes the save
  // triggers the action. Any answer but No returns here without opening the file.
  open->setSessionFile(pSessionFile);
  if (plugin->askSaveSession(open, true, false) != QMessageBox::No) return;
  // Opened here, not by the action: the pending file is the action's only
  // after a Yes, whose save triggers it.
  open->setSessionFile(QString());
  openSessionFile(pSessionFile);
}

// Builds the menu anew at each click, so the recent files, the current session and the registered
// actions are those of the moment. Names the manager does not know are left out.
void KevraneWidget::on_fileButton_clicked() {
  kal::kalActionManager* manager = mApplication ? mApplication->getActionManager() : nullptr;
  if (!manager) return;
  QMenu menu(this);
  const auto addNamed = [&](const char* name) {
    if (kal::kalAction* action = manager->getActionByName(name)) menu.addAction(action);
  };
  addNamed("NewAction");
  addNamed("OpenAction");
  addNamed("ImportTasksAction");
  menu.addSeparator();
  QMenu* recent = menu.addMenu(QCoreApplication::translate("", "Recent files"));
  const KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  const Session* session = plugin ? plugin->getSession() : nullptr;
  // Made absolute so that it can be compared with the entries below; with no session file it stays
  // empty and excludes none of them.
  const QString current = session && !session->getSessionFile().isEmpty()
                              ? QFileInfo(session->getSessionFile()).absoluteFilePath()
                              : QString();
  for (const QString& file : Session::getLastOpenedSessions(mApplication)) {
    const QFileInfo info(file);
    const QString path = info.absoluteFilePath();
    // Leaves out files that are gone from the disk and the session that is already open.
    if (!info.isFile() || path == current) continue;
    QAction* entry = recent->addAction(info.fileName());
    entry->setToolTip(plaintext::forAutoFormat(path));
    // The path is captured by value, as the loop variable no longer exists when the entry is
    // clicked.
    connect(entry, &QAction::triggered, this, [this, path] { openSessionFileAndAskSaveOfPrevious(path); });
  }
  recent->setEnabled(!recent->actions().isEmpty());
  menu.addSeparator();
  addNamed("SaveAction");
  addNamed("SaveAsAction");
  menu.addSeparator();
  QUndoStack& stack = manager->editUndoStack();
  const auto undoIcon = [](const char* enabled, const char* disabled) {
    QIcon icon;
    icon.addFile(QString::fromLatin1(enabled), QSize(24, 24), QIcon::Normal);
    icon.addFile(QString::fromLatin1(disabled), QSize(24, 24), QIcon::Disabled);
    return icon;
  };
  // Qt keeps this action enabled or disabled to match the undo stack, and the icon has a picture
  // for each of the two states. The action belongs to the menu and goes with it.
  QAction* undo = stack.createUndoAction(&menu, QString());
  undo->setIcon(undoIcon(":/icons/icons/action_undo_enabled.png", ":/icons/icons/action_undo_disabled.png"));
  menu.addAction(undo);
  QAction* redo = stack.createRedoAction(&menu, QString());
  redo->setIcon(undoIcon(":/icons/icons/action_redo_enabled.png", ":/icons/icons/action_redo_disabled.png"));
  menu.addAction(redo);
  menu.addSeparator();
  addNamed("ShowSessionAction");
  menu.addSeparator();
  addNamed("QuitKevrane");
  // showMenu returns once the menu is closed. The button then has to let go of the menu, which
  // lives on the stack of this method and ends with it.
  mForm->fileButton->setMenu(&menu);
  mForm->fileButton->showMenu();
  mForm->fileButton->setMenu(nullptr);
}

// Takes a server message as JSON, records its stamp, files it in the message pop-up and then tells
// the user. A critical message is queued for a message box; any other changes the mail icon and
// shows a status line.
void KevraneWidget::onClientMessage(const QString& pMsg) {
  const QByteArray json = pMsg.toUtf8();
  qz::qzVariant::qzVariantMapImpl root;
  if (!json.isEmpty() &&
      !qz::json::Json2Variant::Convert(json.constData(), static_cast<std::uint64_t>(json.size()), root)) {
    pluginlog::Line(qz::DEBUG) << "Problem in client message parsing.";
    return;
  }
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  AccountDatabase* accounts = plugin ? plugin->editAccountDatabase() : nullptr;
  // Messages are dropped while offline, and also before initializeWidget has made the pop-up that
  // files them.
  if (!mConnected || !accounts || !mMessageWidget) return;
  AccountItem* account = accounts->editAccount(plugin->getCurrentAccountId());
  if (!account) return;

  // A missing key gives an empty variant, so optional fields need no test of their own.
  const auto value = [&](const char* key) {
    const auto found = root.find(key);
    return found == root.end() ? qz::qzVariant() : found->second;
  };
  const std::string id = value("id").toString();
  const std::int64_t stamp = value("ts").toInteger();
  account->setLastReceivedMessageStampForProxy(id, stamp);
  // Read before filing: the pop-up takes the read mark of a changed message
  // away, and a critical message must still come in a box only once.
  const bool read = account->isReadMessage(id);
  const MessageWidget::MessageOperation operation = mMessageWidget->appendMessage(root);
  const bool critical = value("critical").toBool();
  const std::string validity = value("validuntilts").toString();
  // Any other result of the filing means there is nothing new to tell.
  if (operation != MessageWidget::MessageAdded && operation != MessageWidget::MessageUpdated) return;
  // The user has already seen this message, so an update brings no new notice. For a critical one
  // the read mark is set again with the new stamp, because the filing may have taken it away.
  if (read) {
    if (critical) account->appendReadMessage(id, validity, std::to_string(stamp));
    return;
  }
  if (critical) {
    // Marked as read when it is queued, not when its box is closed, so the same message sent again
    // meanwhile does not get a second box.
    account->appendReadMessage(id, validity, std::to_string(stamp));
    QStringList waiting = property("msgToPop").toStringList();
    waiting << QString::fromStdString(value("msg").toString());
    setProperty("msgToPop", waiting);
    // A size of 1 means the queue was empty, so one timer is started per batch: a second message
    // arriving before the boxes open just joins the list. If the window is hidden, no timer starts
    // and the first showEvent picks the messages up. The timer also keeps the box out of the
    // message handler itself.
    if (waiting.size() == 1 && isVisible()) QTimer::singleShot(0, this, &KevraneWidget::onClientMessagePopup);
    return;
  }
  // Stays until the user opens the message list, where on_mailButton_clicked puts the empty icon
  // back.
  mForm->mailButton->setIcon(QIcon(QStringLiteral(":/icons/icons/mail_full.png")));
  if (GuiServices* services = plugin->editGuiServices())
    services->showStatusMessage(operation == MessageWidget::MessageAdded
                                    ? QCoreApplication::translate("", "You have received a new message")
                                    : QCoreApplication::translate("", "A message was updated in your message list"),
                                2250);
}

void KevraneWidget::onClientMessagePopup() {
  // One loop of boxes at a time; a message filed while a box is open joins
  // the list and is shown next.
  if (mShowingClientMessages) return;
  mShowingClientMessages = true;
  for (;;) {
    // Read again in each round, since the box runs an event loop in which new messages can be
    // added.
    QStringList waiting = property("msgToPop").toStringList();
    if (waiting.isEmpty()) break;
    const QString text = waiting.takeFirst();
    // Stored before the box opens. Written back afterwards, this shorter list would wipe out
    // messages that arrived while the box was open.
    setProperty("msgToPop", waiting);
    // Server text: shown as it is written, never as markup.
    qz::qzMessageBox::ShowMessage(QCoreApplication::translate("", "Critical message"),
                                  Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), QMessageBox::Ok, this,
                                  QStringLiteral("textButton"), true);
  }
  mShowingClientMessages = false;
}

void KevraneWidget::on_informationButton_clicked() {
  if (mInformationWidget) mInformationWidget->showInformation();
}

void KevraneWidget::on_optionsButton_clicked() {
  if (mSettingsDialog) mSettingsDialog->exec();
}

// Opens or closes the message list, with its right edge in line with that of the mail button and
// its top at the button's lower edge. For a list 300 wide, own.right() is 299, so a corner at x
// 1000 puts its left side at 701.
void KevraneWidget::on_mailButton_clicked() {
  if (!mMessageWidget) return;
  if (mMessageWidget->isHidden()) {
    const QPoint corner = mForm->mailButton->mapToGlobal(mForm->mailButton->rect().bottomRight());
    const QRect own = mMessageWidget->rect();
    mMessageWidget->move(corner.x() - own.right(), corner.y() - own.top());
    mForm->mailButton->setIcon(QIcon(QStringLiteral(":/icons/icons/mail_empty.png")));
  }
  mMessageWidget->setVisible(mMessageWidget->isHidden());
}

void KevraneWidget::on_closeButton_clicked() {
  // The plug-in decides how the application ends (it may ask to save).
  QObject* plugin = mApplication ? dynamic_cast<QObject*>(mApplication->getGuiPlugin()) : nullptr;
  // The method is looked up first, as it is called by name and need not exist in the plug-in;
  // without it the window is simply closed.
  if (plugin && plugin->metaObject()->indexOfMethod("onQuitActionTriggered()") >= 0)
    QMetaObject::invokeMethod(plugin, "onQuitActionTriggered");
  else
    closeWidget();
}

void KevraneWidget::onAboutActionTriggered() {
  if (mAboutDialog) mAboutDialog->exec();
}

// Tries several targets in turn: the active camera of the active task, the box around the
// selection, the box around the visible geometry. If none is available, the navigation manager is
// called without a volume.
void KevraneWidget::centerCamera() {
  kal::KalNavigationManager* navigation = m3DWidget ? m3DWidget->getNavigationManager() : nullptr;
  if (!navigation) {
    pluginlog::Line(qz::WARNING) << "centerCamera, fail to retrieve navigation manager";
    return;
  }
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  Context* context = plugin ? plugin->editContext() : nullptr;
  const Session* session = plugin ? plugin->getSession() : nullptr;
  // The active task's active camera first.
  if (context && session && !context->getActiveCameraId().isEmpty() && !context->getActiveTaskId().isEmpty()) {
    const asset::Container* task = session->getContainer(context->getActiveTaskId());
    // The camera id is looked up in the active task only; if it is not there, the search goes on
    // with the selection.
    if (CameraModel* camera = task ? task->getContent<CameraModel>(context->getActiveCameraId()) : nullptr) {
      camera->moveTo();
      return;
    }
  }
  // Then the selection, then whatever is visible.
  Wm4::Box3<float> box;
  const Selection* selection = plugin ? plugin->getSelection() : nullptr;
  const of::ofGeometricDbCache* cache = plugin ? plugin->getGeometricDbCache() : nullptr;
  const std::vector<std::uint32_t>* selected = selection ? &selection->getSelection().getList(BuildSource) : nullptr;
  // An empty selection, a missing cache or a selection without a box all lead on to the visible
  // geometry.
  bool found = selected && !selected->empty() && cache && cache->getGeometricInstanceAABB(*selected, box);
  if (!found && plugin && plugin->getKevraneDisplay()) {
    box = plugin->getKevraneDisplay()->getBvOfVisibleGeometries();
    found = true;
  }
  if (!found) {
    navigation->centerCamera(nullptr, false);
    return;
  }
  qz::qzBoundingVolume volume;
  volume.setFromBox(box);
  navigation->centerCamera(&volume, false);
}

// Centres the view when loading is complete. The event may come before initializeActions has made
// the action, hence the test.
void KevraneWidget::notifyAppEvent(kal::kalAppEvent event) {
  if (event == kal::kalAppEventCompleteLoading && mCenterCameraAction) mCenterCameraAction->trigger();
}

void KevraneWidget::closeWidget() { close(); }

void KevraneWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The engine runs at its normal rate while the window is shown; hideEvent lowers it again.
  if (mApplication) mApplication->setLowUpdateEngineFrequency(false);
  // What follows is meant for the first show alone. Later ones, such as after minimising, leave
  // the camera where the user put it.
  if (!mFirstShowPending) return;
  mFirstShowPending = false;
  // Critical messages that came while the window was hidden.
  if (!property("msgToPop").toStringList().isEmpty())
    QTimer::singleShot(0, this, &KevraneWidget::onClientMessagePopup);
  centerCamera();
}

void KevraneWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (mApplication) mApplication->setLowUpdateEngineFrequency(true);
}

// Closing this window ends the application's event loop, even if other windows are open. No
// question is asked here, so any offer to save has to come before close() is called.
void KevraneWidget::closeEvent(QCloseEvent* event) {
  mBeingClosed = true;
  QCoreApplication::exit(0);
  event->accept();
}

} // namespace kv::client
