#include <LumerisPlugin/KevraneWidget.h>

#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/DisableKevraneWidgetFunctor.h>
#include <LumerisPlugin/HeaderStatus.h>
#include <LumerisPlugin/InactivityController.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>
#include <LumerisPlugin/SessionWidget.h>
#include <LumerisPlugin/TabSessionWidget.h>
#include <LumerisPlugin/kv3DWidget.h>

#include "PluginLog.h"

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/kalResizeInterface.h>

#include <JsonKit/Json2Variant.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>
#include <qzGlView/qzMessageBox.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QSizeGrip>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace kv::client {

namespace {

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
  if (!actions) return;
  if (kal::kalAction* action = actions->getActionByName(name)) {
    actions->removeAction(action);
    delete action;
  }
}

} // namespace

KevraneWidget::KevraneWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplication(application), m3DWidget(new kv3DWidget(application, this)),
      mDeclarativeManager(new DeclarativeManager(m3DWidget, this)), mTabSessionWidget(new TabSessionWidget(this)),
      mProjectName(new QLabel(this)), mConfigurationButton(new QPushButton(this)), mConfWarningLabel(new QLabel(this)),
      mConfLoaderWidget(new QLabel(this)), mSessionNameLabel(new QLabel(this)), mBottomHeaderFrame(new QFrame(this)),
      mConnectionMode(new QLabel(this)), mDisabler(new DisableKevraneWidgetFunctor(this)) {
  mConnectionMode->setObjectName(QStringLiteral("connectionMode"));
  mConnectionMode->hide();
  mProjectName->setObjectName(QStringLiteral("projectName"));
  mProjectName->hide();
  mConfigurationButton->setObjectName(QStringLiteral("configurationButton"));
  mConfigurationButton->hide();
  mConfWarningLabel->setObjectName(QStringLiteral("confWarningLabel"));
  mConfWarningLabel->setToolTip(tr("The active configurations are not among the task's configurations"));
  mConfWarningLabel->hide();
  mConfLoaderWidget->setObjectName(QStringLiteral("confLoaderWidget"));
  mConfLoaderWidget->hide();
  mSessionNameLabel->setObjectName(QStringLiteral("sessionNameLabel"));
  mSessionNameLabel->hide();
  mBottomHeaderFrame->setObjectName(QStringLiteral("bottomHeaderFrame"));
  mBottomHeaderFrame->setStyleSheet(headerstatus::taskLineStyleSheet(QString()));
  mBottomHeaderFrame->hide();
  onConfcontextChanged();
  onSessionNameChanged();
  mTabSessionWidget->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* central = new QHBoxLayout;
  central->setContentsMargins(0, 0, 0, 0);
  central->addWidget(mTabSessionWidget);
  central->addWidget(m3DWidget, 1);
  layout->addLayout(central, 1);
  connect(m3DWidget, &kv3DWidget::widget3Dresize, this, &KevraneWidget::on3DResizeEvent);
}

KevraneWidget::~KevraneWidget() {
  kal::kalActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
  // The configuration actions belong to whoever registered them; without
  // them there is nothing to delete.
  deleteNamedAction(actions, "NewConfigurationAction");
  deleteNamedAction(actions, "EditConfigurationAction");
  if (mQuitAction) {
    if (actions) actions->removeAction(mQuitAction);
    delete mQuitAction;
  }
  delete mInactivityController;
  delete mDisabler;
}

void KevraneWidget::initialize3DWidget(qz::qzEngineInterface* engine) {
  m3DWidget->setEngine(engine);
  m3DWidget->initializeCameraAndNavigation();
}

void KevraneWidget::initializeOwnActions() {
  kal::kalActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
  if (mQuitAction || !actions) return;
  mQuitAction = new kal::kalAction(QStringLiteral("Quit"), tr("Quit"), actions);
  // The viewer's "Quit" ends the application; asking to save comes first,
  // on the plug-in's quit path (the close button, the plug-in's quit action).
  connect(mQuitAction, &QAction::triggered, this, &KevraneWidget::closeWidget);
  actions->addAction(mQuitAction);
}

void KevraneWidget::initializeWidget() {
  if (mWidgetInitialized) return;
  mWidgetInitialized = true;
  auto* layout = static_cast<QVBoxLayout*>(this->layout());

  auto* header = new QFrame(this);
  header->setObjectName(QStringLiteral("headerFrame"));
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(4, 2, 4, 2);
  mProjectName->show();
  headerLayout->addWidget(mProjectName);
  mConfigurationButton->show();
  headerLayout->addWidget(mConfigurationButton);
  headerLayout->addWidget(mConfWarningLabel);
  headerLayout->addWidget(mConfLoaderWidget);
  headerLayout->addStretch(1);
  mSessionNameLabel->show();
  headerLayout->addWidget(mSessionNameLabel);
  headerLayout->addStretch(1);
  headerLayout->addWidget(mConnectionMode);
  auto* helpButton = new QPushButton(tr("Help"), header);
  helpButton->setObjectName(QStringLiteral("helpButton"));
  auto* helpMenu = new QMenu(helpButton);
  connect(helpMenu->addAction(QStringLiteral("User manual")), &QAction::triggered, this,
          &KevraneWidget::showUserManual);
  helpButton->setMenu(helpMenu);
  headerLayout->addWidget(helpButton);
  mMinimizeButton = new QPushButton(tr("Minimize"), header);
  mMinimizeButton->setObjectName(QStringLiteral("minimizeButton"));
  connect(mMinimizeButton, &QPushButton::clicked, this, &QWidget::showMinimized);
  headerLayout->addWidget(mMinimizeButton);
  mMaximizeButton = new QPushButton(tr("Maximize"), header);
  mMaximizeButton->setObjectName(QStringLiteral("maximizeButton"));
  mMaximizeButton->setCheckable(true);
  connect(mMaximizeButton, &QPushButton::clicked, this, &KevraneWidget::onMaximizeClicked);
  headerLayout->addWidget(mMaximizeButton);
  mCloseButton = new QPushButton(tr("Close"), header);
  mCloseButton->setObjectName(QStringLiteral("closeButton"));
  connect(mCloseButton, &QPushButton::clicked, this, &KevraneWidget::onQuitRequested);
  headerLayout->addWidget(mCloseButton);
  layout->insertWidget(0, header);
  mBottomHeaderFrame->setFixedHeight(3);
  mBottomHeaderFrame->show();
  layout->insertWidget(1, mBottomHeaderFrame);

  mStatusFrame = new QFrame(this);
  mStatusFrame->setObjectName(QStringLiteral("statusFrame"));
  auto* statusLayout = new QHBoxLayout(mStatusFrame);
  statusLayout->setContentsMargins(4, 0, 0, 0);
  statusLayout->addStretch(1);
  mPowerSavingIndicator = new QLabel(tr("Power saving"), mStatusFrame);
  mPowerSavingIndicator->setObjectName(QStringLiteral("powerSavingIndicator"));
  mPowerSavingIndicator->setVisible(mPowerSavingShown);
  statusLayout->addWidget(mPowerSavingIndicator);
  mSizeGrip = new QSizeGrip(mStatusFrame);
  mSizeGrip->setObjectName(QStringLiteral("sizeGrip"));
  statusLayout->addWidget(mSizeGrip);
  layout->addWidget(mStatusFrame);

  mTabSessionWidget->show();
}

void KevraneWidget::onApplicationStatusChanged(kal::qzDMIApplication::AppStatus status) {
  mStatus = status;
  std::set<QObject*> whiteList{m3DWidget};
  if (mCloseButton) whiteList.insert(mCloseButton);
  if (mMinimizeButton) whiteList.insert(mMinimizeButton);
  mDisabler->setWhiteList(whiteList);
  if (status != kal::qzDMIApplication::AppStatusIdle) {
    kal::kalGUIPlugin* plugin = mApplication ? mApplication->getGuiPlugin() : nullptr;
    mDisabler->setBackgroundEventHandler(plugin ? plugin->getBackgroundEventHandler() : nullptr);
    mDisabler->markWhiteListedBranches(this, nullptr);
    mDisabler->disableWidgets(this);
    // The disabled size grip also keeps the window from being resized.
    QCoreApplication::instance()->installEventFilter(mDisabler);
  } else {
    QCoreApplication::instance()->removeEventFilter(mDisabler);
    mDisabler->restoreWidgets(this);
  }
}

void KevraneWidget::setInactivityTimeout(std::int32_t milliseconds) {
  if (milliseconds <= 0) {
    delete mInactivityController;
    mInactivityController = nullptr;
    return;
  }
  if (!mInactivityController) mInactivityController = new InactivityController;
  mInactivityController->setInactivityTimeout(milliseconds);
}

std::int32_t KevraneWidget::getInactivityTimeout() const {
  return mInactivityController ? mInactivityController->getInactivityTimeout() : 0;
}

void KevraneWidget::onDmuLoaded() {
  mDmuLoaded = true;
  mTabSessionWidget->setEnabled(!mSessionViewShown);
}

void KevraneWidget::onDmuUnloaded() {
  mDmuLoaded = false;
  setProjectComment(QString());
}

void KevraneWidget::setProjectComment(const QString& comment) { mProjectName->setText(comment); }

QString KevraneWidget::getProjectComment() const { return mProjectName->text(); }

void KevraneWidget::setHeaderSession(Session* session) {
  if (mHeaderSession) {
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
  onConfcontextChanged();
  onSessionNameChanged();
}

void KevraneWidget::connectHeader(Session* session, Context* context) {
  if (mHeaderContext) disconnect(mHeaderContext, nullptr, this, nullptr);
  mHeaderContext = context;
  if (context) {
    connect(context, &ContextInterface::activeVisualContextChanged, this, &KevraneWidget::onActiveVisualContextChanged);
    connect(context, &ContextInterface::activeApplicableConfIdChanged, this,
            &KevraneWidget::onActiveApplicableConfIdChanged);
    connect(context, &ContextInterface::activeTaskChanged, this,
            qOverload<>(&KevraneWidget::updateConfigurationAuthorized));
  }
  setHeaderSession(session);
  onActiveVisualContextChanged();
}

void KevraneWidget::onActiveVisualContextChanged() {
  watchConfContext(mHeaderContext ? mHeaderContext->getConfContext() : nullptr);
}

ApplicableConf* KevraneWidget::findActiveApplicableConf(const QByteArray& id) const {
  if (!mHeaderContext || !mHeaderSession || id.isEmpty()) return nullptr;
  const kv::asset::Container* task = mHeaderSession->getContainer(mHeaderContext->getActiveTaskId());
  return task ? task->getContent<ApplicableConf>(id) : nullptr;
}

void KevraneWidget::updateConfigurationAuthorized() {
  const ApplicableConf* applicable =
      mHeaderContext ? findActiveApplicableConf(mHeaderContext->getActiveApplicableConfId()) : nullptr;
  updateConfigurationAuthorized(applicable ? applicable->getApplicableConf() : ApplicableConf::tApplicableConf());
}

void KevraneWidget::onActiveApplicableConfIdChanged(const QByteArray& id) {
  if (mWatchedApplicableConf) disconnect(mWatchedApplicableConf, nullptr, this, nullptr);
  mWatchedApplicableConf = nullptr;
  const std::vector<std::string> previous = getPreviousConfigurationIds();
  ApplicableConf* applicable = findActiveApplicableConf(id);
  if (applicable) {
    const ConfigurationList& statics = mHeaderSession->getStaticConfigurations();
    ConfigurationList configurations;
    const auto addGroup = [&](const std::vector<std::string>& group) {
      bool added = false;
      for (const std::string& configurationId : group)
        if (const ConfigurationList::Entry* entry = statics.find(configurationId))
          added = configurations.insert(*entry) || added;
      return added;
    };
    if (mAutoSwitch) {
      bool added = false;
      for (const std::vector<std::string>& group : applicable->getApplicableConf())
        if (group == previous) added = addGroup(group) || added;
      if (!added && !applicable->getApplicableConf().empty()) addGroup(applicable->getApplicableConf().front());
    } else {
      addGroup(previous);
    }
    if (ConfContext* edited = mHeaderContext->editConfContext()) edited->setActiveConfs(previous);
    if (SessionSettingsModel* settings = mHeaderSession->getSessionSettingsModel())
      settings->setActiveConfigurations(configurations);
    mHeaderContext->applySessionConfigurations();
    mWatchedApplicableConf = applicable;
    connect(applicable, &ApplicableConf::applicableConfChanged, this,
            qOverload<>(&KevraneWidget::updateConfigurationAuthorized));
  }
  updateConfigurationAuthorized();
}

void KevraneWidget::watchConfContext(const ConfContext* confContext) {
  if (mWatchedConfContext) disconnect(mWatchedConfContext, nullptr, this, nullptr);
  mPreviousConfContext = mWatchedConfContext;
  mWatchedConfContext = confContext;
  if (confContext) {
    connect(confContext, &AsyncDocument::asyncDocumentStartUpdate, this, &KevraneWidget::onConfcontextStartUpdated);
    connect(confContext, &AsyncDocument::asyncDocumentUpdateDone, this, &KevraneWidget::onConfcontextUpdateDone);
    connect(confContext, &ConfContext::confChanged, this, &KevraneWidget::onConfcontextChanged);
    connect(confContext, &QObject::destroyed, this, &KevraneWidget::onConfcontextDestroyed);
  }
  mConfLoaderWidget->hide();
  onConfcontextChanged();
}

std::vector<std::string> KevraneWidget::getPreviousConfigurationIds() const {
  return mPreviousConfContext ? mPreviousConfContext->getActiveConfs() : std::vector<std::string>();
}

void KevraneWidget::onConfcontextStartUpdated() { mConfLoaderWidget->show(); }

void KevraneWidget::onConfcontextUpdateDone() { mConfLoaderWidget->hide(); }

void KevraneWidget::onConfcontextDestroyed() {
  // The guarded pointer is already null once the context is gone.
  mWatchedConfContext = nullptr;
  onConfcontextChanged();
}

void KevraneWidget::onConfcontextChanged() {
  static const ConfigurationList noConfigurations;
  const std::vector<std::string> noIds;
  const headerstatus::ButtonText button = headerstatus::configurationButton(
      mWatchedConfContext ? mWatchedConfContext->getActiveConfs() : noIds,
      mHeaderSession ? mHeaderSession->getStaticConfigurations() : noConfigurations);
  mConfigurationButton->setText(button.text);
  mConfigurationButton->setToolTip(button.toolTip);
  setTextClass(mConfigurationButton, button.italic);
  updateConfigurationAuthorized();
}

void KevraneWidget::updateConfigurationAuthorized(const std::vector<std::vector<std::string>>& groups) {
  // Without a configuration context there is nothing to warn about.
  const bool authorized =
      !mWatchedConfContext || headerstatus::isConfigurationAuthorized(groups, mWatchedConfContext->getActiveConfs());
  mConfWarningLabel->setVisible(!authorized);
}

void KevraneWidget::setTaskColour(const QString& colour) {
  mBottomHeaderFrame->setStyleSheet(headerstatus::taskLineStyleSheet(colour));
}

void KevraneWidget::onSessionNameChanged() {
  const kv::asset::Session* userSession = mHeaderSession ? mHeaderSession->editAssetSession() : nullptr;
  const headerstatus::ButtonText label = headerstatus::sessionName(
      mHeaderSession ? mHeaderSession->getSessionFile() : QString(),
      userSession && userSession->hasUnsavedModifications());
  mSessionNameLabel->setText(label.text);
  setTextClass(mSessionNameLabel, label.italic);
}

void KevraneWidget::showConnectionMode(bool connected, bool localAccount) {
  mConnectionMode->setVisible(!connected);
  if (connected) return;
  mConnectionMode->setText(localAccount ? QCoreApplication::translate("", "STANDALONE")
                                        : QCoreApplication::translate("", "OFFLINE"));
  setInactivityTimeout(0);
}

void KevraneWidget::restoreWindowGeometry() {
  if (!mApplication) return;
  QSettings& settings = mApplication->getSettings();
  if (settings.value(QStringLiteral("docmode")).toBool()) {
    resize(1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    return;
  }
  restoreGeometry(settings.value(kGeometryKey).toByteArray());
  if (settings.value(kMaximizedKey).toBool()) setWindowState(windowState() | Qt::WindowMaximized);
}

void KevraneWidget::onMaximizeClicked(bool maximize) {
  if (maximize)
    showMaximized();
  else
    showNormal();
}

void KevraneWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const bool maximized = isMaximized();
  if (mMaximizeButton) mMaximizeButton->setChecked(maximized);
  if (mSizeGrip) mSizeGrip->setVisible(!maximized);
}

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
  if (problem.isEmpty()) return;
  kal::kalGUIPlugin* plugin = mApplication ? mApplication->getGuiPlugin() : nullptr;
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

void KevraneWidget::showSessionView(bool show, bool cloud) {
  mSessionViewShown = show;
  mTabSessionWidget->setEnabled(!show);
  SessionWidget* sessionView = mDeclarativeManager->getSessionWidget();
  sessionView->setVisible(show, cloud);
  if (show && cloud) sessionView->onDisplayCloud();
}

void KevraneWidget::setPowerSavingIndicatorVisible(bool visible) {
  if (visible == mPowerSavingShown) return;
  mPowerSavingShown = visible;
  if (mPowerSavingIndicator) mPowerSavingIndicator->setVisible(visible);
}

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
  const QSize size = event ? event->size() : m3DWidget->size();
  // A copy: a listener may remove itself while it is told.
  const std::vector<kal::kalResizeInterface*> listeners = mResizeListeners;
  for (kal::kalResizeInterface* listener : listeners)
    if (std::find(mResizeListeners.begin(), mResizeListeners.end(), listener) != mResizeListeners.end())
      listener->onResize(size.width(), size.height());
}

void KevraneWidget::openSessionFile(const QString& pSessionFile) {
  const QFileInfo file(pSessionFile);
  if (!file.isFile()) {
    pluginlog::Line(qz::WARNING) << "Unable to open your last session because " << file.fileName().toStdString()
                                 << " file is missing from your computer";
    emit sessionFileMissing(pSessionFile);
    return;
  }
  mSessionFile = file.absoluteFilePath();
  emit sessionFileOpenRequested(mSessionFile);
}

void KevraneWidget::onClientMessage(const QString& pMsg) {
  const QByteArray json = pMsg.toUtf8();
  qz::qzVariant::qzVariantMapImpl root;
  // The reader takes an empty text as an empty object: that is no message.
  if (json.isEmpty() ||
      !qz::json::Json2Variant::Convert(json.constData(), static_cast<std::uint64_t>(json.size()), root))
    return;
  const auto value = [&](const char* key) { return root.getValuePath(key, qz::qzVariant(), '/'); };
  const QString id = QString::fromStdString(value("id").toString());
  ClientMessage message;
  message.stamp = value("ts").toInteger();
  message.critical = value("critical").toBool();
  message.text = QString::fromStdString(value("msg").toString());
  message.validUntil = QString::fromStdString(value("validuntilts").toString());
  mClientMessages.insert(id, message);
  emit clientMessageReceived(id);
}

void KevraneWidget::onQuitRequested() {
  // The plug-in decides how the application ends (it may ask to save).
  QObject* plugin = mApplication ? dynamic_cast<QObject*>(mApplication->getGuiPlugin()) : nullptr;
  if (plugin && plugin->metaObject()->indexOfMethod("onQuitActionTriggered()") >= 0)
    QMetaObject::invokeMethod(plugin, "onQuitActionTriggered");
  else
    closeWidget();
}

void KevraneWidget::closeWidget() { close(); }

void KevraneWidget::closeEvent(QCloseEvent* event) {
  mBeingClosed = true;
  QCoreApplication::exit(0);
  event->accept();
}

} // namespace kv::client
