/*
 * Supplies the host objects that the kernel tests run against. A test builds a TestApplication,
 * optionally with a TestGuiPlugin, sets the public manager and renderer pointers where it needs
 * them, and the overridden getters hand these to the kernel. What the kernel sends to the plug-in
 * is kept in public fields for the test to read. The application owns none of the three objects,
 * so the test decides when they are deleted.
 */
#pragma once

// A test host: the plug-in manager a viewer derives from the application
// object, and a GUI plug-in that records how it is driven. Both are the
// smallest real implementations of the kernel's interfaces.

#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QList>
#include <QObject>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace kaltest {

/// Receives the URLs that the desktop services hand to a scheme's handler.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  QList<QUrl> urls;
public Q_SLOTS:
  // Found by name through Qt's meta-object system, so it must remain a slot called open that takes
  // one URL.
  void open(const QUrl& url) { urls.append(url); }
};

// Overrides that a test has no use for do nothing or return a neutral value such as null or false.
// The others store what they receive.
class TestGuiPlugin : public kal::kalGUIPlugin {
public:
  TestGuiPlugin() : kal::kalGUIPlugin(QStringLiteral("TestPlugin"), QStringLiteral("Test plug-in")) {}

  // Repeated events are kept, so the size of the list shows how often the plug-in was told.
  void notifyAppEvent(kal::kalAppEvent event) override { events.push_back(event); }
  void declareDefaultSettings() override {}
  bool initializePlugin() override { return true; }
  void finalizePlugin() override {}
  void clearPlugin() override {}
  const QString& getPluginId() const override { return mId; }
  bool initializeGuiPlugin() override { return true; }
  void finalizeGuiPlugin() override {}
  void clearGuiPlugin() override {}
  // Until this is called getApplicationWidget returns null. Calling it again destroys the previous
  // widget, so pointers obtained earlier become invalid.
  void createGuiWidget() override { widget = std::make_unique<QWidget>(); }
  QWidget* getApplicationWidget() override { return widget.get(); }
  QGraphicsView* getGraphicsView() override { return nullptr; }
  QObject* getBackgroundEventHandler() override { return nullptr; }
  void getSplashExeName(QString& name) override { name = QStringLiteral("hub"); }
  void onApplicationStatusChanged(kal::qzDMIApplication::AppStatus status, const QString& message) override {
    // The status is stored as a plain integer, so tests compare it with numbers such as 0 for idle
    // and 1 for importing.
    statusChanges.emplace_back(status, message);
  }
  void updateOneFrame() override { ++frames; }
  void setProgress(float) override {}
  void initialize3DWidget(qz::qzEngineInterface* e) override { engine = e; }
  kal::KalNavigationManager* getNavigationManager() override { return nullptr; }
  bool isBeingClosed() const override { return false; }
  // False says that no projection was made, and the output point is left untouched.
  bool projectToScreen(const Wm4::Vector3<float>&, QPoint&) const override { return false; }
  bool projectToScreenF(const Wm4::Vector3<float>&, QPointF&) const override { return false; }
  void projectFromScreenF(const QPointF&, const Wm4::Vector4<float>&, Wm4::Vector3<float>&) const override {}
  void onApplicationMsgReceived(const QStringList&) override {}

  std::unique_ptr<QWidget> widget;
  std::vector<kal::kalAppEvent> events;
  std::vector<std::pair<int, QString>> statusChanges;
  // Borrowed from whoever calls initialize3DWidget; the plug-in does not delete it.
  qz::qzEngineInterface* engine = nullptr;
  int frames = 0;

private:
  QString mId = QStringLiteral("test.plugin");
};

/// The settings live in a temporary INI file.
class TestApplication : public kal::qzDMIApplication {
public:
  explicit TestApplication(TestGuiPlugin* plugin = nullptr)
      : mSettings(mFolder.filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat), mPlugin(plugin) {
    // A null plug-in is not added, so loops over the list need no null check.
    if (plugin) mPlugins.push_back(plugin);
  }

  void clearViewerApp() override {}
  kal::qzDMManager* getDMManager() const override { return manager; }
  kal::qzDMRenderer* getDMRenderer() const override { return renderer; }
  QQmlEngine* getDeclarativeEngine() const override { return nullptr; }
  kal::kalMaterialManagerInterface* getMaterialManager() const override { return nullptr; }
  void setMaterialManager(kal::kalMaterialManagerInterface*) override {}
  kal::KalNavigationManager* getNavigationManager() const override { return nullptr; }
  QSettings& getSettings() override { return mSettings; }
  // Returned by value, so a caller walks its own copy.
  const std::vector<kal::qzDMPlugin*> getPluginsList() const override { return mPlugins; }
  kal::kalGUIPlugin* getGuiPlugin() const override { return mPlugin; }
  void setScreenshotImageFolder(const QString& folder) override { mScreenshots = folder; }
  const QString& getScreenshotImageFolder() const override { return mScreenshots; }
  void updateAfterCompleteLoading() override {}
  void setUpdateEngineEnabled(bool) override {}
  void setLowUpdateEngineFrequency(bool) override {}
  // Plug-ins are told first, then listeners, so an object registered as both gets the event twice.
  // The listeners are copied before the loop, which lets one of them register or unregister while
  // it is being told; the change counts from the next event on.
  void notifyAppEvent(kal::kalAppEvent event) override {
    for (kal::qzDMPlugin* plugin : mPlugins) plugin->notifyAppEvent(event);
    const std::vector<kal::kalAppEventListener*> listeners = getAppEventListeners();
    for (kal::kalAppEventListener* listener : listeners) listener->notifyAppEvent(event);
  }
  QString getDefaultSettingsValue(const QString&) const override { return QString(); }
  const QString& getApplicationFolder() const override { return mFolderPath; }
  void applicationStarted() override {}
  void applicationFinished() override {}
  // The state changes before the signal goes out, so a slot reads the new value. The signal is
  // sent even when the value stays the same.
  void set3DSelectionPickingEnabled(bool enabled) override {
    mPicking = enabled;
    Q_EMIT selectionPickingEnabledChanged();
  }
  bool is3DSelectionPickingEnabled() const override { return mPicking; }

  // The temporary folder for files a test creates, which is not the "." returned by
  // getApplicationFolder.
  QString folder() const { return mFolder.path(); }

  // Set and deleted by the test. While null, the getters report that there is no manager or
  // renderer.
  kal::qzDMManager* manager = nullptr;
  kal::qzDMRenderer* renderer = nullptr;

private:
  // Must stay above mSettings: members are built in this order, and the settings path is taken
  // from the folder. On destruction the settings are closed first, and then the folder is removed
  // with its contents.
  QTemporaryDir mFolder;
  QSettings mSettings;
  TestGuiPlugin* mPlugin;
  std::vector<kal::qzDMPlugin*> mPlugins;
  QString mScreenshots;
  QString mFolderPath = QStringLiteral(".");
  bool mPicking = true;
};

} // namespace kaltest
