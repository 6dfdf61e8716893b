/*
 * Holds the start-up stages of the plug-in manager, each reporting its text and share of progress
 * to the splash screen where it has one. createModel builds the data manager and renderer objects
 * that initializeRenderer, initialize3DView and waitForInitialization depend on, so it has to come
 * before them. The stages that return a bool use false to say that start-up cannot go on, and
 * leave what they had built in place. The GUI stages work through the first GUI plug-in found and
 * fail without one.
 */
#include <KalViewer/PluginManager.h>

#include <KalViewer/LoginSplashScreen.h>

#include "ViewerLog.h"

#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzGlView/qz3DViewInterface.h>
#include <qzGlView/qzGlViewInit.h>
#include <qzRendering/qzGLConfiguration.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGLFormat>
#include <QSettings>

namespace kal {

using impl::logStep;

namespace {

// Counted from the moment the splash screen is shown, not from the end of loading.
constexpr qint64 kSplashMinimumMs = 2000;

QString stageText(const char* text) { return QCoreApplication::translate("PluginManager", text); }

} // namespace

// The shares add up: 0.25 for the stylesheet, 0.3 for the GUI and four times 0.1 make 0.95, and
// finishSplashcreen sets the rest.
void PluginManager::showStage(const QString& message, float share) {
  if (!mSplashScreen) return;
  mSplashScreen->showMessage(message);
  mSplashScreen->addProgress(share);
  // Lets waiting events run between two stages, so handlers may be called while start-up is only
  // half done.
  QCoreApplication::processEvents();
}

void PluginManager::showSplashcreen(int argc, char** argv) {
  if (mSplashImage.isEmpty()) mSplashImage = QStringLiteral(":/backgrd/Interface/logo-3davavi.png");
  QString program;
  if (kalGUIPlugin* gui = getGuiPlugin()) gui->getSplashExeName(program);
  if (!program.isEmpty() && QFileInfo::exists(program)) {
    mSplashScreen = new LoginSplashScreen(this, program);
  } else {
    impl::viewerLog(qz::CRITICAL) << "Splash exe is missing " << program.toUtf8().constData();
  }
  // The first program argument, if given, names the shared block; an empty key makes show create a
  // name of its own.
  const QString key = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (!mSplashScreen) return;
  // Started only when a splash screen exists, so that without one the clock stays invalid and
  // finishSplashcreen does not wait.
  mSplashClock.start();
  mSplashScreen->show(key);
  mSplashScreen->showMessage(stageText("Starting 3DAvavi"));
  mSplashScreen->setProgress(0.0f);
  QCoreApplication::processEvents();
}

bool PluginManager::finishSplashcreen() {
  // Waits in steps of 100 ms and handles events in between. Called after 1450 ms, it sleeps six
  // times and leaves at about 2050 ms.
  while (mSplashClock.isValid() && mSplashClock.elapsed() < kSplashMinimumMs) {
    qz::qzThread::msleep(100);
    QCoreApplication::processEvents();
  }
  if (!mSplashScreen) return false;
  mSplashScreen->setProgress(1.0f);
  kalGUIPlugin* gui = getGuiPlugin();
  // The progress update just above also checks the splash process, so the result is false if that
  // process has ended by now.
  const bool finished = mSplashScreen->finishSplash(gui ? gui->getApplicationWidget() : nullptr);
  delete mSplashScreen;
  mSplashScreen = nullptr;
  return finished;
}

void PluginManager::loadFonts() {
  const QDir fonts(QStringLiteral(":/fonts/fonts/"), QStringLiteral("*.ttf"), QDir::NoSort, QDir::AllEntries);
  for (const QString& entry : fonts.entryList()) {
    // Qt returns -1 for a font it cannot load; the loop logs that and goes on with the remaining
    // fonts.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/fonts/%1").arg(entry)) == -1)
      impl::viewerLog(qz::DEBUG, "") << "Could not load font " << entry.toUtf8().constData();
  }
}

void PluginManager::setStylesheet() {
  logStep("set stylesheet called");
  showStage(stageText("Setting stylesheet"), 0.25f);
  // Without a viewer sheet of its own the application keeps the look a
  // plug-in installed while it started (the panels' dark theme, which several
  // dialogs copy from the application); clearing it would leave every panel
  // unstyled and restyle each widget for nothing.
  QFile file(QStringLiteral(":/stylesheet/TMX3D.css"));
  if (file.open(QIODevice::ReadOnly)) qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
  logStep("End set stylesheet called");
}

bool PluginManager::createModel(const std::string& programPath) {
  logStep("create model called");
  showStage(stageText("Initializing 3DAvavi kernel"), 0.1f);
  const QFileInfo program(QString::fromLocal8Bit(programPath.c_str()));
  const QDateTime modified = program.lastModified();
  const QDateTime created = program.birthTime();
  // Takes the later of the two times, since a copied file can keep an old modification time:
  // modified on day 3 but created on day 10 gives day 10. File systems without a creation time
  // give an invalid value, and the modification time is used.
  const QDateTime stamp = created.isValid() && created > modified ? created : modified;

  const QString key = QStringLiteral("DBCache/cacheDirectory");
  QString cache = mSettings->value(key).toString();
  // The empty text needs its own test, because a QDir with an empty path means the working folder,
  // which exists.
  if (!QDir(cache).exists() || cache.isEmpty()) {
    const QString fallback = KalControlCenter::GetDefaultSettingsValue(key);
    // The replacement is also stored in the settings, so the next start reads a directory that was
    // the default rather than the missing one.
    if (fallback != cache) mSettings->setValue(key, fallback);
    cache = fallback;
  }
  mDMManager = new qzDMManager(stamp);
  // On failure mDMManager stays set while no renderer is created; applicationFinished copes with
  // this and deletes the manager.
  if (!mDMManager->initializeDMManager(cache + QStringLiteral("/DMCache"), cache + QStringLiteral("/SimplifyFolder")))
    return false;
  mDMRenderer = new qzDMRenderer(this);
  mMaterialManager = nullptr;
  logStep("End create model");
  return true;
}

bool PluginManager::initializeRenderer() {
  logStep("initialize renderer called");
  showStage(stageText("Creating renderers"), 0.1f);
  // Connected before the renderer is initialised, so a change of axis during that step already
  // reaches it.
  connect(mDMManager, &qzDMManager::upAxeChanged, mDMRenderer, &qzDMRenderer::onReferenceAxisUpdated);
  if (!mDMRenderer->initializeRenderer(true, *mSettings, this)) return false;
  logStep("End initialize renderer");
  return true;
}

bool PluginManager::createGui() {
  logStep("create GUI called");
  showStage(stageText("Setup GUI"), 0.3f);
  kalGUIPlugin* gui = getGuiPlugin();
  if (!gui) {
    logStep("Unable to create GUI, missing gui plugin");
    return false;
  }
  gui->createGuiWidget();
  logStep("End create GUI");
  return true;
}

bool PluginManager::initialize3DView() {
  logStep("initialize 3DView called");
  showStage(stageText("Setup 3d window"), 0.1f);
  qz::qzEngineInterface* engine = mDMRenderer ? mDMRenderer->getEngine() : nullptr;
  kalGUIPlugin* gui = getGuiPlugin();
  // Needs both the engine made with the renderer and a GUI plug-in to show it in.
  if (!engine || !gui) return false;
  gui->initialize3DWidget(engine);
  logStep("End initialize 3DView");
  return true;
}

void PluginManager::initialize3dEngine() {
  logStep("initialize 3dEngine called");
  showStage(stageText("Initialize rendering Engine"), 0.1f);
  if (qz::qzEngineInterface* engine = mDMRenderer ? mDMRenderer->getEngine() : nullptr) engine->initializeEngine();
  logStep("End initialize 3dEngine");
}

// Version 3.0 and above passes by itself. 2.1 passes only with the extension, 2.0 fails even with
// it, and so does the 0.0 that stands for a version that could not be read.
bool PluginManager::AcceptsOpenGL(int major, int minor, bool hasGpuShader4) {
  return major >= 3 || (major == 2 && minor >= 1 && hasGpuShader4);
}

bool PluginManager::waitForInitialization() {
  qz::qzEngineInterface* engine = mDMRenderer ? mDMRenderer->getEngine() : nullptr;
  if (!engine) return false;
  // The software engine needs no OpenGL, so the hardware checks below are skipped.
  if (mDMRenderer->getEngineType() == qzDMRenderer::SoftwareEngine) return true;
  auto* renderer = dynamic_cast<qz::qzGLRenderer*>(qz::qzRendererInterface::GetHardwareRenderer());
  if (!renderer) return false;
  int major = 0;
  int minor = 0;
  if (auto* view = dynamic_cast<qz::qz3DViewInterface*>(engine->getView())) {
    QGLFormat format;
    if (view->getOpenGLFormat(format)) {
      major = format.majorVersion();
      minor = format.minorVersion();
    }
  }
  const bool shader4 = renderer->getGLConfiguration().isSupportedExtension("GL_EXT_gpu_shader4");
  if (AcceptsOpenGL(major, minor, shader4)) return true;

  impl::viewerLog(qz::CRITICAL) << "Invalid OpenGL capabilities";
  qz::qzVariant::qzVariantMapImpl report;
  qz::GenerateHardwareReport(report, true);
  qz::qzVariant::qzVariantMapImpl flat;
  // Nested entries become single keys joined by '/', which lets the loop below print one line for
  // each value.
  report.toFlattenMap(flat, '/');
  std::string text = "Hwinfo : ";
  for (const auto& [key, value] : flat) text += "\n\t" + key + " => " + value.toString();
  impl::viewerLog(qz::WARNING) << text;
  return false;
}

bool PluginManager::initializeGuiAndPlugins() {
  logStep("initialize Gui called");
  kalGUIPlugin* gui = getGuiPlugin();
  if (!gui) return false;
  gui->setApplication(this);
  // The general initialisation must succeed before the GUI part is tried; either failure ends the
  // stage.
  if (!gui->initializePlugin()) return false;
  if (!gui->initializeGuiPlugin()) return false;
  logStep("End initialize Gui");
  return true;
}

bool PluginManager::initPlugins() {
  logStep("init plugins called");
  for (qzDMPlugin* plugin : mPlugins) {
    if (!plugin->initializePlugin()) {
      impl::viewerLog(qz::DEBUG, "MTLogger_1")
          << QCoreApplication::translate("Logs", "Init plugin failed on %1").arg(plugin->getPluginId()).toUtf8().constData();
      // The first failure ends the loop: plug-ins before it stay initialised and those after it
      // are not touched.
      return false;
    }
  }
  logStep("End init plugins");
  return true;
}

} // namespace kal
