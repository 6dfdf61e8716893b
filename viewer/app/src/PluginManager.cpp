/*
 * Loads plug-in libraries, obtains a plug-in object from each and takes these objects through
 * reloading, clearing and shutdown, while acting as the application object they are given.
 * loadPlugins fills mPlugins and mLibraries in step, and reloadPlugin relies on equal indexes in
 * both. Shutdown finalises the plug-ins, deletes them and only then unloads their libraries, whose
 * code the destructors need. clearViewerApp, by contrast, resets state and leaves the plug-ins
 * loaded.
 */
#include <KalViewer/PluginManager.h>

#include <KalViewer/GenericSplashScreen.h>
#include <KalViewer/ViewerApp.h>

#include "ViewerLibraries.h"
#include "ViewerLog.h"

#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QQmlEngine>
#include <QSettings>

#include <iostream>

namespace kal {

using impl::logLine;
using impl::logStep;

namespace {

using tGetPlugin = qzDMPlugin* (*)();

// A plug-in hands texts and functions of its library to Qt and the kernel
// (setting keys and checks, literals kept in Qt's settings cache, meta
// types) that outlive its unloading: its code therefore stays mapped until
// the process ends, whatever `unload` is asked.
QLibrary* newLibrary(const QString& path) {
  auto* library = new QLibrary(path);
  library->setLoadHints(QLibrary::PreventUnloadHint);
  return library;
}

// The lookup is by plain symbol name, so a plug-in has to export getPlugin without C++ name
// mangling; the result is null when the symbol is missing.
tGetPlugin resolveGetPlugin(QLibrary& library) {
  return reinterpret_cast<tGetPlugin>(library.resolve("getPlugin"));
}

} // namespace

PluginManager::PluginManager() {
  registerApplicationId(QString::fromLatin1(kApplicationId));
  mDeclarativeEngine = new QQmlEngine();
}

PluginManager::~PluginManager() {
  logLine(qz::DEBUG, "MTLogger_3", "delete plugin manager");
  delete mDeclarativeEngine;
  delete mSplashScreen;
  // QSettings writes pending changes when it is destroyed. After applicationFinished the pointer
  // is already null and the delete does nothing.
  delete mSettings;
}

// Plug-ins.

void PluginManager::initializePluginManager() {
  // Beside the program rather than in the working folder, so the viewer
  // binds its own plug-ins wherever it was started from.
  loadPlugins(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
}

void PluginManager::loadPlugins(const QString& folder) {
  const QDir dir(folder);
  const QStringList entries = dir.entryList({QStringLiteral("*.qzp"), QStringLiteral("*.gui")}, QDir::Files,
                                            QDir::Unsorted);
  for (const QString& entry : entries) {
    const QString path = dir.absolutePath() + QLatin1Char('/') + entry;
    QLibrary* library = newLibrary(path);
    if (!library->load()) {
      // A failed library does not stop the loop; its file name is kept for hasBadLibrary to
      // report.
      mBadLibraries.append(entry);
      delete library;
      continue;
    }
    const tGetPlugin getPlugin = resolveGetPlugin(*library);
    if (!getPlugin) {
      // The library stays loaded (its initialisers ran and may have handed
      // out its code); only the handle object goes.
      mBadLibraries.append(entry);
      delete library;
      continue;
    }
    // Both lists grow only after the entry point was found, the plug-in being added by
    // subscribePlugin, so that their indexes keep matching.
    mLibraries.push_back(library);
    qzDMPlugin* plugin = getPlugin();
    // The path is stored because reloadPlugin reads it back to find the file again.
    plugin->setPath(path);
    subscribePlugin(plugin);
  }
}

void PluginManager::subscribePlugin(qzDMPlugin* plugin) {
  plugin->setApplication(this);
  const QString image = plugin->getSplashcreen();
  // The last plug-in that names an image wins; plug-ins with an empty answer leave the earlier
  // choice alone. As the folder is listed unsorted, that order is not alphabetical.
  if (!image.isEmpty()) mSplashImage = image;
  mPlugins.push_back(plugin);
}

// Leaves errorText untouched when it returns false; otherwise replaces it with a heading and one
// line for each file.
bool PluginManager::hasBadLibrary(QString& errorText) const {
  if (mBadLibraries.isEmpty()) return false;
  errorText = QCoreApplication::translate("PluginManager", "Impossible to load plugins : \n");
  for (const QString& entry : mBadLibraries) errorText += QStringLiteral("\t-%1\n").arg(entry);
  return true;
}

qzDMPlugin* PluginManager::loadPlugin(const QString& path) {
  // The handle is local, but destroying a QLibrary does not unload it, so the plug-in's code
  // remains mapped after the return. The plug-in is not added to mPlugins: the caller gets it
  // without an application set.
  QLibrary library(path);
  library.setLoadHints(QLibrary::PreventUnloadHint);
  if (!library.load()) {
    std::cerr << library.errorString().toLocal8Bit().constData() << std::endl;
    return nullptr;
  }
  const tGetPlugin getPlugin = resolveGetPlugin(library);
  if (!getPlugin) return nullptr;
  qzDMPlugin* plugin = getPlugin();
  plugin->setPath(path);
  return plugin;
}

// Removes the plug-in and its library from both lists, destroys them, then loads the same file
// again. An unknown id returns false and changes nothing, whereas a failed load returns false with
// the old plug-in already gone.
bool PluginManager::reloadPlugin(const QString& pluginId) {
  std::size_t index = 0;
  while (index < mPlugins.size() && mPlugins[index]->getPluginId() != pluginId) ++index;
  if (index == mPlugins.size()) return false;
  qzDMPlugin* plugin = mPlugins[index];
  QLibrary* library = mLibraries[index];
  mPlugins.erase(mPlugins.begin() + static_cast<std::ptrdiff_t>(index));
  mLibraries.erase(mLibraries.begin() + static_cast<std::ptrdiff_t>(index));
  // Copied now, because the plug-in that holds the path is deleted before the file is loaded
  // again.
  const QString path = plugin->getPath();
  plugin->finalizePlugin();
  // The plug-in goes before its library is unloaded, since its destructor is code of that library.
  delete plugin;
  library->unload();
  delete library;

  QLibrary* fresh = newLibrary(path);
  const tGetPlugin getPlugin = fresh->load() ? resolveGetPlugin(*fresh) : nullptr;
  if (!getPlugin) {
    delete fresh;
    return false;
  }
  // The new pair goes to the end of both lists: reloading A in A, B, C gives B, C, A. This also
  // changes the order in which later loops, getGuiPlugin among them, meet the plug-ins.
  mLibraries.push_back(fresh);
  qzDMPlugin* reloaded = getPlugin();
  reloaded->setPath(path);
  reloaded->setApplication(this);
  mPlugins.push_back(reloaded);
  reloaded->initializePlugin();
  return true;
}

void PluginManager::unloadPlugins() {
  for (QLibrary* library : mLibraries) {
    library->unload();
    delete library;
  }
  mLibraries.clear();
}

void PluginManager::clearPlugins() {
  for (qzDMPlugin* plugin : mPlugins) delete plugin;
  mPlugins.clear();
}

void PluginManager::finalizePlugins() {
  for (qzDMPlugin* plugin : mPlugins) plugin->finalizePlugin();
}

void PluginManager::finalizePluginManager() {
  // This order must stay: finalising and deleting both call into the plug-in, so the libraries
  // come last.
  finalizePlugins();
  clearPlugins();
  unloadPlugins();
}

void PluginManager::clearPluginManager() {
  // The plug-ins remain in mPlugins and can be used again afterwards, unlike after clearPlugins.
  for (qzDMPlugin* plugin : mPlugins) plugin->clearPlugin();
}

// Libraries.

void PluginManager::initLibraries() {
  QCoreApplication::processEvents();
  impl::InitializeViewerLibraries();
  mLibrariesTerminated = false;
}

void PluginManager::terminateLibraries() {
  // Makes a repeated call harmless: the libraries are terminated once for each initLibraries.
  if (mLibrariesTerminated) return;
  KalControlCenter::ClearSettingsValues();
  impl::TerminateViewerLibraries();
  mLibrariesTerminated = true;
}

// Application interface.

kalGUIPlugin* PluginManager::getGuiPlugin() const {
  // The first plug-in in list order that is a kalGUIPlugin is used; a further one would be
  // ignored. Callers must expect null.
  for (qzDMPlugin* plugin : mPlugins) {
    if (auto* gui = dynamic_cast<kalGUIPlugin*>(plugin)) return gui;
  }
  return nullptr;
}

KalNavigationManager* PluginManager::getNavigationManager() const {
  kalGUIPlugin* gui = getGuiPlugin();
  return gui ? gui->getNavigationManager() : nullptr;
}

QString PluginManager::getDefaultSettingsValue(const QString& key) const {
  return KalControlCenter::GetDefaultSettingsValue(key);
}

void PluginManager::set3DSelectionPickingEnabled(bool enabled) {
  mPickingEnabled = enabled;
  Q_EMIT selectionPickingEnabledChanged();
}

void PluginManager::setUpdateEngineEnabled(bool enabled) {
  if (mViewerApp) mViewerApp->setUpdateEngineEnabled(enabled);
}

void PluginManager::setLowUpdateEngineFrequency(bool low) {
  if (mViewerApp) mViewerApp->setLowUpdateEngineFrequency(low);
}

void PluginManager::onFrameUpdate() { qzDMIApplication::onFrameUpdate(); }

void PluginManager::notifyAppEvent(kalAppEvent event) {
  for (qzDMPlugin* plugin : mPlugins) plugin->notifyAppEvent(event);
  // The loop runs over a copy of the list, so a listener may register or unregister others without
  // invalidating the iteration.
  const std::vector<kalAppEventListener*> listeners = getAppEventListeners();
  for (kalAppEventListener* listener : listeners) listener->notifyAppEvent(event);
}

void PluginManager::updateAfterCompleteLoading() {
  getActionManager()->clearUndoStack();
  qz::qzEngineInterface* engine = mDMRenderer ? mDMRenderer->getEngine() : nullptr;
  if (engine) {
    if (qz::qzScene* scene = engine->getScene()) scene->UpdateGS_Flags();
    if (qz::qzStatisticsCollector* statistics = engine->getStatCollector()) statistics->setModified();
    mDMRenderer->updateDefaultLights();
    if (qz::qzScene* scene = engine->getScene()) scene->setDirty(64, true, true);
  }
  notifyAppEvent(static_cast<kalAppEvent>(0));
}

void PluginManager::applicationStarted() {
  QString ids;
  for (const QString& id : getApplicationIds()) ids += id + QLatin1Char('/');
  // Drops the last separator: ids "a" and "b" build "a/b/" and end as "a/b". With no ids the
  // string is empty and chop does nothing.
  ids.chop(1);
  if (!mSettings) return;
  mSettings->setValue(QStringLiteral("Plugins/InstalledPlugins"), ids);
  mSettings->sync();
}

void PluginManager::applicationFinished() {
  logStep("application Finished called");
  // Actions are finalised first, while plug-ins, data manager and renderer still exist.
  if (kalActionManager* actions = getActionManager()) actions->finalizeActions();
  delete mSplashScreen;
  mSplashScreen = nullptr;
  cancelFrameUpdaters();
  // Manager and renderer are only cleared here and are deleted after the plug-ins, so that
  // finalizePlugin and the plug-in destructors still run with both objects alive.
  if (mDMManager) mDMManager->clearDMManager();
  if (mDMRenderer) {
    mDMRenderer->clearController();
    mDMRenderer->finalizeRenderer();
  }
  finalizePlugins();
  clearPlugins();
  unloadPlugins();
  delete mDMManager;
  mDMManager = nullptr;
  delete mDMRenderer;
  mDMRenderer = nullptr;
  terminateLibraries();
  delete mSettings;
  // The pointers are reset after each delete because the destructor deletes the splash screen and
  // settings again.
  mSettings = nullptr;
  logStep("End application Finished called");
}

void PluginManager::clearViewerApp() {
  logStep("Plugin manager clear called");
  logLine(qz::DEBUG, "MTLogger_3", "Plugin manager clear : clear viewer application");
  // Works from the viewer application down to the plug-ins and deletes none of these objects, so
  // the viewer can go on with an empty state.
  if (mViewerApp) mViewerApp->clearViewerApp();
  logLine(qz::DEBUG, "MTLogger_3", "Plugin manager clear : clear DM manager");
  if (mDMManager) mDMManager->clearDMManager();
  logLine(qz::DEBUG, "MTLogger_3", "Plugin manager clear : clear DM renderer");
  if (mDMRenderer) mDMRenderer->clearController();
  if (kalGUIPlugin* gui = getGuiPlugin()) gui->clearGuiPlugin();
  logLine(qz::DEBUG, "MTLogger_3", "Plugin manager clear : reset actions state");
  getActionManager()->resetActionsStates();
  logLine(qz::DEBUG, "MTLogger_3", "Plugin manager clear : clear plugins");
  clearPluginManager();
  logStep("End plugin manager clear");
}

} // namespace kal
