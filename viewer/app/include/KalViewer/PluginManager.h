#pragma once

#include <KalViewer/KalViewerExport.h>

#include <KalKernel/qzDMIApplication.h>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class GenericSplashScreen;
class QLibrary;
class QSettings;

namespace kal {

class ViewerApp;

/// The viewer's application object: binds the plug-ins (shared libraries
/// "*.qzp" and "*.gui" exporting `getPlugin`), starts and ends the system's
/// libraries in their order, owns the settings, the DM manager and renderer,
/// the declarative engine and the splash screen, and runs the start-up
/// stages that `launch` calls one after the other.
///
/// Owns the plug-ins and their libraries from binding until
/// `applicationFinished`, which releases everything it owns; the destructor
/// only frees what remains. GUI thread only.
class KALVIEWER_EXPORT PluginManager : public qzDMIApplication {
  Q_OBJECT
public:
  static constexpr const char* kApplicationId = "{F4931BDB-4679-41C4-BD65-786670916A45}";

  PluginManager();
  ~PluginManager() override;

  // Plug-ins.
  /// Binds the plug-ins of the folder "plugins" beside the program.
  void initializePluginManager();
  /// Binds the plug-ins of one folder (in the order the folder lists them).
  void loadPlugins(const QString& folder);
  /// False with the text untouched when every plug-in file was bound;
  /// otherwise the text lists the files that were not.
  bool hasBadLibrary(QString& errorText) const;
  /// One plug-in, not subscribed; null when the file does not bind.
  qzDMPlugin* loadPlugin(const QString& path);
  bool reloadPlugin(const QString& pluginId);
  void clearPluginManager();
  void checkReload() {}
  const QStringList& getBadLibraries() const { return mBadLibraries; }

  // Libraries.
  void initLibraries();
  /// Once only, however often called.
  void terminateLibraries();
  bool areLibrariesTerminated() const { return mLibrariesTerminated; }

  // Settings files.
  void loadLanguage(const QString& applicationName);
  bool initSettings(const QString& applicationName, QString& errorText);
  const QString& getSettingsFilePath() const { return mSettingsFilePath; }
  /// The all-users defaults file of the application.
  static QString CommonDefaultsPath(const QString& applicationName);
  /// Copies the defaults into the user file: every key when the defaults
  /// are newer (or the user file is missing), else the missing keys only.
  static void MergeDefaults(const QString& defaultsPath, const QString& userPath);

  // Start-up stages, in the order `launch` calls them.
  void showSplashcreen(int argc, char** argv);
  bool finishSplashcreen();
  void loadFonts();
  void setStylesheet();
  bool createModel(const std::string& programPath);
  bool initializeRenderer();
  bool createGui();
  bool initialize3DView();
  void initialize3dEngine();
  bool waitForInitialization();
  bool initializeGuiAndPlugins();
  bool initPlugins();
  /// The capability rule: OpenGL 3 or later, or 2.1 or later with
  /// GL_EXT_gpu_shader4.
  static bool AcceptsOpenGL(int major, int minor, bool hasGpuShader4);

  // qzDMIApplication.
  void clearViewerApp() override;
  qzDMManager* getDMManager() const override { return mDMManager; }
  qzDMRenderer* getDMRenderer() const override { return mDMRenderer; }
  QQmlEngine* getDeclarativeEngine() const override { return mDeclarativeEngine; }
  kalMaterialManagerInterface* getMaterialManager() const override { return mMaterialManager; }
  void setMaterialManager(kalMaterialManagerInterface* manager) override { mMaterialManager = manager; }
  KalNavigationManager* getNavigationManager() const override;
  QSettings& getSettings() override { return *mSettings; }
  const std::vector<qzDMPlugin*> getPluginsList() const override { return mPlugins; }
  kalGUIPlugin* getGuiPlugin() const override;
  void setScreenshotImageFolder(const QString& folder) override { mScreenshotImageFolder = folder; }
  const QString& getScreenshotImageFolder() const override { return mScreenshotImageFolder; }
  void updateAfterCompleteLoading() override;
  void setUpdateEngineEnabled(bool enabled) override;
  void setLowUpdateEngineFrequency(bool low) override;
  void notifyAppEvent(kalAppEvent event) override;
  QString getDefaultSettingsValue(const QString& key) const override;
  const QString& getApplicationFolder() const override { return mApplicationFolder; }
  void applicationStarted() override;
  void applicationFinished() override;
  void onFrameUpdate() override;
  void set3DSelectionPickingEnabled(bool enabled) override;
  bool is3DSelectionPickingEnabled() const override { return mPickingEnabled; }
  virtual GenericSplashScreen* splashScreen() const { return mSplashScreen; }

  void setViewerApp(ViewerApp* viewerApp) { mViewerApp = viewerApp; }
  const QString& getSplashImage() const { return mSplashImage; }
  /// Whether a settings object exists (before `initSettings` and after
  /// `applicationFinished` there is none).
  bool hasSettings() const { return mSettings != nullptr; }

private:
  void subscribePlugin(qzDMPlugin* plugin);
  void unloadPlugins();
  void clearPlugins();
  void finalizePlugins();
  void finalizePluginManager();
  bool initSettingsImpl(const QString& applicationName, QString& errorText);
  void showStage(const QString& message, float share);

  std::vector<qzDMPlugin*> mPlugins;
  std::vector<QLibrary*> mLibraries;
  QStringList mBadLibraries;
  QString mSplashImage;
  GenericSplashScreen* mSplashScreen = nullptr;
  QElapsedTimer mSplashClock;
  QSettings* mSettings = nullptr;
  QQmlEngine* mDeclarativeEngine = nullptr;
  qzDMRenderer* mDMRenderer = nullptr;
  qzDMManager* mDMManager = nullptr;
  kalMaterialManagerInterface* mMaterialManager = nullptr;
  ViewerApp* mViewerApp = nullptr;
  QString mApplicationFolder;
  QString mScreenshotImageFolder;
  QString mSettingsFilePath;
  bool mLibrariesTerminated = false;
  bool mPickingEnabled = true;
};

} // namespace kal
