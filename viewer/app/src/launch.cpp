// The viewer's entry: start-up, event loop and ordered shutdown, all on the
// calling thread.

#include <KalViewer/KalViewerLaunch.h>

#include <KalViewer/PluginManager.h>
#include <KalViewer/SingleInstanceMessage.h>
#include <KalViewer/ViewerApp.h>

#include "ViewerLog.h"
#include "ViewerMessageFilter.h"
#include "ViewerResources.h"

#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalGUIPlugin.h>

#include <qzRendering/qzFrameMemory.h>

#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>

#include <qzSystem/qzCrashGuard.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzSystemInit.h>
#include <qzSystem/qzSystemUtils.h>

#include <QFontDatabase>
#include <QMessageBox>
#include <QPixmapCache>
#include <QSettings>
#include <QWidget>

#include <dlfcn.h>

#include <memory>

namespace {

using kal::impl::logStep;

// Exit codes of the start-up failures: the host's caller (the hub) only
// watches the process, and a failed start must not read as success.
enum StartFailure : int {
  FailSettings = 1,
  FailModel = 2,
  FailRenderer = 3,
  FailGui = 4,
  Fail3DWindow = 5,
  FailOpenGL = 6,
  FailPlugins = 7,
  FailSplash = 8,
};

struct LaunchRecord {
  int argc;
  char** argv;
  int exitCode;
  bool frameMemoryKept;
};

void informationBox(const QString& title, const QString& text) {
  QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

QString launchText(const char* text) { return QCoreApplication::translate("Launch", text); }

// The single-instance message of this process's arguments, without the
// program path.
QString secondStartMessage() {
  std::vector<std::string> arguments;
  qz::qzSystemUtils::ExtractCommandLineUtf8(arguments);
  QStringList list;
  for (std::size_t i = 1; i < arguments.size(); ++i) list.append(QString::fromStdString(arguments[i]));
  return kal::SingleInstanceMessage::Encode(list);
}

// A debug console has no Linux counterpart: a program started from a
// terminal writes there already. The setting and the host's export are
// still read, so the rule stays visible.
void openDebugConsole(kal::PluginManager& manager) {
  if (!manager.getSettings().value(QStringLiteral("UseConsole"), false).toBool()) return;
  using tIsConsole = int (*)();
  auto isConsole = reinterpret_cast<tIsConsole>(::dlsym(RTLD_DEFAULT, "isConsole"));
  if (!isConsole || isConsole() != 0) return;
}

void launchBody(void* data) {
  auto& record = *static_cast<LaunchRecord*>(data);
  record.exitCode = 0;
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qInstallMessageHandler(&kal::impl::viewerMessageFilter);
  if (!record.frameMemoryKept)
    kal::impl::logLine(qz::DEBUG, "gl",
                       "The C library refused the heap's trim threshold: frames may fault their memory in again");
  // Qt's plug-ins (the platform one included) may lie beside the program.
  std::string programFolder;
  if (qz::qzDirUtils::GetFolderOfCurrentProcessUtf8(programFolder))
    QCoreApplication::addLibraryPath(QString::fromStdString(programFolder));

  auto application = std::make_unique<qz::qzHandleSuspendAndCloseQApplication>(record.argc, record.argv, true);
  application->setBlockShutdown(false);
  application->setPreventSuspend(false);
  application->setNotifySuspend(false);

  if (application->isRunning()) {
    qz::impl::LibInitCounter::SetLibInitWarningsEnabled(false);
    application->sendMessage(secondStartMessage(), 5000);
    return;
  }

  auto manager = std::make_unique<kal::PluginManager>();
  const QString applicationName = QStringLiteral("3DAvaviLumeris") + QStringLiteral("X64");
  QString errorText;
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);

  manager->loadLanguage(applicationName);
  manager->initializePluginManager();
  if (manager->hasBadLibrary(errorText)) informationBox(launchText("3DAvavi Lumeris - Plugins Error"), errorText);
  manager->initLibraries();
  errorText.clear();
  if (!manager->initSettings(applicationName, errorText)) {
    if (!errorText.isEmpty()) informationBox(launchText("3DAvavi Lumeris - Fatal Error"), errorText);
    manager->applicationFinished();
    manager.reset();
    application.reset();
    qz::terminateQzSystem();
    record.exitCode = FailSettings;
    return;
  }
  openDebugConsole(*manager);

  std::unique_ptr<kal::ViewerApp> viewer;
  // The common end of a failed start.
  const auto fail = [&](int code) {
    manager->applicationFinished();
    viewer.reset();
    manager.reset();
    application.reset();
    qz::terminateQzSystem();
    record.exitCode = code;
  };
  const auto fatal = [&](const char* title, const char* text, int code) {
    manager->finishSplashcreen();
    informationBox(launchText(title), launchText(text));
    fail(code);
  };

  manager->showSplashcreen(record.argc, record.argv);
  manager->loadFonts();
  if (!manager->createModel(record.argc > 0 ? std::string(record.argv[0]) : std::string())) {
    fatal("3DAvavi Lumeris - Fatal Error", "Could not create materials, application will now exit", FailModel);
    return;
  }
  if (!manager->initializeRenderer()) {
    fatal("3DAvavi Lumeris - Fatal Error", "Could not initialize rendering, application will now exit", FailRenderer);
    return;
  }
  viewer = std::make_unique<kal::ViewerApp>(manager.get());
  QObject::connect(application.get(), &qz::qzHandleSuspendAndCloseQApplication::messageReceived, viewer.get(),
                   &kal::ViewerApp::parseMessage);
  if (!manager->createGui()) {
    fatal("3DAvavi Lumeris -  Fatal Error", "Could not create GUI", FailGui);
    return;
  }
  if (!manager->initialize3DView()) {
    fatal("3DAvavi Lumeris -  Fatal Error", "Could not setup 3d window", Fail3DWindow);
    return;
  }
  manager->initialize3dEngine();
  if (!manager->waitForInitialization()) {
    // Stored before the box, so that a user who kills the process at the
    // box still gets the software engine next time.
    manager->getSettings().setValue(QStringLiteral("engine"), QStringLiteral("software"));
    manager->getSettings().sync();
    fatal("3DAvavi Lumeris -  Fatal Error",
          "3DAvavi Lumeris could not run in \"Hardware\" rendering mode because your graphic card does not support "
          "required capabilities.The application rendering system has been set to \"Software\" mode "
          "automaticaly.You just have to restart 3DAvavi Lumeris to take benefit.",
          FailOpenGL);
    return;
  }
  manager->getActionManager()->initializeActions();
  viewer->createActions();
  if (!manager->initializeGuiAndPlugins()) {
    viewer->destroyActions();
    fail(FailPlugins);
    return;
  }
  kal::kalGUIPlugin* gui = manager->getGuiPlugin();
  if (gui && gui->isBeingClosed()) {
    manager->finishSplashcreen();
    viewer->destroyActions();
    manager->getActionManager()->finalizeActions();
    fail(0);
    return;
  }
  manager->setStylesheet();
  const bool hadSplash = manager->splashScreen() != nullptr;
  if (!manager->finishSplashcreen()) {
    viewer->destroyActions();
    // A splash program that ended asks for -1, as it does of a running loop;
    // a start without any splash screen is a failed start.
    fail(hadSplash ? -1 : FailSplash);
    return;
  }
  QWidget* window = gui ? gui->getApplicationWidget() : nullptr;
  if (window && !gui->isBeingClosed()) window->show();
  application->setActivationWindow(window, true);
  viewer->setFrameLog(manager->getSettings().value(QStringLiteral("frameLog")).toString());
  viewer->startApplication();

  logStep("App exec called");
  if (gui && gui->isBeingClosed()) record.exitCode = 0;
  else record.exitCode = QApplication::exec();
  logStep("End App exec");

  viewer->stopApplication();
  manager->getActionManager()->finalizeActions();
  manager->applicationFinished();
  viewer.reset();
  kal::impl::UnregisterResources();
  QFontDatabase::removeAllApplicationFonts();
  QPixmapCache::clear();
  manager.reset();
  application.reset();
  qz::terminateQzSystem();
}

} // namespace

extern "C" int launch(int argc, char** argv) {
  // Before any thread starts: the allocator's parameters are not locked.
  LaunchRecord record{argc, argv, -1, qz::keepFrameMemoryInHeap()};
  qz::exception::impl::ExecGuardedCode(&launchBody, &record);
  return record.exitCode;
}
