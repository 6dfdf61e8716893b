// The hub's entry: start-up, event loop and ordered shutdown, all on the
// calling thread.

#include <LumerisHubTray/LumerisHubTrayLaunch.h>

#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/HubSettings.h>

#include "EndSignalWatcher.h"
#include "HubLibraries.h"

#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>
#include <qzSingleApplication/qzSingleInstanceMessage.h>

#include <HttpKit/HttpKitInit.h>
#include <qzGlView/qzLoaderWidget.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMetaType>
#include <QPixmapCache>
#include <QSettings>
#include <QVector>

#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

bool isInstallRequest(int argc, char** argv) {
  return argc == 3 && std::strcmp(argv[1], "-installparcela") == 0;
}

// What a second start hands to the running hub. Arguments are UTF-8 (the
// system's code page), so a path reaches the running hub unchanged.
QString secondStartMessage(int argc, char** argv) {
  QStringList strings;
  if (isInstallRequest(argc, argv))
    strings << QString::fromUtf8(argv[1]) << QString::fromUtf8(argv[2]);
  else
    strings << QStringLiteral("-restore");
  return qz::qzSingleInstanceMessage::Encode(strings);
}

std::string toUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// The log follows `Logging/logFile` when it is set; it is the user's own
// file (owner-only), whoever else uses the machine.
void installLogFile(const QString& logFile) {
  qz::qzDirUtils::MkpathUtf8(toUtf8(QFileInfo(logFile).absolutePath()));
  qz::qzLog::edit().installFileHandlerExUtf8(
      toUtf8(logFile), qz::qzLog::FILE_DELETE_EXISTING | qz::qzLog::FILE_BACKUP_EXISTING, -1, 1);
  ::chmod(QFile::encodeName(logFile).constData(), S_IRUSR | S_IWUSR);
}

void loadFonts() {
  const QString folder = QStringLiteral(":/fonts/Fonts");
  const QStringList fonts = QDir(folder, QStringLiteral("*.ttf")).entryList();
  for (const QString& font : fonts) {
    const QString path = folder + QLatin1Char('/') + font;
    if (QFontDatabase::addApplicationFont(path) < 0)
      qz::qzLogObject(qz::WARNING, "Hub", qz::qzLog::editPtr()) << "Could not load font " << toUtf8(path);
  }
}

int runHub(qz::qzHandleSuspendAndCloseQApplication& application, int argc, char** argv) {
  const bool installRequest = isInstallRequest(argc, argv);
  if (application.isRunning()) {
    application.sendMessage(secondStartMessage(argc, argv), 5000);
    return 0;
  }
  QGuiApplication::setQuitOnLastWindowClosed(false);

  const QString localManagerSettingsPath = kv::HubSettings::LocalManagerSettingsPath();
  const QString hubSettingsPath = kv::HubSettings::HubSettingsPath();
  QString logFile;
  bool enableDiag = false;
  QString debugBlacklist;
  bool verifyPeer = true;
  bool enableProxy = true;
  {
    const auto settings = kv::HubSettings::Open(hubSettingsPath);
    logFile = settings->value(QStringLiteral("Logging/logFile"), QString()).toString();
    enableDiag = settings->value(QStringLiteral("enablediag"), false).toBool();
    debugBlacklist = settings->value(QStringLiteral("debuglogtypeblacklist"), QString()).toString();
    verifyPeer = settings->value(QStringLiteral("Security/verifySSLPeer"), true).toBool();
    enableProxy = settings->value(QStringLiteral("Security/enableHttpProxy"), true).toBool();
  }
  installLogFile(kv::HubSettings::LogFilePath(logFile));
  qRegisterMetaType<QVector<char>>("QVector<char>");
  if (enableDiag) qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
  qz::qzLog::edit().setDebugSubTypeEnabled(debugBlacklist.toUtf8().constData(), false);
  qz::SetVerifySSLCertByDefault(verifyPeer);
  qz::SetDefaultProxyPolicy(enableProxy ? qz::http::PP_AutomaticProxy : qz::http::PP_NoProxy);

  const QString lockPath = kv::HubSettings::LockFilePath();
  qz::qzDirUtils::MkpathUtf8(toUtf8(kv::HubSettings::HubFolder()));
  qz::qzLockFile lock;
  if (!lock.takeLockUtf8(toUtf8(lockPath), nullptr, qz::qzLockFile::Exclusive)) {
    qz::qzLogObject(qz::CRITICAL, "Hub", qz::qzLog::editPtr()) << "Failed to get lock file " << toUtf8(lockPath);
    return 2;
  }

  loadFonts();
  QFile styleSheet(QStringLiteral(":/css/css/lumeris.css"));
  if (styleSheet.open(QIODevice::ReadOnly)) {
    const QString text = QString::fromUtf8(styleSheet.readAll());
    if (!text.isEmpty()) application.setStyleSheet(text);
  }

  auto controller = std::make_unique<kv::HubController>(localManagerSettingsPath, hubSettingsPath, QString());
  QObject::connect(&application, &qz::qzHandleSuspendAndCloseQApplication::messageReceived, controller.get(),
                   &kv::HubController::parseMessage);
  // Ended from outside (the session's end, `kill`), the hub ends as through
  // its "Exit", which stops the local servers first.
  kv::EndSignalWatcher endSignals;
  QObject::connect(&endSignals, &kv::EndSignalWatcher::endRequested, controller.get(),
                   [hub = controller.get()] { hub->onActionCalled(QStringLiteral("Exit")); });
  if (installRequest)
    Q_EMIT controller->parcelaInstalled(QString::fromUtf8(argv[2]));
  else
    controller->start();

  const int result = QCoreApplication::exec();
  controller.reset();
  styleSheet.close();
  QFontDatabase::removeAllApplicationFonts();
  QPixmapCache::clear();
  lock.releaseLock(true);
  return result;
}

} // namespace

extern "C" int launchHub(int argc, char** argv) {
  kv::impl::InitializeHubLibraries();
  // The hub's own Qt plug-ins come first.
  std::string programFolder;
  if (qz::qzDirUtils::GetFolderOfCurrentProcessUtf8(programFolder))
    QCoreApplication::addLibraryPath(QString::fromStdString(programFolder) + QStringLiteral("/bin"));
  int result = 0;
  {
    qz::qzHandleSuspendAndCloseQApplication application(argc, argv, true);
    result = runHub(application, argc, argv);
  }
  qz::LoaderWidget::TerminateLoaderWidgets();
  kv::impl::TerminateHubLibraries();
  qz::qzLog::destroyInstance();
  return result;
}
