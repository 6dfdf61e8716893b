#include <LumerisPlugin/KevranePlugin.h>

#include "PluginLog.h"

#include <LumerisPlugin/HandOver.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/LumerisPluginVersion.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <AppWidgetKit/AccountItem.h>
#include <HttpKit/HttpConnectionPool.h>
#include <KalKernel/qzDMRenderer.h>
#include <KalViewer/LoginSplashScreen.h>
#include <KalViewer/PluginManager.h>
#include <JsonKit/Json2Variant.h>
#include <KevraneDBAdapter/FilterManager.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofUnit.h>
#include <LumerisTasks/KevraneTaskLibrary.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/TaskLibraryInterface.h>
#include <TaskCore/TasksAPI.h>
#include <TaskCore/factory.h>
#include <qz3DManipulation/qz3DManipulationInit.h>
#include <qzCoreTechno/qzCoreTechnoInit.h>
#include <qzFBX/qzFBXInit.h>
#include <qzGltf/qzGltfInit.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzGlView/qzGlViewInit.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzThread.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaType>
#include <QPalette>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <system_error>

namespace kv {

bool KevranePlugin::sUserAction = false;

namespace {

const QByteArray kIgnoredContent = QByteArrayLiteral("annotationrastercatalog");

// The plug-in's folder in the user's application data: the lock and the
// hardware report live there.
std::string applicationDataFolder() {
  return qz::qzDirUtils::GetAppDataFolderUtf8() + "/" + std::string("3DAvaviLumeris") + "X64";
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

void KevranePlugin::declareDefaultSettings() {}

const QString& KevranePlugin::getPluginId() const {
  static const QString kId = QStringLiteral("{429BE8A2-1AD1-47E2-96CF-F0426FC30E22}");
  return kId;
}

QString KevranePlugin::getSplashcreen() { return QStringLiteral(":/splashscreen/splashscreen/splahscreenLogo.png"); }

void KevranePlugin::setConnectionType(bool connected, bool localAccount) {
  mConnected = connected;
  mLocalAccount = localAccount;
}

// ---------------------------------------------------------------- start-up

bool KevranePlugin::initializePlugin() {
  pluginlog::Line(qz::INFO) << "3DAvaviLumeris version " << getPluginVersion().toStdString();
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
  std::filesystem::create_directories(std::filesystem::path(folder), error);
  bool existed = false;
  if (!mLockFile.takeLockUtf8(folder + "/3DAvaviLumeris.lock", &existed, qz::qzLockFile::Exclusive)) {
    pluginlog::Line(qz::CRITICAL) << "Fail to get 3DAvaviLumeris.lock";
    return false;
  }
  if (existed) pluginlog::Line(qz::WARNING) << "Lock file already exists, previous instance may have crashed";
  return true;
}

bool KevranePlugin::initializeGuiPlugin() {
  mGuiStarted = true;
  QSettings& settings = getApplication().getSettings();
  qz::SetVerifySSLCertByDefault(settings.value(QStringLiteral("Security/verifySSLPeer"), true).toBool());
  qz::SetDefaultProxyPolicy(settings.value(QStringLiteral("Security/enableHttpProxy"), true).toBool()
                                ? qz::http::PP_AutomaticProxy
                                : qz::http::PP_NoProxy);
  loadFonts();
  generateHwInfoLog();

  // Links stay readable on the dark panels.
  QPalette palette = QApplication::palette();
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    const auto colorGroup = static_cast<QPalette::ColorGroup>(group);
    palette.setBrush(colorGroup, QPalette::Link, QBrush(Qt::white));
    palette.setBrush(colorGroup, QPalette::LinkVisited, QBrush(Qt::white));
  }
  QApplication::setPalette(palette);
  qRegisterMetaType<unsigned int>("qzUInt32");
  QFile css(QStringLiteral(":/css/css/lumeris.css"));
  if (css.exists() && css.open(QIODevice::ReadOnly)) qApp->setStyleSheet(QString::fromUtf8(css.readAll()));

  mGeometricDbCache = std::make_unique<of::ofGeometricDbCache>();
  migrateCacheFolder();

  qz::Url proxyUrl;
  qz::couch::CouchConnectionParameters couch;
  qz::elasticsearch::ESConnectionParameters elastic;
  std::string buildFolder;
  std::string proxyBearer;
  std::int64_t timeDiscrepancy = 0;
  qz::http::HostNameResolutionPolicy resolution = qz::http::HNRP_Default;
  if (!getCredentials(proxyUrl, couch, elastic, buildFolder, proxyBearer, timeDiscrepancy, resolution)) {
    closeMainWidget();
    return false;
  }
  if (resolution != qz::http::HNRP_Default) qz::SetDefaultHostNameResolutionPolicy(resolution);
  if (auto* application = qobject_cast<qz::qzHandleSuspendAndCloseQApplication*>(qApp)) {
    application->setShutdownBlockReason(
        QStringLiteral("3dAvavi Lumeris is running, please close the application manually"));
    application->setPreventSuspend(true);
  }
  mPgPool = std::make_unique<qz::pg::qzPostgreConnectionPool>(getPluginVersion().toStdString());
  if (mConnected) {
    mHttpPool = std::make_unique<qz::http::HttpConnectionPool>();
    mHttpPool->setMaxPendingConnection(10);
    // The data session with the proxy joins here; without it a connected
    // start cannot complete its sign-in.
    pluginlog::Line(qz::CRITICAL) << "No data session available for the proxy";
    closeMainWidget();
    return false;
  }
  mServicesInterface = std::make_unique<client::ServicesInterface>();
  mKevraneTasksLibrary =
      std::make_unique<client::KevraneTaskLibrary>(mPgPool.get(), nullptr, mServicesInterface.get());
  return true;
}

void KevranePlugin::closeMainWidget() {
  if (mKevraneWidget) QMetaObject::invokeMethod(mKevraneWidget, "closeWidget");
}

void KevranePlugin::loadFonts() {
  const QString folder = QStringLiteral(":/fonts/Fonts/");
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ttf")}, QDir::NoFilter, QDir::Unsorted))
    if (QFontDatabase::addApplicationFont(folder + name) == -1)
      std::printf("Could not load font %s\n", (folder + name).toLocal8Bit().constData());
}

void KevranePlugin::generateHwInfoLog() {
  qz::qzVariant::qzVariantMapImpl report;
  qz::GenerateHardwareReport(report, true);
  report["version"] = getPluginVersion().toStdString();
  std::string compact;
  qz::json::Json2Variant::Convert(report, compact, false);
  pluginlog::Line(qz::INFO) << "HwInformations " << compact;
  std::string indented;
  qz::json::Json2Variant::Convert(report, indented, true);
  std::ofstream file(applicationDataFolder() + "/hwinfo.txt", std::ios::binary | std::ios::trunc);
  if (!file || !(file << indented) || !file.flush())
    pluginlog::Line(qz::WARNING) << "Fail to generate hwinfo.txt";
}

void KevranePlugin::migrateCacheFolder() {
  QSettings& settings = getApplication().getSettings();
  const QString oldFolder = settings.value(QStringLiteral("DBCache/cacheFolder")).toString();
  if (oldFolder.isEmpty()) return;
  const QString directory = settings.value(QStringLiteral("DBCache/cacheDirectory")).toString();
  RemoveFolderExcluding(oldFolder.toStdString(), directory.toStdString());
  settings.remove(QStringLiteral("DBCache/cacheFolder"));
  settings.sync();
}

// ------------------------------------------------------------- shut-down

void KevranePlugin::finalizeGuiPlugin() {
  if (!mGuiStarted) {
    delete mKevraneWidget;
    mKevraneWidget = nullptr;
    return;
  }
  mGeometricDbCache.reset();
  mServicesInterface.reset();
  delete mKevraneWidget;
  mKevraneWidget = nullptr;
  QFontDatabase::removeAllApplicationFonts();
  mPgPool.reset();
  mHttpPool.reset();
}

void KevranePlugin::finalizePlugin() {
  mKevraneTasksLibrary.reset();
  finalizeGuiPlugin();
  if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && clipboard->ownsClipboard())
    clipboard->clear();
  mLockFile.releaseLock(true);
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

std::vector<asset::TaskDescriptor> KevranePlugin::getTaskDescriptors() {
  return mKevraneTasksLibrary ? mKevraneTasksLibrary->getTaskDescriptors() : std::vector<asset::TaskDescriptor>();
}

// ------------------------------------------------------------- queries

void KevranePlugin::getUsageStats(qz::qzVariant::qzVariantMapImpl& stats) const {
  stats.clear();
  stats["reportversion"] = "1";
  stats["cache"] = mLoadStatistics;
  stats["duration"] = mLoadTimer.isValid() ? static_cast<std::int64_t>(mLoadTimer.elapsed() / 1000) : 0;
  if (const kvimpl::FilterManager* filters = kvimpl::FilterManager::Edit()) {
    qz::qzVariant::qzVariantMapImpl metadata;
    filters->getUsageStatistics(metadata);
    stats["metadata"] = metadata;
  }
  // The geometry statistics come from the display's retriever, which does
  // not exist yet.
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
    minimum[axis] = box.Center[axis] - box.Extent[axis];
    maximum[axis] = box.Center[axis] + box.Extent[axis];
  }
  const QVariantList before = previous.toList();
  if (!previous.isNull() && before.size() > 6)
    for (int axis = 0; axis < 3; ++axis) {
      minimum[axis] = std::min(minimum[axis], before[axis].toFloat());
      maximum[axis] = std::max(maximum[axis], before[axis + 3].toFloat());
    }
  // The build's unit comes with the opened build; until then lengths are
  // millimetres.
  const double factor = ofUnit::GetMulFactorToConvertUnit(ofUnit::U_Millimeter, ofUnit::U_Millimeter);
  return QVariantList{minimum[0], minimum[1], minimum[2], maximum[0], maximum[1], maximum[2], true, factor};
}

// -------------------------------------------------------- sign-in hand-over

LoginSplashScreen* KevranePlugin::loginSplashScreen() const {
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
  for (int state = splash->state(); state != 1; state = splash->state()) {
    if (state < 0 || state == 2) return false;
    splash->showMessage(QStringLiteral("Waiting for user login") + QString(dots, QLatin1Char('.')));
    qz::qzThread::msleep(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    dots = (dots + 1) % 4;
  }
  splash->showMessage(savedMessage);
  const QVariantList data = splash->userData().toList();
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
  // The teams and tags go to the session's user record, which joins later.
  setConnectionType(handOver.isConnected(), handOver.isLocalAccount());
  handOver.fillAddress(elastic, handOver.esPort, handOver.esPath);
  handOver.fillAddress(proxyUrl, handOver.httpPort, handOver.httpPath);
  handOver.fillAddress(couch, handOver.cdbPort, handOver.cdbPath);
  handOver.fillDatabase(mDbParameters, LumerisPlugin::Version::GetDescStringMajorMinorReleaseRevision());
  qz::SetVerifySSLCertByDefault(handOver.verifySslPeer);
  return true;
}

void KevranePlugin::onAuthenticated(QString pPgLogin, QString pPgPasswd, QString pSessionId, QString,
                                    QString pBuildProperies) {
  mDataSessionState = 1;
  mDataSessionId = pSessionId.toStdString();
  mBuildProperties = pBuildProperies.toStdString();
  mDbParameters.mUser = pPgLogin.toStdString();
  mDbParameters.mPassword = pPgPasswd.toStdString();
}

void KevranePlugin::onAuthenticationFailed(QString) { mDataSessionState = 2; }

QString KevranePlugin::getCurrentAccountId() const {
  if (mLocalAccount) return client::AccountItem(true).getAccountId();
  return client::AccountItem::GenerateId(mDirectorySubId, mDirectoryHost, static_cast<int>(mDirectoryPort));
}

void KevranePlugin::getSplashExeName(QString& name) {
  const QDir folder(QCoreApplication::applicationDirPath());
  for (const QString& entry : folder.entryList(QDir::Files | QDir::Executable, QDir::Name))
    if (entry.contains(QLatin1String("3dAvaviLumerisHub"))) {
      name = folder.filePath(entry);
      return;
    }
}

// ------------------------------------------------------------- utilities

void KevranePlugin::RemoveFolderExcluding(const std::string& folder, const std::string& keep) {
  namespace fs = std::filesystem;
  const auto normalise = [](std::string path) {
    for (char& c : path)
      if (c == '\\') c = '/';
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
  };
  const auto startsWith = [](const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
  };
  const std::string root = normalise(folder);
  const std::string kept = normalise(keep);
  // A setting that names the top of the disk or the user's home would wipe it.
  const std::string home = normalise(QDir::homePath().toStdString());
  if (root.empty() || home == root || startsWith(home, root + "/")) {
    pluginlog::Line(qz::WARNING) << "Refused to clean the cache folder \"" << folder << "\"";
    return;
  }
  std::error_code error;
  // remove_all removes a link itself, never what it points at.
  const auto removeWhole = [&error](const std::string& path) { fs::remove_all(fs::path(path), error); };
  if (!startsWith(kept, root)) {
    removeWhole(root);
    return;
  }
  // Lists one folder: files and links are removed at once, real sub-folders
  // go to the pending list.
  std::vector<std::string> pending;
  const auto clearFiles = [&](const std::string& path) {
    fs::directory_iterator it(fs::path(path), error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
      const fs::file_status status = it->symlink_status(error);
      if (error) {
        error.clear();
        continue;
      }
      if (fs::is_directory(status))
        pending.push_back(it->path().string());
      else
        fs::remove(it->path(), error);
    }
    error.clear();
  };
  clearFiles(root);
  while (!pending.empty()) {
    const std::string entry = normalise(pending.back());
    pending.pop_back();
    if (!startsWith(kept, entry))
      removeWhole(entry);
    else if (entry != kept)
      clearFiles(entry);
  }
}

void KevranePlugin::SetElidedText(QLabel* label, const QString& text, int width) {
  if (!label) return;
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

bool KevranePlugin::isBeingClosed() const { return !mKevraneWidget || mKevraneWidget->isBeingClosed(); }

bool KevranePlugin::projectToScreen(const Wm4::Vector3<float>& world, QPoint& pixel) const {
  return mKevraneWidget && mKevraneWidget->get3DWidget()->projectToScreen(world, pixel);
}

bool KevranePlugin::projectToScreenF(const Wm4::Vector3<float>& world, QPointF& pixel) const {
  return mKevraneWidget && mKevraneWidget->get3DWidget()->projectToScreenF(world, pixel);
}

void KevranePlugin::projectFromScreenF(const QPointF& pixel, const Wm4::Vector4<float>& plane,
                                       Wm4::Vector3<float>& world) const {
  if (mKevraneWidget) mKevraneWidget->get3DWidget()->projectFromScreenF(pixel, plane, world);
}

void KevranePlugin::toggleQzStats() {
  kal::qzDMRenderer* renderer = getApplication().getDMRenderer();
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  qz::qzStatisticsCollector* collector = engine ? engine->getStatCollector() : nullptr;
  if (!collector) return;
  collector->setInfoLevel(collector->getInfoLevel() == qz::qzStatisticsCollector::LEVEL_OFF
                              ? qz::qzStatisticsCollector::LEVEL_DETAILS
                              : qz::qzStatisticsCollector::LEVEL_OFF);
}

} // namespace kv

extern "C" __attribute__((visibility("default"))) kal::kalGUIPlugin* getPlugin() {
  return new (std::nothrow) kv::KevranePlugin();
}
