/*
 * Runs the viewer plug-in from start to shut-down: it starts the libraries, waits for the sign-in,
 * connects to the data session, builds the services and loads the build. initializePlugin comes
 * first and takes the lock; initializeGuiPlugin then creates the objects in an order where each
 * gets pointers to earlier ones, and finalizeGuiPlugin and finalizePlugin undo this. Most objects
 * are owned by the plug-in but also known elsewhere by raw pointer, so they must be unregistered
 * before they are destroyed. Session, network and context events arrive as Qt signals, and the
 * remaining methods mostly forward to the main widget when there is one.
 */
#include <LumerisPlugin/KevranePlugin.h>

#include "PluginLog.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/BoxFilterData.h>
#include <LumerisPlugin/ApplicationStatusWidget.h>
#include <LumerisPlugin/AssetChangeWatcher.h>
#include <LumerisPlugin/AttachedDocumentManager.h>
#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/BomDriver.h>
#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DataSessionThread.h>
#include <LumerisPlugin/CutPlaneManager.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/HandOver.h>
#include <LumerisPlugin/JsonDriver.h>
#include <LumerisPlugin/KeyPressWatcher.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/ResourceMonitorWidget.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/SelectionServices.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>
#include <LumerisPlugin/SessionWidget.h>
#include <LumerisPlugin/TabSessionWidget.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/LocalBuildCacheBuilder.h>
#include <LumerisPlugin/LocalBuildsCache.h>
#include <LumerisPlugin/LocalKeys.h>
#include <LumerisPlugin/LumerisPluginVersion.h>
#include <LumerisPlugin/LumerisUrlHandler.h>
#include <LumerisPlugin/SearchEditWidget.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <Drawing/DrawingController.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/SslVerificationExemptions.h>
#include <JsonKit/Json2Variant.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <KalViewer/LoginSplashScreen.h>
#include <KalViewer/PluginManager.h>
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <KevraneDBAdapter/MetadataEngine.h>
#include <LiveGenCore/GeometricDataRetrieverHttpImplementation.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofUnit.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/Container.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/TaskDescriptor.h>
#include <TaskCore/TaskLibraryInterface.h>
#include <TaskCore/TasksAPI.h>
#include <TaskCore/factory.h>
#include <qz3DManipulation/qz3DManipulationInit.h>
#include <qz3DManipulation/qzGizmoController.h>
#include <qz3DManipulation/qzGizmoEventsListener.h>
#include <qzCoreTechno/qzCoreTechnoInit.h>
#include <qzFBX/qzFBXInit.h>
#include <qzGlView/qzGlViewInit.h>
#include <qzGlView/qzMessageBox.h>
#include <qzGltf/qzGltfInit.h>
#include <qzOpenCL/qzCLConfiguration.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzThread.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGraphicsView>
#include <QLabel>
#include <QMetaType>
#include <QPalette>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

bool KevranePlugin::sUserAction = false;

namespace {

// One constant serves both the registration at start and the removal in finalizePlugin, so the two
// cannot drift apart.
const QByteArray kIgnoredContent = QByteArrayLiteral("annotationrastercatalog");

// The plug-in's folder in the user's application data: the lock and the
// hardware report live there.
std::string applicationDataFolder() {
  return qz::qzDirUtils::GetAppDataFolderUtf8() + "/" + std::string("3DAvaviLumeris") + "X64";
}

namespace fs = std::filesystem;

bool startsWith(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix never matches. An empty prefix matches everything, so callers
  // have to deal with empty paths themselves.
  return text.compare(0, prefix.size(), prefix) == 0;
}

// True when `path` is `folder` or one of its ancestors.
bool isSameOrInside(const std::string& folder, const std::string& path) {
  // The slash keeps neighbours with similar names apart: with folder "/home/ann/cache", the path
  // "/home/ann" matches, but "/home/an" does not, because "/home/an/" is not a prefix.
  return folder == path || startsWith(folder, path + "/");
}

// The setting's path with "\\" as "/", made absolute against the working
// folder and lexically normal ("..", "." and doubled slashes resolved), with
// no trailing slash. Empty stays empty.
std::string absoluteFolderPath(std::string path) {
  if (path.empty()) return path;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code error;
  // The normal form is worked out on the text alone, without looking at links:
  // "/var/tmp/x/../cache/" becomes "/var/tmp/cache/", and the loop below then drops the last
  // slash. The loop stops at one character so that "/" itself survives.
  std::string normal = fs::absolute(fs::path(path), error).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The real path of an open folder; its lexical path when the system does not
// say.
std::string openedFolderPath(int fd, const std::string& path) {
  std::error_code error;
  // The link under /proc/self/fd names the folder the descriptor really refers to, even if the
  // path has since been pointed elsewhere. Resolving the path again is only the second choice,
  // since it may meet a different folder.
  const fs::path real = fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(fd), error);
  if (!error) return real.string();
  const fs::path canonical = fs::canonical(fs::path(path), error);
  return error ? path : canonical.string();
}

// Empties the open folder `rootFd` (lexical path `root`). With `whole`, every
// entry goes. Otherwise a sub-folder whose path starts `kept` is emptied
// the same way and stays, `kept` itself is not entered, and everything else
// goes. Every name is opened relative to its open parent without following
// links, so a folder swapped for a link while this runs is never entered; the
// walk keeps its own stack, so deep trees cost no call stack. Takes the
// descriptor. Single failures are skipped.
void clearFolder(int rootFd, const std::string& root, const std::string& kept, bool whole) {
  // One open folder of the walk. The stream is closed when the level is popped; the name is the
  // entry's name inside the parent level and stays empty for the root; a level marked whole loses
  // all its entries and is then removed itself.
  struct Level {
    DIR* dir;
    std::string path;
    std::string name;
    bool whole;
  };
  std::vector<Level> levels;
  // On success the stream takes over the descriptor and closing the stream closes both. On failure
  // the descriptor still belongs to this function, hence the explicit close.
  if (DIR* dir = ::fdopendir(rootFd))
    levels.push_back({dir, root, std::string(), whole});
  else {
    ::close(rootFd);
    return;
  }
  while (!levels.empty()) {
    // This reference points into the vector and dies with the next push or pop. That is why a
    // finished level is moved out before it is popped, and why pushing a child is the last step of
    // a pass.
    Level& level = levels.back();
    const int fd = ::dirfd(level.dir);
    const dirent* entry = ::readdir(level.dir);
    // The end of the folder and a read error both give null here, and both finish the level.
    if (!entry) {
      const Level done = std::move(level);
      levels.pop_back();
      ::closedir(done.dir);
      // A folder can only be removed once it is empty, so this happens after its own level is
      // done, by name through the parent's descriptor. The root has no parent on the stack and is
      // left to the caller, and a folder on the way to the kept one stays.
      if (!levels.empty() && done.whole) ::unlinkat(::dirfd(levels.back().dir), done.name.c_str(), AT_REMOVEDIR);
      continue;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    // The entry itself is examined, not what it points to: a link to a folder counts as a plain
    // entry and is unlinked below, and its target keeps its content.
    if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(status.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
      continue;
    }
    const std::string path = level.path + "/" + name;
    // With root "/c" and kept "/c/a/b", the entry "/c/a" is on the way and is entered with whole
    // off; inside it "b" equals the kept path and is skipped. "/c/x" is not on the way, so it is
    // emptied and removed. Below a whole level nothing is compared any more.
    const bool onTheWay = !level.whole && startsWith(kept, path);
    if (onTheWay && path == kept) continue;
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that cannot be opened, or that became a link since it was examined, is left in
    // place. Its parent then stays too, because removing a folder that is not empty fails.
    if (child < 0) continue;
    DIR* dir = ::fdopendir(child);
    if (!dir) {
      ::close(child);
      continue;
    }
    levels.push_back({dir, path, name, !onTheWay});
  }
}

QString versionText() {
  return QString::fromLatin1(LumerisPlugin::Version::GetDescStringMajorMinorReleaseRevision()) +
         QStringLiteral(" 64bit");
}

} // namespace

KevranePlugin::KevranePlugin()
    : QObject(nullptr), kal::kalGUIPlugin(QStringLiteral("KevranePlugin"), tr("3dAvavi Workflows")) {
  setPluginVersion(versionText());
  QCoreApplication::setApplicationName(QStringLiteral("3DAvavi Lumeris"));
}

KevranePlugin::~KevranePlugin() = default;

const QString& KevranePlugin::getPluginId() const {
  static const QString kId = QStringLiteral("{429BE8A2-1AD1-47E2-96CF-F0426FC30E22}");
  return kId;
}

QString KevranePlugin::getSplashcreen() { return QStringLiteral(":/splashscreen/splashscreen/splahscreenLogo.png"); }

void KevranePlugin::setConnectionType(bool connected, bool localAccount) {
  // The flags are stored even while there is no widget. initializeGuiPlugin later uses mConnected
  // to decide whether a data session is needed, and shows both flags again once the widget is set
  // up.
  mConnected = connected;
  mLocalAccount = localAccount;
  if (mKevraneWidget) mKevraneWidget->showConnectionMode(connected, localAccount);
}

// ---------------------------------------------------------------- start-up

bool KevranePlugin::initializePlugin() {
  pluginlog::Line(qz::INFO) << "3DAvaviLumeris version " << getPluginVersion().toStdString();
  // The libraries start once even if this method is called again. finalizePlugin stops them in
  // exactly the reverse order and clears the flag, so a new library needs its counterpart at the
  // mirrored place there.
  if (!mLibrariesStarted) {
    of::initializeZeRirAro();
    qz::initializeFBXLibrary();
    qz::initializeGltfLibrary();
    qz::initialize3DManipulationLibrary();
    asset::initializeTasksAPI();
    asset::factory::RegisterContentToIgnore(kIgnoredContent);
    qz::initializeCoreTechno(true);
    mLibrariesStarted = true;
  }
  const std::string folder = applicationDataFolder();
  std::error_code error;
  // The lock file needs its folder. The error is not looked at here, because a folder that cannot
  // be made shows up as a failed lock just below.
  std::filesystem::create_directories(std::filesystem::path(folder), error);
  bool existed = false;
  // Returning false here leaves the libraries running with their flag set; finalizePlugin is what
  // stops them. A lock file left behind is no obstacle by itself: if the lock can be taken, the
  // start goes on with a warning.
  if (!mLockFile.takeLockUtf8(folder + "/3DAvaviLumeris.lock", &existed, qz::qzLockFile::Exclusive)) {
    pluginlog::Line(qz::CRITICAL) << "Fail to get 3DAvaviLumeris.lock";
    return false;
  }
  if (existed) pluginlog::Line(qz::WARNING) << "Lock file already exists, previous instance may have crashed";
  // A second start keeps the drivers of the first.
  if (!mBomDriver) {
    // The mesh manager is given a raw pointer while the plug-in keeps ownership, so finalizePlugin
    // has to unregister the driver before destroying it.
    mBomDriver = std::make_unique<client::BomDriver>();
    qz::qzIoManager::edit().editMeshManager().registerDriver(mBomDriver.get(), true);
  }
  if (!mJsonDriver) {
    mJsonDriver = std::make_unique<client::JsonDriver>();
    qz::qzIoManager::edit().editMeshManager().registerDriver(mJsonDriver.get(), true);
  }
  if (!mUrlHandler) mUrlHandler = std::make_unique<client::LumerisUrlHandler>(this);
  return true;
}

bool KevranePlugin::initializeGuiPlugin() {
  // Set before anything can fail: after an early return below, finalizeGuiPlugin must still take
  // down what was already created. For the same reason it tests its pointers, since any later
  // object may not exist.
  mGuiStarted = true;
  QSettings& settings = getApplication().getSettings();
  // These are process-wide defaults, so they are set before the connections further down are
  // opened. Both settings count as on when the user never stored them.
  qz::SetVerifySSLCertByDefault(settings.value(QStringLiteral("Security/verifySSLPeer"), true).toBool());
  qz::SetDefaultProxyPolicy(settings.value(QStringLiteral("Security/enableHttpProxy"), true).toBool()
                                ? qz::http::PP_AutomaticProxy
                                : qz::http::PP_NoProxy);
  loadFonts();
  generateHwInfoLog();

  // Links stay readable on the dark panels.
  QPalette palette = QApplication::palette();
  // A palette holds separate brushes for active, inactive and disabled widgets, so the link
  // colours have to be set in each group.
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    const auto colorGroup = static_cast<QPalette::ColorGroup>(group);
    palette.setBrush(colorGroup, QPalette::Link, QBrush(Qt::white));
    palette.setBrush(colorGroup, QPalette::LinkVisited, QBrush(Qt::white));
  }
  QApplication::setPalette(palette);
  // Qt looks up the argument types of queued signals by the name they are declared with, so this
  // alias has to be registered next to the built-in type.
  qRegisterMetaType<unsigned int>("qzUInt32");
  QFile css(QStringLiteral(":/css/css/lumeris.css"));
  if (css.exists() && css.open(QIODevice::ReadOnly)) qApp->setStyleSheet(QString::fromUtf8(css.readAll()));

  mGeometricDbCache.reset(created(new of::ofGeometricDbCache(), "ofGeometricDbCache"));
  // Must exist before getCredentials runs, which stores the user's id, name, teams and tags in it
  // and would silently skip them otherwise.
  mCommonServices.reset(created(new client::CommonServices(&getApplication()), "CommonServices"));
  migrateCacheFolder();

  qz::Url proxyUrl;
  qz::couch::CouchConnectionParameters couch;
  qz::elasticsearch::ESConnectionParameters elastic;
  std::string buildFolder;
  std::string proxyBearer;
  std::int64_t timeDiscrepancy = 0;
  qz::http::HostNameResolutionPolicy resolution = qz::http::HNRP_Default;
  // Blocks until the sign-in ends, while keeping the event loop alive. Besides the output
  // arguments it fills members used below: the connection flags, the directory ids, the report
  // consents and the database parameters.
  if (!getCredentials(proxyUrl, couch, elastic, buildFolder, proxyBearer, timeDiscrepancy, resolution)) {
    closeMainWidget();
    return false;
  }
  // The process-wide policy is touched only when the hand-over names one other than the default.
  if (resolution != qz::http::HNRP_Default) qz::SetDefaultHostNameResolutionPolicy(resolution);
  if (auto* application = qobject_cast<qz::qzHandleSuspendAndCloseQApplication*>(qApp)) {
    application->setShutdownBlockReason(
        QStringLiteral("3dAvavi Lumeris is running, please close the application manually"));
    application->setPreventSuspend(true);
  }
  mPgPool = std::make_unique<qz::pg::qzPostgreConnectionPool>(getPluginVersion().toStdString());
  // Only a connected session has a data session thread. Without it, the address, login and build
  // properties of the hand-over are used as they came.
  if (mConnected) {
    mHttpPool = std::make_unique<qz::http::HttpConnectionPool>();
    mHttpPool->setMaxPendingConnection(10);
    client::DataSessionThread::PluginQueries queries;
    // The queries capture this plug-in and read its filters, display and account database.
    // finalizeGuiPlugin therefore destroys the thread before the display and the account database.
    queries.mUsageStats = [this](qz::qzVariant::qzVariantMapImpl& stats) { getUsageStats(stats); };
    queries.mLastReadMessageStamp = [this](const std::string& proxyId) {
      return getLastReadMessageStampForProxy(proxyId);
    };
    mDataSessionThread.reset(created(
        new client::DataSessionThread(timeDiscrepancy, mHttpPool.get(), mAccessToken, std::move(queries)),
        "DataSessionThread"));
    mDataSessionThread->startThread();
    // The signals are queued, so the slots run from the event loop of the thread this plug-in
    // lives in and can write its members without a lock.
    connect(mDataSessionThread.get(), &client::DataSessionThread::authenticated, this,
            &KevranePlugin::onAuthenticated, Qt::QueuedConnection);
    connect(mDataSessionThread.get(), &client::DataSessionThread::disconnected, this,
            &KevranePlugin::onDisconnected, Qt::QueuedConnection);
    connect(mDataSessionThread.get(), &client::DataSessionThread::authenticationFailed, this,
            &KevranePlugin::onAuthenticationFailed, Qt::QueuedConnection);
    if (mKevraneWidget)
      connect(mDataSessionThread.get(), &client::DataSessionThread::proxyMessage, mKevraneWidget,
              &client::KevraneWidget::onClientMessage, Qt::QueuedConnection);
    // The report stays an empty map unless the hand-over allowed sending it.
    qz::qzVariant::qzVariantMapImpl report;
    if (mHardwareReport) buildHardwareReport(report);
    mDataSessionThread->requestConnect(proxyUrl, proxyBearer, mDirectorySubId.toStdString(), mDirectorySessionId,
                                       report, mUsageReport);
    LoginSplashScreen* splash = loginSplashScreen();
    // Resetting the state after the request loses no answer: the queued slots can run only when
    // events are processed, which first happens inside the loop below.
    mDataSessionState = 0;
    // Waits for onAuthenticated to set 1 or onAuthenticationFailed to set 2. Each pass sleeps 100
    // ms and then handles events; without that the queued answer would never be delivered and the
    // splash screen would freeze. The dots run 0, 1, 2, 3 and start again.
    for (int dots = 0; mDataSessionState == 0; dots = (dots + 1) % 4) {
      if (splash) splash->showMessage(QStringLiteral("Connecting to proxy") + QString(dots, QLatin1Char('.')));
      qz::qzThread::msleep(100);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (mDataSessionState != 1) {
      closeMainWidget();
      return false;
    }
  }
  kal::qzDMIApplication& application = getApplication();
  // No member holds this engine. finalizeGuiPlugin finds it again in the application by the name
  // "kevrane", then disconnects, unregisters and deletes it.
  auto* engine = new client::MetadataEngine(QStringLiteral("kevrane"), &application, nullptr);
  application.registerMetadataEngine(created(engine, "MetadataEngine"));
  mKevraneDisplay.reset(created(new client::KevraneDisplay(&application), "KevraneDisplay"));

  // The services are registered empty and filled as they come.
  mServicesInterface.reset(created(new client::ServicesInterface(), "ServicesInterface"));
  asset::factory::RegisterServices(mServicesInterface.get());
  // Without a main widget there is no view, and the drawing controller is then created with a null
  // scene.
  QGraphicsView* view = getGraphicsView();
  mDrawingController.reset(created(
      new drawing::controller::DrawingController(view ? view->scene() : nullptr, application.getActionManager()),
      "DrawingController"));
  mGuiServices.reset(created(new client::GuiServices(&application, mKevraneWidget, mKevraneDisplay.get(),
                                                     mDrawingController.get()),
                             "GuiServices"));
  mExportServices.reset(created(new client::ExportServices(application, 0), "ExportServices"));
  // The interface holds plain pointers to services owned by this plug-in. The factory knows the
  // same interface, so finalizeGuiPlugin clears the factory's pointer before destroying it.
  mServicesInterface->mCommonServices = mCommonServices.get();
  mServicesInterface->mGuiServices = mGuiServices.get();
  mServicesInterface->mExportServices = mExportServices.get();
  mAccountDatabase.reset(created(new client::AccountDatabase(nullptr), "AccountDatabase"));
  mCommonServices->setAccountDatabase(mAccountDatabase.get());
  mScriptCustomizer.reset(created(new client::GuiScriptCustomizer(), "GuiScriptCustomizer"));

  // Session files recreate their settings model through the factory.
  asset::factory::RegisterContent(&client::SessionSettingsModel::CreateInstance);
  mSession.reset(created(new client::Session(nullptr), "Session"));
  mSession->initialize(&application);
  // These connections are not queued, so within one thread the task library hears of a created or
  // removed task before the session's emit returns. onContainerAdded relies on that when it asks
  // whether a task already exists.
  connect(mSession.get(), &client::Session::taskCreated, this,
          [this](asset::Container* container, int) { onTaskCreated(container); });
  connect(mSession.get(), &client::Session::taskRemoved, this,
          [this](const asset::tContainerId& id, int) { onTaskRemoved(id); });
  connect(mSession.get(), &client::Session::clearTask, this, &KevranePlugin::onClearTasks);
  mContext.reset(created(new client::Context(&application, mSession.get(), mKevraneWidget), "Context"));
  connect(mContext.get(), &client::ContextInterface::activeTaskChanged, this, &KevranePlugin::onActiveTaskChanged);
  mServicesInterface->mContext = mContext.get();
  mSelection.reset(created(new client::Selection(&application, nullptr), "Selection"));
  mSelectionServices.reset(created(new client::SelectionServices(&application), "SelectionServices"));
  connect(mSelection.get(), &client::Selection::selectionSyncDone, mSelectionServices.get(),
          &client::SelectionServicesInterface::selectionSyncDone);
  mServicesInterface->mSelectionServices = mSelectionServices.get();
  // Queued, unlike the task signals above: migrating a container can remove it from the session
  // again, which here happens only after the code that added it has returned to the event loop.
  connect(mSession.get(), &client::Session::containerAdded, this, &KevranePlugin::onContainerAdded,
          Qt::QueuedConnection);

  mAttachedDocumentManager.reset(created(new client::AttachedDocumentManager(this), "AttachedDocumentManager"));
  // The application keeps a raw pointer to each frame updater. All three installed here are
  // removed in finalizeGuiPlugin before their objects are destroyed, and a new one needs the same
  // pair.
  application.installFrameUpdater(mAttachedDocumentManager.get());
  mAssetDriver.reset(created(
      new asset::AssetDriver(mCommonServices->getAttributesDictionnary(), mAccessToken, false), "AssetDriver"));
  application.installFrameUpdater(mAssetDriver.get());
  mAssetChangeWatcher.reset(created(new AssetChangeWatcher(this, 30), "AssetChangeWatcher"));
  application.installFrameUpdater(mAssetChangeWatcher.get());
  mAnnotationViewManager.reset(created(new client::AnnotationViewManager(this), "AnnotationViewManager"));

  // Created after the services are filled in, since it is handed the interface and the connection
  // pool. It must also go before them at shut-down.
  mKevraneTasksLibrary.reset(created(
      new client::KevraneTaskLibrary(mPgPool.get(), nullptr, mServicesInterface.get()), "KevraneTaskLibrary"));
  client::DeclarativeManager* declarative = mKevraneWidget ? mKevraneWidget->getDeclarativeManager() : nullptr;
  if (declarative)
    declarative->getOverlayWidget()->initializeEditor2D(mDrawingController.get(), mAnnotationViewManager.get());

  mKeyPressWatcher.reset(created(new client::KeyPressWatcher(&application), "KeyPressWatcher"));
  mBehavior.reset(created(new client::Behavior(&application, mSelection.get(), nullptr), "Behavior"));
  if (QObject* background = getBackgroundEventHandler()) background->installEventFilter(mBehavior.get());
  createActions(application.getDMRenderer() &&
                application.getDMRenderer()->getEngineType() == kal::qzDMRenderer::DeferredEngine);
  if (mKevraneWidget) mKevraneWidget->initializeActions();
  if (declarative) declarative->getSessionWidget()->connectCloudActions(application.getActionManager());
  mKevraneDisplay->instanciateKevranePipeline(nullptr, mSelection.get(), mAccessToken);
  mCutPlaneManager.reset(created(new client::CutPlaneManager(&application), "CutPlaneManager"));
  if (qz::qzAnnotationRendererInterface* annotations = mKevraneDisplay->getAnnotationRenderer())
    annotations->editRendererSettings().mHighlightColor = Wm4::ColorRGB(0.9372549f, 0.8392157f, 0.2784314f);
  if (declarative) declarative->connectSession(mSession.get(), mContext.get());
  client::EngineSettingsModel::applyEngineSettings(this);

  qz::qzEngineInterface* renderEngine =
      application.getDMRenderer() ? application.getDMRenderer()->getEngine() : nullptr;
  // The controller is created even without a render engine, but it is installed only when there is
  // one, and the shut-down removes it under the same condition.
  mGizmoController.reset(created(new qz::qzGizmoController(), "qzGizmoController"));
  if (renderEngine) renderEngine->installController(mGizmoController.get());
  mGizmoEventsListener.reset(created(new qz::qzGizmoEventsListener(renderEngine), "qzGizmoEventsListener"));
  mGizmoEventsListener->setController(mGizmoController.get());
  QObject* handler = getBackgroundEventHandler();
  // Both filters sit on the same background handler as Behavior's. Qt calls the filter installed
  // last first, so the gizmos see an event before Behavior does; swapping the two installations
  // would change who can consume it.
  if (renderEngine && handler) handler->installEventFilter(mGizmoEventsListener.get());
  mExportServices->editExportProfilManager()->initializeExportProfilBuilders(mSession->getConsultationTask(),
                                                                            mKevraneTasksLibrary.get());
  mResourceMonitor.reset(created(new client::ResourceMonitorWidget(&application), "ResourceMonitorWidget"));
  mResourceMonitor->installController();
  if (mKevraneWidget) {
    mKevraneWidget->initializeWidget();
    // The search widget is the context object of the connection, so Qt drops the connection when
    // the widget is destroyed and the captured pointer is not used after that.
    if (client::SearchEditWidget* search = mKevraneWidget->getSearchEditWidget(); search && mUrlHandler)
      connect(mUrlHandler.get(), &client::LumerisUrlHandler::searchRequested, search, [search](const QString& text) {
        search->setSearchText(text);
        search->search();
      });
    mKevraneWidget->connectHeader(mSession.get(), mContext.get());
    mKevraneWidget->showConnectionMode(mConnected, mLocalAccount);
    mKevraneWidget->restoreWindowGeometry();
    mKevraneWidget->getTabSessionWidget()->setSession(mSession.get(), mContext.get());
  }
  // The plug-in listens to its own signal through the queue. onDirectoryHeartbeatShowMessage can
  // thus emit it again to be called later from the event loop instead of calling itself
  // recursively.
  connect(this, &KevranePlugin::showNextDirectoryHeartBeatMessage, this,
          &KevranePlugin::onDirectoryHeartbeatShowMessage, Qt::QueuedConnection);
  if (auto* application = qobject_cast<qz::qzHandleSuspendAndCloseQApplication*>(qApp))
    connect(application, &qz::qzHandleSuspendAndCloseQApplication::computerResumedFromSleep, this,
            &KevranePlugin::onComputerResumeFromSleep, Qt::QueuedConnection);
  // Anything held from an earlier build is dropped before the new one is loaded. The last session
  // is reopened only when that load succeeds, since a failure returns first.
  unloadDMU();
  if (!loadDMU(proxyUrl, couch, elastic, buildFolder, mBuildProperties)) return false;
  reopenLastSession();
  return true;
}

// Passes the pointer through unchanged and only notes the name, in the order of creation.
// Ownership stays with the caller, normally the smart pointer being reset around the call.
template <typename Object> Object* KevranePlugin::created(Object* object, const char* name) {
  mCreationOrder.push_back(name);
  return object;
}

void KevranePlugin::closeMainWidget() {
  // The method is called by its name as text, so closeWidget has to remain a slot or an invokable
  // method; renaming it would still compile and would fail only at run time.
  if (mKevraneWidget) QMetaObject::invokeMethod(mKevraneWidget, "closeWidget");
}

void KevranePlugin::loadFonts() {
  const QString folder = QStringLiteral(":/fonts/Fonts/");
  // A font that cannot be loaded is reported on the console, and the others are still tried.
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ttf")}, QDir::NoFilter, QDir::Unsorted))
    if (QFontDatabase::addApplicationFont(folder + name) == -1)
      std::printf("Could not load font %s\n", (folder + name).toLocal8Bit().constData());
}

void KevranePlugin::generateHwInfoLog() {
  qz::qzVariant::qzVariantMapImpl report;
  qz::GenerateHardwareReport(report, true);
  // The devices as a probe of this moment sees them.
  const qz::opencl::qzCLConfiguration openCL;
  openCL.toVariant(report["OpenCL"]);
  report["version"] = getPluginVersion().toStdString();
  // The same report is written twice: compact, so that it stays on one line of the log, and
  // indented for hwinfo.txt. The file is truncated on opening, so it describes the latest start
  // only.
  std::string compact;
  qz::json::Json2Variant::Convert(report, compact, false);
  pluginlog::Line(qz::INFO) << "HwInformations " << compact;
  std::string indented;
  qz::json::Json2Variant::Convert(report, indented, true);
  std::ofstream file(applicationDataFolder() + "/hwinfo.txt", std::ios::binary | std::ios::trunc);
  // The flush belongs to the test: small output may sit in the stream's buffer, and a full disk
  // would otherwise go unnoticed until the destructor, which reports nothing.
  if (!file || !(file << indented) || !file.flush())
    pluginlog::Line(qz::WARNING) << "Fail to generate hwinfo.txt";
}

void KevranePlugin::migrateCacheFolder() {
  QSettings& settings = getApplication().getSettings();
  // The old key doubles as the marker that the migration is still to do. It is removed afterwards
  // and the settings are written at once, so later starts return here.
  const QString oldFolder = settings.value(QStringLiteral("DBCache/cacheFolder")).toString();
  if (oldFolder.isEmpty()) return;
  const QString directory = settings.value(QStringLiteral("DBCache/cacheDirectory")).toString();
  // The new directory may lie inside the old folder, so it is passed as the part to keep. If it is
  // not set, the empty text keeps nothing and the whole old folder goes.
  RemoveFolderExcluding(oldFolder.toStdString(), directory.toStdString());
  settings.remove(QStringLiteral("DBCache/cacheFolder"));
  settings.sync();
}

// ------------------------------------------------------------- shut-down

void KevranePlugin::finalizeGuiPlugin() {
  // initializeGuiPlugin never ran, so the widget from createGuiWidget is the only thing that can
  // exist. Deleting a null pointer is harmless.
  if (!mGuiStarted) {
    delete mKevraneWidget;
    mKevraneWidget = nullptr;
    return;
  }
  // A cache folder still being saved is registered in the builds cache
  // deleted below: the save is finished first, while the libraries run.
  while (!endPendingCacheSave()) qz::qzThread::msleep(10);
  // The tasks' export actions unregister from the export services deleted
  // below: when the GUI goes first, the task library goes with it.
  mKevraneTasksLibrary.reset();
  if (mContext) mContext->finalizeContext();
  if (mKevraneWidget) mKevraneWidget->saveState();
  unloadDMU();
  // The disconnect is only a request to the thread. Waiting until it is idle lets the request be
  // handled before the thread object is destroyed below.
  if (mConnected && mDataSessionThread) {
    mDataSessionThread->requestDisconnect();
    mDataSessionThread->waitUntilIdle();
  }
  kal::qzDMIApplication& application = getApplication();
  // The updaters are taken out before their objects are reset further down; otherwise the next
  // frame would call through dangling pointers.
  if (mAttachedDocumentManager) application.removeFrameUpdater(mAttachedDocumentManager.get());
  if (mAssetDriver) application.removeFrameUpdater(mAssetDriver.get());
  if (mAssetChangeWatcher) application.removeFrameUpdater(mAssetChangeWatcher.get());
  destroyActions();
  if (mKevraneDisplay) mKevraneDisplay->finalizeDisplay();
  qz::qzEngineInterface* renderEngine =
      application.getDMRenderer() ? application.getDMRenderer()->getEngine() : nullptr;
  // The engine and the application outlive the plug-in's objects, so whatever was installed in
  // them is removed while both sides still exist.
  if (renderEngine && mGizmoController) renderEngine->removeController(mGizmoController.get());
  if (mResourceMonitor) mResourceMonitor->removeController();

  // First to go, because its queries call back into this plug-in and it uses the HTTP pool, which
  // is released near the end.
  mDataSessionThread.reset();
  mSession.reset();
  asset::factory::UnRegisterContent(&client::SessionSettingsModel::CreateInstance);
  mGizmoEventsListener.reset();
  mKeyPressWatcher.reset();
  mBehavior.reset();
  mGeometricDbCache.reset();
  mBuildsCache.reset();
  // The storage driver's worker reads the common services' dictionary: it
  // stops before they go.
  mAssetDriver.reset();
  mCommonServices.reset();
  mGuiServices.reset();
  mExportServices.reset();
  mSelectionServices.reset();
  mScriptCustomizer.reset();
  mCutPlaneManager.reset();
  mGizmoController.reset();
  // The factory holds a raw pointer to the interface, which is cleared before the object behind it
  // is destroyed.
  asset::factory::RegisterServices(nullptr);
  mServicesInterface.reset();
  mDrawingController.reset();
  mAccountDatabase.reset();
  mKevraneDisplay.reset();
  mResourceMonitor.reset();
  destroyMenus();
  removeBuildSphere();

  mSelection.reset();
  mContext.reset();
  delete mKevraneWidget;
  mKevraneWidget = nullptr;
  mAnnotationViewManager.reset();
  mAttachedDocumentManager.reset();
  mAssetChangeWatcher.reset();
  // The cast gives null when no such engine was registered, for example after an early return from
  // initializeGuiPlugin, and the step is then skipped. Unregistering comes before deleting so that
  // the application keeps no dangling pointer.
  if (auto* engine = dynamic_cast<client::MetadataEngine*>(application.getMetadataEngine(QStringLiteral("kevrane")))) {
    engine->disconnectFromDB();
    application.unregisterMetadataEngine(engine);
    delete engine;
  }
  mCreationOrder.clear();
  QFontDatabase::removeAllApplicationFonts();
  // The pools are released last because others were given raw pointers to them: the data session
  // thread to the HTTP pool, the task library to the database pool. Both users are gone by now.
  mPgPool.reset();
  mHttpPool.reset();
  // The session's servers end with it: their addresses are checked again.
  qz::SetSSLVerificationExemptAddresses({});
}

void KevranePlugin::clearPlugin() {
  if (mSession && mSession->editAssetSession()) mSession->editAssetSession()->clear();
}

void KevranePlugin::decodeTeamsInfo(const qz::qzVariant::qzVariantMapImpl& teams) {
  if (!mCommonServices) return;
  // The hub keys the teams by the name the user sees; the value is the id
  // that the access rights use.
  std::vector<std::pair<QString, QString>> decoded;
  // Key and value swap places on the way: an entry "Design" with id 7 becomes the pair ("7",
  // "Design"), id first.
  decoded.reserve(teams.size());
  for (const auto& [name, id] : teams)
    decoded.emplace_back(QString::fromStdString(id.toString()), QString::fromStdString(name));
  mCommonServices->setUserTeams(decoded);
}

void KevranePlugin::decodeTagsInfo(const qz::qzVariant::qzVariantListImpl& tags) {
  if (!mCommonServices) return;
  QStringList decoded;
  decoded.reserve(static_cast<int>(tags.size()));
  for (const qz::qzVariant& tag : tags) decoded.append(QString::fromStdString(tag.toString()));
  // The tags serve twice: as the user's own tags and as suggestions for completion.
  mCommonServices->setUserTags(decoded);
  mCommonServices->addTagsToCompleter(decoded);
}

void KevranePlugin::finalizePlugin() {
  // The task library and the link handler go before the GUI objects they work with: the library
  // uses the services, and the handler is connected to the search widget.
  mKevraneTasksLibrary.reset();
  mUrlHandler.reset();
  finalizeGuiPlugin();
  // A manager destroyed first has forgotten its drivers already.
  if (qz::qzIoManager::exists()) {
    qz::qzMeshManager& meshes = qz::qzIoManager::edit().editMeshManager();
    // The drivers are unregistered while they still exist; they are destroyed only after this
    // block.
    meshes.unregisterDriver(mBomDriver.get());
    meshes.unregisterDriver(mJsonDriver.get());
  }
  mBomDriver.reset();
  mJsonDriver.reset();
  // Only content that this application placed on the clipboard is cleared. What another program
  // put there is left alone.
  if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && clipboard->ownsClipboard())
    clipboard->clear();
  // From here on another instance can take the exclusive lock and start. The release therefore
  // comes after the GUI and the drivers are gone.
  mLockFile.releaseLock(true);
  // Keeps a second call, or a call without a start, from stopping libraries that are not running.
  if (!mLibrariesStarted) return;
  qz::terminateCoreTechno();
  asset::factory::UnRegisterContentToIgnore(kIgnoredContent);
  asset::terminateTasksAPI();
  qz::terminate3DManipulationLibrary();
  qz::terminateGltfLibrary();
  qz::terminateFBXLibrary();
  of::terminateZeRirAro();
  mLibrariesStarted = false;
}

asset::TaskLibraryInterface* KevranePlugin::getKevraneTasksLibrary() const { return mKevraneTasksLibrary.get(); }

void KevranePlugin::toggleResourceMonitor() {
  if (!mResourceMonitor) return;
  if (mResourceMonitor->isVisible()) {
    mResourceMonitor->hide();
    return;
  }
  mResourceMonitor->show();
  mResourceMonitor->raise();
}

void KevranePlugin::requestUpdateDisplay(const char* reason) {
  // The display recomputes the visual states on its next frame; ask for one.
  if (mKevraneDisplay) mKevraneDisplay->requestUpdateDisplay(reason);
  if (mKevraneWidget && mKevraneWidget->get3DWidget()) mKevraneWidget->get3DWidget()->updateOneFrame();
}

void KevranePlugin::declareScriptGlobals(const QMap<QString, QVariant>& variables) {
  if (mScriptCustomizer) mScriptCustomizer->declareGlobalVariables(variables, true);
  if (mKevraneTasksLibrary && mKevraneTasksLibrary->getMetaAnnotationCustomizer())
    mKevraneTasksLibrary->getMetaAnnotationCustomizer()->declareGlobalVariables(variables, true);
}

std::vector<asset::TaskDescriptor> KevranePlugin::getTaskDescriptors() {
  // Without a task library, before the GUI start or after shut-down, the list is empty, so callers
  // can loop over it without a test.
  return mKevraneTasksLibrary ? mKevraneTasksLibrary->getTaskDescriptors() : std::vector<asset::TaskDescriptor>();
}

// ------------------------------------------------------------- queries

void KevranePlugin::getUsageStats(qz::qzVariant::qzVariantMapImpl& stats) const {
  // The map is emptied first, so it holds only this report. The "metadata" and "geometry" entries
  // appear only when their source exists; the others are always written.
  stats.clear();
  stats["reportversion"] = "1";
  stats["cache"] = mLoadStatistics;
  // Whole seconds since the load timer was started, rounded down: 1999 ms gives 1. A timer never
  // started gives 0.
  stats["duration"] = mLoadTimer.isValid() ? static_cast<std::int64_t>(mLoadTimer.elapsed() / 1000) : 0;
  if (const kvimpl::FilterManager* filters = kvimpl::FilterManager::Edit()) {
    qz::qzVariant::qzVariantMapImpl metadata;
    filters->getUsageStatistics(metadata);
    stats["metadata"] = metadata;
  }
  // The streamed geometry's statistics, when the display's loader fetches
  // over HTTP.
  const ofLoader::ResourceRequestClient* client =
      mKevraneDisplay ? mKevraneDisplay->getOFResourceRequestClient() : nullptr;
  if (auto* http = client ? dynamic_cast<ofLoader::GeometricDataRetrieverHttpImplementation*>(
                                client->getDataRetriever(false))
                          : nullptr) {
    qz::qzVariant::qzVariantMapImpl geometry;
    http->getUsageStatistics(geometry);
    stats["geometry"] = geometry;
  }
}

QVariant KevranePlugin::getBoundingBoxFilterData(const std::vector<std::uint32_t>& ids,
                                                 const QVariant& previous) const {
  // A look-up that finds nothing gives an empty box at the origin, not the
  // cache's stand-in box.
  Wm4::Box3<float> box;
  if (!mGeometricDbCache || !mGeometricDbCache->getGeometricInstanceAABB(ids, box)) {
    box.Center = Wm4::Vector3<float>::ZERO;
    box.Extent[0] = box.Extent[1] = box.Extent[2] = 0.0f;
  }
  float minimum[3], maximum[3];
  for (int axis = 0; axis < 3; ++axis) {
    // The extents are half sizes measured from the centre: a centre of 10 with an extent of 2
    // covers 8 to 12.
    minimum[axis] = box.Center[axis] - box.Extent[axis];
    maximum[axis] = box.Center[axis] + box.Extent[axis];
  }
  const QVariantList before = previous.toList();
  // An earlier result is merged in, so repeated calls grow one box around everything. Its list
  // holds the minimum at 0 to 2 and the maximum at 3 to 5, and has to be longer than six entries
  // to count. With an earlier x range of 5 to 9 and a new one of 8 to 12, the result is 5 to 12.
  if (!previous.isNull() && before.size() > 6)
    for (int axis = 0; axis < 3; ++axis) {
      minimum[axis] = std::min(minimum[axis], before[axis].toFloat());
      maximum[axis] = std::max(maximum[axis], before[axis + 3].toFloat());
    }
  return client::BoxFilterData::Make(Wm4::Vector3<double>(minimum[0], minimum[1], minimum[2]),
                                     Wm4::Vector3<double>(maximum[0], maximum[1], maximum[2]), true, getBuildUnit());
}

ofUnit::Unit KevranePlugin::getBuildUnit() const {
  // Without a loaded build there is no unit to ask for, and millimetres are assumed.
  return mDMUInfo ? mDMUInfo->getBuildProperties().getBuildUnit() : ofUnit::U_Millimeter;
}

// -------------------------------------------------------- sign-in hand-over

LoginSplashScreen* KevranePlugin::loginSplashScreen() const {
  // Both casts can fail: the application need not be a plug-in manager, and its splash screen may
  // be of another type or missing. Callers have to expect null.
  auto* manager = dynamic_cast<kal::PluginManager*>(&getApplication());
  return manager ? dynamic_cast<LoginSplashScreen*>(manager->splashScreen()) : nullptr;
}

bool KevranePlugin::getCredentials(qz::Url& proxyUrl, qz::couch::CouchConnectionParameters& couch,
                                   qz::elasticsearch::ESConnectionParameters& elastic, std::string& buildFolder,
                                   std::string& proxyBearer, std::int64_t& timeDiscrepancy,
                                   qz::http::HostNameResolutionPolicy& resolution) {
  LoginSplashScreen* splash = loginSplashScreen();
  if (!splash) {
    pluginlog::Line(qz::CRITICAL) << "Fail to retrieve LoginSplashScreen";
    return false;
  }
  const QString savedMessage = splash->message();
  int dots = 0;
  // State 1 means that the user data is ready; a negative state or 2 ends the attempt; any other
  // value keeps waiting. Events are processed in each pass, since the login itself needs the event
  // loop.
  for (int state = splash->state(); state != 1; state = splash->state()) {
    if (state < 0 || state == 2) return false;
    splash->showMessage(QStringLiteral("Waiting for user login") + QString(dots, QLatin1Char('.')));
    qz::qzThread::msleep(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    dots = (dots + 1) % 4;
  }
  splash->showMessage(savedMessage);
  const QVariantList data = splash->userData().toList();
  // The hand-over is expected as exactly one entry holding the JSON text. Returning here leaves
  // the outputs and the members untouched.
  if (data.size() != 1) return false;

  const client::HandOver handOver = client::HandOver::Read(data.first().toString().toUtf8());
  mDirectoryHost = handOver.directoryHost;
  mDirectoryPort = handOver.directoryPort;
  mDirectoryUserName = handOver.directoryUserName;
  mDirectorySubId = handOver.directorySubId;
  mDirectorySessionId = handOver.directorySessionId;
  proxyBearer = handOver.proxyBearer;
  mDataSessionId = handOver.proxySessionId;
  buildFolder = handOver.dmuPath;
  mBuildProperties = handOver.buildInfo;
  if (mKevraneWidget) mKevraneWidget->setInactivityTimeout(handOver.maxIdleDurationMs);
  mHardwareReport = handOver.sendHwReport;
  mUsageReport = handOver.sendUsageReport;
  resolution = handOver.resolutionPolicy;
  timeDiscrepancy = handOver.timeDiscrepancy;
  // Has to happen before the caller goes on, because mConnected decides there whether a data
  // session is opened, and mLocalAccount decides which account id is used.
  setConnectionType(handOver.isConnected(), handOver.isLocalAccount());
  if (mCommonServices) {
    mCommonServices->setUserId(mDirectorySubId.toUtf8());
    mCommonServices->setUserName(mDirectoryUserName);
  }
  decodeTeamsInfo(handOver.teams);
  decodeTagsInfo(handOver.tags);
  applyUserRights();
  // The three addresses share scheme and host and differ only in port and path, as all of them go
  // through the proxy host.
  handOver.fillAddress(elastic, handOver.esPort, handOver.esPath);
  handOver.fillAddress(proxyUrl, handOver.httpPort, handOver.httpPath);
  handOver.fillAddress(couch, handOver.cdbPort, handOver.cdbPath);
  // For a connected session this login is provisional: onAuthenticated replaces the user and
  // password and leaves host, port and database name as set here.
  handOver.fillDatabase(mDbParameters, LumerisPlugin::Version::GetDescStringMajorMinorReleaseRevision());
  // Only the session's own servers go unchecked (a local store's
  // self-made certificates): the process's other addresses keep theirs.
  qz::SetSSLVerificationExemptAddresses(handOver.uncheckedAddresses());
  return true;
}

void KevranePlugin::onAuthenticated(QString pPgLogin, QString pPgPasswd, QString pSessionId, QString,
                                    QString pBuildProperies) {
  // This ends the waiting loop in initializeGuiPlugin. The loop runs on the same thread and goes
  // on only after this slot returns, so it sees the new login and build properties complete,
  // whatever the order of these lines.
  mDataSessionState = 1;
  mDataSessionId = pSessionId.toStdString();
  mBuildProperties = pBuildProperies.toStdString();
  mDbParameters.mUser = pPgLogin.toStdString();
  mDbParameters.mPassword = pPgPasswd.toStdString();
}

// Any value other than 0 ends the waiting loop, and any value other than 1 makes the GUI start
// give up. The reason passed in is not used.
void KevranePlugin::onAuthenticationFailed(QString) { mDataSessionState = 2; }

void KevranePlugin::onDisconnected() {
  // This is also true when there is no main widget, which is why the widget is used below without
  // another test.
  if (isBeingClosed()) return;
  if (client::ApplicationStatusWidget* status = mKevraneWidget->editApplicationStatusWidget())
    status->setServersStatus(2);
  if (client::DeclarativeManager* declarative = mKevraneWidget->getDeclarativeManager())
    declarative->getOverlayWidget()->setDisconnected(true);
  if (kal::KalNavigationManager* navigation = getNavigationManager()) navigation->setControllerEnabled(false);
}

void KevranePlugin::onComputerResumeFromSleep() {
  // A proxy's data session recovers by itself or expires.
  if (mConnected) return;
  if (LoginSplashScreen* splash = loginSplashScreen()) splash->finishSplash(mKevraneWidget);
  qz::qzMessageBox::ShowMessage(
      QCoreApplication::translate("DirectoryHeartbeatController", "Local VAZ Manager"),
      QCoreApplication::translate("DirectoryHeartbeatController",
                                  "The local VAZ Manager has stopped during the computer sleep."),
      QMessageBox::Ok, mKevraneWidget, QStringLiteral("textButton"), true);
  onForceExitApplication();
}

void KevranePlugin::onDirectoryHeartbeatShowMessage(QString pMessage) {
  // A box already accepted is hidden while its event loop ends.
  const QList<qz::qzMessageBox*> boxes =
      mKevraneWidget ? mKevraneWidget->findChildren<qz::qzMessageBox*>() : QList<qz::qzMessageBox*>();
  const auto shown = std::find_if(boxes.begin(), boxes.end(), [](const qz::qzMessageBox* box) { return box->isVisible(); });
  // One open box is closed per pass. With two boxes, the first call accepts one and queues the
  // message again, the second call accepts the other, and the third finds none and shows the
  // message.
  if (shown != boxes.end()) {
    // The message comes again once the event loop of that box has ended.
    (*shown)->accept();
    emit showNextDirectoryHeartBeatMessage(pMessage);
    return;
  }
  if (LoginSplashScreen* splash = loginSplashScreen()) splash->finishSplash(mKevraneWidget);
  qz::qzMessageBox::ShowMessage(QCoreApplication::translate("DirectoryHeartbeatController", "Directory"), pMessage,
                                QMessageBox::Ok, mKevraneWidget, QStringLiteral("textButton"), true);
}

void KevranePlugin::onApplicationMsgReceived(const QStringList& arguments) {
  if (arguments.size() == 3 && arguments.at(1) == QLatin1String("-installparcela")) {
    pluginlog::Line(qz::WARNING) << "Could not install parcela when a build is opened !";
    kal::kalGUIPlugin* gui = getApplication().getGuiPlugin();
    qz::qzMessageBox::ShowMessage(QCoreApplication::translate("kevranePlugin", "Install parcela"),
                                  QCoreApplication::translate("KevranePlugin",
                                                              "Could not install parcela when a build is opened !"),
                                  QMessageBox::Ok, gui ? gui->getApplicationWidget() : nullptr,
                                  QStringLiteral("textButton"), false);
    return;
  }
  if (arguments.size() == 1 && (arguments.first().startsWith(QLatin1String("lumeris://localhost/")) ||
                                arguments.first().startsWith(QLatin1String("lumeris://127.0.0.1/")))) {
    QDesktopServices::openUrl(QUrl(arguments.first()));
    return;
  }
  pluginlog::Line(qz::WARNING) << "Receive unexpected parameters "
                               << arguments.join(QLatin1Char(' ')).toUtf8().toStdString();
}

void KevranePlugin::onContainerAdded(asset::Container* pContainer, int pPosition) {
  if (!mKevraneTasksLibrary || !pContainer || !mSession || !mSession->editAssetSession()) return;
  // The signal comes queued: the container may have left the session, and
  // been deleted, before it arrives.
  const asset::Session::tContainers& held = mSession->editAssetSession()->getContainers();
  // Until the pointer is found in the session's list only its address is compared. Reading
  // anything through it earlier could touch a deleted container.
  if (std::find(held.begin(), held.end(), pContainer) == held.end()) return;
  if (mKevraneTasksLibrary->migrateContainer(pContainer)) {
    // The session announces each added container as a new task at once: a
    // second announcement would give the container a second task.
    if (!mKevraneTasksLibrary->getTaskInterface(pContainer->getContainerId()))
      emit mSession->taskCreated(pContainer, pPosition);
    if (mContext) mContext->setActiveTask(pContainer->getContainerId());
    return;
  }
  // A container that cannot be migrated does not stay in the session. After this call the pointer
  // must not be used any more, as removal can delete the object.
  mSession->removeContainer(pContainer->getContainerId());
  if (mGuiServices)
    mGuiServices->showStatusMessage(QCoreApplication::translate("", "Unable to migrate task"), 1750);
}

void KevranePlugin::onTaskCreated(asset::Container* pContainer) {
  // Without a task library nothing is done and the container stays where it is. The clean-up below
  // is only for a library that was asked and could not build the task.
  if (!mKevraneTasksLibrary || mKevraneTasksLibrary->instantiateTask(pContainer)) return;
  pluginlog::Line(qz::CRITICAL) << "Fail to instanciate task controller";
  // The session still lists it: taking it out there deletes it once.
  if (pContainer && mSession && !mSession->removeContainer(pContainer->getContainerId())) delete pContainer;
}

void KevranePlugin::onTaskRemoved(const QByteArray& pContainerId) {
  if (mKevraneTasksLibrary) mKevraneTasksLibrary->removeTask(pContainerId);
}

void KevranePlugin::onClearTasks() {
  if (mKevraneTasksLibrary) mKevraneTasksLibrary->clearTasks();
}

void KevranePlugin::onActiveTaskChanged(const QByteArray& pActiveTaskId) {
  if (!mKevraneWidget) return;
  if (!pActiveTaskId.isEmpty()) mKevraneWidget->showSessionView(false, false);
  // The line under the header takes the colour of the task's type; no task
  // (or the consultation task, kept in the internal session) is neutral.
  const asset::Session* userSession = mSession ? mSession->editAssetSession() : nullptr;
  const asset::Container* task = userSession ? userSession->getContainer(pActiveTaskId) : nullptr;
  if (!task) {
    mKevraneWidget->setTaskColour(QString());
    return;
  }
  // The first descriptor of the matching type decides. If none matches, the line keeps the colour
  // it had.
  for (const asset::TaskDescriptor& descriptor : getTaskDescriptors())
    if (descriptor.mTaskType == task->getApplicationType()) {
      mKevraneWidget->setTaskColour(descriptor.mColor);
      return;
    }
}

std::int64_t KevranePlugin::getLastReadMessageStampForProxy(const std::string& proxyId) const {
  // Zero stands for "nothing read yet" and is also the answer when the database or the account is
  // missing.
  if (!mAccountDatabase) return 0;
  const client::AccountItem* account = mAccountDatabase->editAccount(getCurrentAccountId());
  return account ? account->getLastReceivedMessageStampForProxy(proxyId) : 0;
}

void KevranePlugin::buildHardwareReport(qz::qzVariant::qzVariantMapImpl& report) const {
  qz::GenerateHardwareReport(report, true);
  // The devices as a probe of this moment sees them.
  const qz::opencl::qzCLConfiguration openCL;
  openCL.toVariant(report["OpenCL"]);
  report["version"] = getPluginVersion().toStdString() + " 64bit";
  const kal::qzDMRenderer* renderer = getApplication().getDMRenderer();
  // Only a renderer that says it is the software engine counts as software. With no renderer at
  // all the report says "gpu".
  const bool software = renderer && renderer->getEngineType() == kal::qzDMRenderer::SoftwareEngine;
  report["engine"] = software ? "software" : "gpu";
  report["reportversion"] = "1";
}

KevranePlugin* KevranePlugin::FromApplication(const kal::qzDMIApplication* application) {
  return application ? dynamic_cast<KevranePlugin*>(application->getGuiPlugin()) : nullptr;
}

QString KevranePlugin::getCurrentAccountId() const {
  // Every local user shares the one id of a local account item. Otherwise subject id, host and
  // port together form the id, so the same person on two directories has two accounts.
  if (mLocalAccount) return client::AccountItem(true).getAccountId();
  return client::AccountItem::GenerateId(mDirectorySubId, mDirectoryHost, static_cast<int>(mDirectoryPort));
}

void KevranePlugin::getSplashExeName(QString& name) {
  // The hub installs the viewer in "bin" below its own folder: without a
  // hub program beside the viewer, the one of the folder above is taken.
  const QString programFolder = QCoreApplication::applicationDirPath();
  // The viewer's own folder is searched completely before the one above it, and within a folder
  // the first match by name wins. If nothing matches, the name keeps the caller's value. The path
  // is cleaned at the end: "/opt/v/bin/../hub" becomes "/opt/v/hub".
  for (const QDir folder : {QDir(programFolder), QDir(programFolder + QStringLiteral("/.."))})
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Executable, QDir::Name))
      if (entry.contains(QLatin1String("3dAvaviLumerisHub"))) {
        name = QDir::cleanPath(folder.filePath(entry));
        return;
      }
}

// ------------------------------------------------------------- utilities

void KevranePlugin::RemoveFolderExcluding(const std::string& folder, const std::string& keep) {
  // All three paths get the same absolute, normal form, because the checks that follow compare
  // them as text.
  const std::string root = absoluteFolderPath(folder);
  const std::string kept = absoluteFolderPath(keep);
  const std::string home = absoluteFolderPath(QDir::homePath().toStdString());
  std::error_code error;
  // The home folder may itself be reached through a link, so both its written and its real path
  // are checked. If the real one cannot be found it is empty and that half of the test is left
  // out.
  const std::string realHome = fs::weakly_canonical(fs::path(home), error).string();
  // A setting that names the top of the disk or the user's home would wipe it.
  const auto wouldWipeHome = [&](const std::string& path) {
    // With the home "/home/ann", the paths "/", "/home" and "/home/ann" are refused, while
    // "/home/ann/cache" is accepted because it lies below the home.
    return path.empty() || path == "/" || isSameOrInside(home, path) ||
           (!realHome.empty() && isSameOrInside(realHome, path));
  };
  if (wouldWipeHome(root)) {
    pluginlog::Line(qz::WARNING) << "Refused to clean the cache folder \"" << folder << "\"";
    return;
  }
  // The last name is opened without following a link: a link, or a file, in
  // place of the folder is only removed itself when nothing inside is kept.
  const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (rootFd < 0) {
    // Other errors, such as a folder that does not exist, mean that there is nothing to do. The
    // error number is read directly after the open, before another call can change it, and unlink
    // removes a link itself, not its target.
    if ((errno == ELOOP || errno == ENOTDIR) && !startsWith(kept, root)) ::unlink(root.c_str());
    return;
  }
  // The folders on the way may be links: what was opened is checked again.
  const std::string opened = openedFolderPath(rootFd, root);
  if (wouldWipeHome(opened)) {
    ::close(rootFd);
    pluginlog::Line(qz::WARNING) << "Refused to clean the cache folder \"" << folder << "\"";
    return;
  }
  // An empty or unrelated path to keep makes this true, and everything goes. Otherwise the root
  // has to stay, since the kept folder lies in it or is the root itself.
  const bool whole = !startsWith(kept, root);
  clearFolder(rootFd, root, kept, whole);
  // clearFolder has already closed the descriptor, so the root is removed by path. This works only
  // on an empty folder: if an entry could not be deleted, the root stays as well.
  if (whole) ::rmdir(root.c_str());
}

void KevranePlugin::SetElidedText(QLabel* label, const QString& text, int width) {
  if (!label) return;
  // Eight pixels of the width are held back, so with a width of 100 the text is cut to fit 92. The
  // full text goes into the tooltip only when something was cut, and callers must pass the full
  // text each time because the label afterwards holds the shortened one.
  const QString elided = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, width - 8);
  label->setText(elided);
  label->setToolTip(elided != text ? text : QString());
}

// ------------------------------------------------------- GUI forwarding

void KevranePlugin::createGuiWidget() { mKevraneWidget = new client::KevraneWidget(&getApplication(), nullptr); }

QWidget* KevranePlugin::getApplicationWidget() { return mKevraneWidget; }

QGraphicsView* KevranePlugin::getGraphicsView() { return mKevraneWidget ? mKevraneWidget->get3DWidget() : nullptr; }

QObject* KevranePlugin::getBackgroundEventHandler() {
  return mKevraneWidget ? static_cast<QObject*>(mKevraneWidget->get3DWidget()->getBackgroundEventHandler())
                        : nullptr;
}

void KevranePlugin::onApplicationStatusChanged(kal::qzDMIApplication::AppStatus status, const QString&) {
  if (mKevraneWidget) mKevraneWidget->onApplicationStatusChanged(status);
}

void KevranePlugin::updateOneFrame() {
  if (mKevraneWidget) mKevraneWidget->get3DWidget()->updateOneFrame();
}

void KevranePlugin::setProgress(float progress) {
  if (mKevraneWidget) mKevraneWidget->setProgress(progress);
}

void KevranePlugin::initialize3DWidget(qz::qzEngineInterface* engine) {
  if (mKevraneWidget) mKevraneWidget->initialize3DWidget(engine);
}

kal::KalNavigationManager* KevranePlugin::getNavigationManager() {
  return mKevraneWidget ? mKevraneWidget->get3DWidget()->getNavigationManager() : nullptr;
}

// No widget counts as closed, so callers that get false can rely on the widget being there.
bool KevranePlugin::isBeingClosed() const { return !mKevraneWidget || mKevraneWidget->isBeingClosed(); }

// Without a widget the result is false and the pixel is left as it was, so callers must test the
// result before using it.
bool KevranePlugin::projectToScreen(const Wm4::Vector3<float>& world, QPoint& pixel) const {
  return mKevraneWidget && mKevraneWidget->get3DWidget()->projectToScreen(world, pixel);
}

bool KevranePlugin::projectToScreenF(const Wm4::Vector3<float>& world, QPointF& pixel) const {
  return mKevraneWidget && mKevraneWidget->get3DWidget()->projectToScreenF(world, pixel);
}

void KevranePlugin::projectFromScreenF(const QPointF& pixel, const Wm4::Vector4<float>& plane,
                                       Wm4::Vector3<float>& world) const {
  // There is no result to test here: without a widget the world point simply keeps the caller's
  // value.
  if (mKevraneWidget) mKevraneWidget->get3DWidget()->projectFromScreenF(pixel, plane, world);
}

void KevranePlugin::toggleQzStats() {
  kal::qzDMRenderer* renderer = getApplication().getDMRenderer();
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  qz::qzStatisticsCollector* collector = engine ? engine->getStatCollector() : nullptr;
  if (!collector) return;
  // Switches between off and detailed. A collector at some other level is turned off first, and
  // the next call then gives the details.
  collector->setInfoLevel(collector->getInfoLevel() == qz::qzStatisticsCollector::LEVEL_OFF
                              ? qz::qzStatisticsCollector::LEVEL_DETAILS
                              : qz::qzStatisticsCollector::LEVEL_OFF);
}

bool KevranePlugin::getLocalKeys(std::vector<char>& key, std::vector<char>& iv) {
  return LocalKeys::get(getApplication().getApplicationFolder().toStdString(), key, iv);
}

} // namespace kv

// C linkage keeps the name unmangled and the visibility attribute exports it, so a host can look
// up "getPlugin" in the loaded library. When memory runs out the result is null instead of an
// exception, and the new object belongs to the caller.
extern "C" __attribute__((visibility("default"))) kal::kalGUIPlugin* getPlugin() {
  return new (std::nothrow) kv::KevranePlugin();
}
