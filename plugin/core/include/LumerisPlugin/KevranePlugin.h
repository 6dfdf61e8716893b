#pragma once

#include <LumerisPlugin/DynamicModelProfile.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalGUIPlugin.h>

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpKitInit.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <Wm4/Box3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LoginSplashScreen;
class QAction;
class QLabel;

namespace qz {
class qzGizmoController;
class qzGizmoEventsListener;
} // namespace qz
namespace qz::http {
class HttpConnectionPool;
}
namespace qz::pg {
class qzPostgreConnectionPool;
}
namespace of {
class ofDMUInfo;
class ofGeometricDbCache;
} // namespace of
namespace ofUnit {
enum Unit : int;
}
namespace kv::asset {
class AssetDriver;
class TaskLibraryInterface;
struct TaskDescriptor;
} // namespace kv::asset
namespace kv::asset {
class Container;
}
namespace kal {
class kalAction;
class kalMenu;
} // namespace kal
namespace kv::client {
class AccountDatabase;
class DataSessionThread;
class AnnotationViewManager;
class AttachedDocumentManager;
class Behavior;
class BomDriver;
class CommonServices;
class Context;
class CutPlaneManager;
class ExportServices;
class GuiScriptCustomizer;
class GuiServices;
class JsonDriver;
class KeyPressWatcher;
class KevraneDisplay;
class KevraneTaskLibrary;
class KevraneWidget;
class LumerisUrlHandler;
struct ProjectDefaultSettings;
class ResourceMonitorWidget;
class Selection;
class SelectionServices;
struct ServicesInterface;
class Session;
class kv3DWidget;
} // namespace kv::client
namespace kv::drawing::controller {
class DrawingController;
}

namespace kv {

class AssetChangeWatcher;
class LocalBuildCacheBuilder;
class LocalBuildsCache;

/// The review plug-in: the GUI plug-in that the viewer binds through
/// `getPlugin`. It initialises the libraries of the review application,
/// holds the single-run lock, takes the hub's sign-in hand-over and owns
/// every object it creates; these are deleted by `finalizeGuiPlugin` and
/// `finalizePlugin`, never by the destructor, and every owned pointer is null
/// before creation and after deletion.
///
/// Lives on the GUI thread; every operation runs there. The access-token
/// holder is the one value other threads see: each of them keeps its own
/// copy of it (copies share the token).
class LUMERISPLUGIN_EXPORT KevranePlugin : public QObject, public kal::kalGUIPlugin {
  Q_OBJECT

public:
  KevranePlugin();
  ~KevranePlugin() override;

  // kal::qzDMPlugin
  void notifyAppEvent(kal::kalAppEvent) override {}
  void declareDefaultSettings() override;
  bool initializePlugin() override;
  void finalizePlugin() override;
  /// Clears the user's document session; nothing else changes.
  void clearPlugin() override;
  const QString& getPluginId() const override;
  QString getSplashcreen() override;

  // kal::kalGUIPlugin
  bool initializeGuiPlugin() override;
  void finalizeGuiPlugin() override;
  void clearGuiPlugin() override {}
  void createGuiWidget() override;
  QWidget* getApplicationWidget() override;
  QGraphicsView* getGraphicsView() override;
  QObject* getBackgroundEventHandler() override;
  void getSplashExeName(QString& name) override;
  void onApplicationStatusChanged(kal::qzDMIApplication::AppStatus status, const QString& message) override;
  void updateOneFrame() override;
  void setProgress(float progress) override;
  void initialize3DWidget(qz::qzEngineInterface* engine) override;
  kal::KalNavigationManager* getNavigationManager() override;
  bool isBeingClosed() const override;
  bool projectToScreen(const Wm4::Vector3<float>& world, QPoint& pixel) const override;
  bool projectToScreenF(const Wm4::Vector3<float>& world, QPointF& pixel) const override;
  void projectFromScreenF(const QPointF& pixel, const Wm4::Vector4<float>& reference,
                          Wm4::Vector3<float>& world) const override;
  /// A second start's arguments: a refusal box for "-installparcela", a
  /// lumeris URL of this machine opened, anything else logged.
  void onApplicationMsgReceived(const QStringList& arguments) override;

  // Owned objects; null while they do not exist.
  const client::KevraneWidget* getKevraneWidget() const { return mKevraneWidget; }
  client::KevraneWidget* editKevraneWidget() { return mKevraneWidget; }
  /// Null before the GUI start-up and after its shut-down.
  const client::KevraneDisplay* getKevraneDisplay() const { return mKevraneDisplay.get(); }
  client::KevraneDisplay* editKevraneDisplay() { return mKevraneDisplay.get(); }
  const qz::pg::qzPostgreConnectionPool* getPgPool() const { return mPgPool.get(); }
  const qz::http::HttpConnectionPool* getHttpPool() const { return mHttpPool.get(); }
  /// Only while a connected start holds the proxy's data session.
  client::DataSessionThread* getDataSessionThread() const { return mDataSessionThread.get(); }
  const client::ServicesInterface* getServicesInterface() const { return mServicesInterface.get(); }
  client::ServicesInterface* editServicesInterface() { return mServicesInterface.get(); }
  asset::TaskLibraryInterface* getKevraneTasksLibrary() const;
  const of::ofGeometricDbCache* getGeometricDbCache() const { return mGeometricDbCache.get(); }
  of::ofGeometricDbCache* editGeometricDbCache() { return mGeometricDbCache.get(); }
  const client::CommonServices* getCommonServices() const { return mCommonServices.get(); }
  client::CommonServices* editCommonServices() { return mCommonServices.get(); }
  const client::GuiServices* getGuiServices() const { return mGuiServices.get(); }
  client::GuiServices* editGuiServices() { return mGuiServices.get(); }
  const client::SelectionServices* getSelectionServices() const { return mSelectionServices.get(); }
  const client::ExportServices* getExportServices() const { return mExportServices.get(); }
  const client::Context* getContext() const { return mContext.get(); }
  client::Context* editContext() { return mContext.get(); }
  const client::Session* getSession() const { return mSession.get(); }
  client::Session* editSession() { return mSession.get(); }
  const client::Selection* getSelection() const { return mSelection.get(); }
  client::Selection* editSelection() { return mSelection.get(); }
  const client::KeyPressWatcher* getKeyPressWatcher() const { return mKeyPressWatcher.get(); }
  const client::AttachedDocumentManager* getAttachedDocumentManager() const { return mAttachedDocumentManager.get(); }
  client::AttachedDocumentManager* editAttachedDocumentManager() { return mAttachedDocumentManager.get(); }
  const client::AnnotationViewManager* getAnnotationViewManager() const { return mAnnotationViewManager.get(); }
  client::AnnotationViewManager* editAnnotationViewManager() { return mAnnotationViewManager.get(); }
  /// The handler of the scheme "lumeris"; null before the plug-in starts.
  client::LumerisUrlHandler* getUrlHandler() const { return mUrlHandler.get(); }
  const client::CutPlaneManager* getCutPlaneManager() const { return mCutPlaneManager.get(); }
  client::CutPlaneManager* editCutPlaneManager() { return mCutPlaneManager.get(); }
  const client::ResourceMonitorWidget* getResourceMonitor() const { return mResourceMonitor.get(); }
  const client::Behavior* getBehavior() const { return mBehavior.get(); }
  client::Behavior* editBehavior() { return mBehavior.get(); }
  const AssetChangeWatcher* getAssetChangeWatcher() const { return mAssetChangeWatcher.get(); }
  AssetChangeWatcher* editAssetChangeWatcher() { return mAssetChangeWatcher.get(); }
  const asset::AssetDriver* getAssetDriver() const { return mAssetDriver.get(); }
  asset::AssetDriver* editAssetDriver() { return mAssetDriver.get(); }
  const drawing::controller::DrawingController* getDrawingController() const { return mDrawingController.get(); }
  const client::AccountDatabase* getAccountDatabase() const { return mAccountDatabase.get(); }
  client::AccountDatabase* editAccountDatabase() { return mAccountDatabase.get(); }
  const client::GuiScriptCustomizer* getScriptCustomizer() const { return mScriptCustomizer.get(); }
  client::GuiScriptCustomizer* editScriptCustomizer() { return mScriptCustomizer.get(); }
  /// Declares the variables as globals of the project's GUI script and of
  /// the task library's meta-annotation script (each logged at DEBUG);
  /// either may be absent, which skips it.
  void declareScriptGlobals(const QMap<QString, QVariant>& variables);
  /// Asks for the 3D view to be drawn again; `reason` names who asks. The
  /// 3D widget draws one more frame.
  void requestUpdateDisplay(const char* reason);
  const qz::qzGizmoController* getGizmoController() const { return mGizmoController.get(); }
  /// The view's manipulator controller, for its motion listeners; null
  /// outside the GUI start-up and shut-down.
  qz::qzGizmoController* get3DManipulatorController() const { return mGizmoController.get(); }
  const qz::qzGizmoEventsListener* getGizmoEventsListener() const { return mGizmoEventsListener.get(); }
  /// The owned objects in the order of their creation by the GUI start-up,
  /// by class name; shut-down empties it.
  const std::vector<const char*>& getCreationOrder() const { return mCreationOrder; }

  /// The hand-over's teams (team name to team id) become the user's teams
  /// in the common services as (id, name) pairs in the map's byte-wise key
  /// order; an id that is not text is taken in the variant's text form.
  /// Nothing without common services.
  void decodeTeamsInfo(const qz::qzVariant::qzVariantMapImpl& teams);
  /// The hand-over's tags, each in the variant's text form and in their
  /// order, become the user's tags and are offered to the completer.
  void decodeTagsInfo(const qz::qzVariant::qzVariantListImpl& tags);

  /// What the data session reports to the proxy: "reportversion", the load
  /// statistics of the last build opening ("cache"), the seconds since it
  /// ("duration", 0 before any), and the metadata and geometry statistics
  /// while their owners exist.
  void getUsageStats(qz::qzVariant::qzVariantMapImpl& stats) const;
  /// The stamp of the last message of that proxy ("host:port") the current
  /// account has read; 0 without an account database or account.
  std::int64_t getLastReadMessageStampForProxy(const std::string& proxyId) const;
  /// The box of the instances as (xmin, ymin, zmin, xmax, ymax, zmax, true,
  /// one millimetre in the build's unit), widened by a previous box of that
  /// layout (a list of more than six items): the box editor's layout.
  /// Instances the cache does not know add nothing.
  QVariant getBoundingBoxFilterData(const std::vector<std::uint32_t>& ids, const QVariant& previous) const;
  /// The length unit of the open build; millimetres while none is open.
  ofUnit::Unit getBuildUnit() const;
  /// Empty without a task library.
  std::vector<asset::TaskDescriptor> getTaskDescriptors();

  // Build opening and closing.
  /// Opens the build that the properties document describes: checks its
  /// stream version, prepares and, when stale or missing, rebuilds its local
  /// cache (from its database and `buildFolder` when not connected, through
  /// the proxy when connected), hands it to the display, connects the
  /// metadata engine, starts the project's script, loads the dictionary,
  /// applies the project's default settings and tells every service.
  /// True once `dmuLoaded` was emitted. False, with nothing changed, for
  /// empty properties or no metadata engine; on any later failure the build
  /// is closed again (and a connected start's data session ended). Blocks
  /// the GUI thread, which keeps turning its event loop (user input
  /// excluded) while the cache is rebuilt and the dictionary loads.
  bool loadDMU(const qz::Url& proxyUrl, const qz::couch::CouchConnectionParameters& couch,
               const qz::elasticsearch::ESConnectionParameters& elastic, const std::string& buildFolder,
               const std::string& buildProperties);
  /// Closes the open build; harmless without one. The builds cache, the load
  /// statistics and the data session stay.
  void unloadDMU();
  /// The description of the open build; null when none is open.
  const of::ofDMUInfo* getDMUInfo() const { return mDMUInfo.get(); }
  /// The registry of the local build folders that the last opening made;
  /// null before any.
  LocalBuildsCache* editBuildsCache() { return mBuildsCache.get(); }
  /// "rebuild" and "network" of the last opening.
  const qz::qzVariant::qzVariantMapImpl& getLoadStatistics() const { return mLoadStatistics; }
  /// The budget of the dynamic low-definition model for that profile, as the
  /// last opening's project settings set it (0 before any).
  std::uint64_t getProfileSetting(client::DynamicModelProfile profile) const;
  /// The last frame orientation of the project settings ("dir", "up").
  const QVariantMap& getFrameOrientation() const { return mFrameOrientation; }
  /// The entry `key` as exactly three numbers, in order; false when it is
  /// missing, is no list of three, or holds an item that is no number.
  static bool readVector3(const QVariantMap& map, const QString& key, std::array<float, 3>& out);

  // What the sign-in hand-over set.
  const QString& getDirectoryHost() const { return mDirectoryHost; }
  std::uint32_t getDirectoryPort() const { return mDirectoryPort; }
  const QString& getDirectoryUserName() const { return mDirectoryUserName; }
  const QString& getDirectorySubId() const { return mDirectorySubId; }
  const qz::pg::qzPostgreConnectionParameters& getDatabaseParameters() const { return mDbParameters; }
  std::int32_t getDataSessionState() const { return mDataSessionState; }
  const std::string& getDataSessionId() const { return mDataSessionId; }
  const std::string& getBuildProperties() const { return mBuildProperties; }
  /// A copy of the proxy's bearer-token holder, for another thread.
  qz::qzMultithreadTemplateHolder<std::string> getAccessTokenHolder() const { return mAccessToken; }
  /// The local account's fixed id, else the id of the directory account.
  QString getCurrentAccountId() const;

  /// Empties `folder` except `keep` and the folders on the way to it; when
  /// `keep` is not inside it, `folder` goes whole; when it is `folder`
  /// itself, only `folder` stays. Refuses, with a WARNING,
  /// an empty path, "/", the home folder and its ancestors. Links are removed
  /// as entries and never followed. Single failures are skipped.
  static void RemoveFolderExcluding(const std::string& folder, const std::string& keep);

  /// Shows the text cut at its right end to fit `width` less 8 pixels in
  /// the label's font, with the whole text as tool tip when it was cut.
  /// Nothing for a null label.
  static void SetElidedText(QLabel* label, const QString& text, int width);

  /// The application's GUI plug-in when it is this plug-in; null otherwise
  /// and for a null application.
  static KevranePlugin* FromApplication(const kal::qzDMIApplication* application);

  /// Process-wide: raised while the picking behaviour runs its context menu.
  static bool sUserAction;

public slots:
  bool isConnected() const { return mConnected; }
  bool isLocalAccount() const { return mLocalAccount; }
  /// Hides the resource monitor when it shows, otherwise shows and raises it.
  void toggleResourceMonitor();
  void toggleDebugMonitor() {}
  /// Switches the engine's statistics between off and full detail.
  void toggleQzStats();

  // Actions, menus and the save prompt.
  /// Disabled first when asked; registered (a name already taken is left to
  /// its holder) and owned by the plug-in from now on.
  void addAction(kal::kalAction* pAction, bool pDisable = false);
  /// Registered (a name already taken is left to its holder) and owned.
  void addMenu(kal::kalMenu* pMenu);
  /// Whether a task of the user session holds changes not yet saved.
  bool hasUnsavedModifications() const;
  /// Before the session is replaced or ended: No at once, without a dialog,
  /// when nothing is unsaved. Otherwise asks (Yes, No and Cancel; Yes and No
  /// only when the session ends whatever the answer, with the inactivity or
  /// the disconnection explanation). On Yes the save action runs with
  /// `pPostSaveAction` to trigger once the session is written: the caller
  /// carries on itself only on No.
  QMessageBox::StandardButton askSaveSession(QAction* pPostSaveAction, bool pAllowCancel = true,
                                             bool pDueToInactivity = false);
  /// The quit path of the plug-in's quit action and the main widget's close
  /// button: asks to save (no Cancel once the exit is forced), then triggers
  /// the viewer's "Quit" action at once on No; on Yes the save action
  /// triggers it once the session is written; on Cancel nothing happens.
  void onQuitActionTriggered();
  /// Quits without the choice to cancel, from now on.
  void onForceExitApplication();
  /// After the computer slept: a build of the local servers, which stop
  /// during the sleep, cannot go on; the user is told so and the viewer
  /// quits without the choice to cancel. A connected build recovers by
  /// itself: nothing then.
  void onComputerResumeFromSleep();
  /// The user's current engine settings to the running engine, the loader,
  /// the local builds cache and the annotation display.
  void applySettings();

signals:
  void dmuLoaded();
  void showNextDirectoryHeartBeatMessage(QString message);

protected slots:
  void onAuthenticated(QString pPgLogin, QString pPgPasswd, QString pSessionId, QString pSrcModelPoolVersion,
                       QString pBuildProperies);
  void onAuthenticationFailed(QString pError);
  /// The data session ended: shown as a lost connection, unless the main
  /// widget is being closed. The application stays open.
  void onDisconnected();
  void onContainerAdded(kv::asset::Container* pContainer, int pPosition);
  void onTaskCreated(kv::asset::Container* pContainer);
  void onTaskRemoved(const QByteArray& pContainerId);
  void onClearTasks();
  void onActiveTaskChanged(const QByteArray& pActiveTaskId);
  /// Shows the directory's message in a box over the main widget; a box
  /// already shown there is closed first and the message comes again, queued,
  /// once its event loop has ended.
  void onDirectoryHeartbeatShowMessage(QString pMessage);

protected:
  /// Creates, registers and owns every action of the plug-in and the filters
  /// menu, in their fixed order; the diagnostic statistics toggle only in
  /// diagnostic mode. The flag does not change what is created.
  void createActions(bool hardwareEngine);
  /// Unregisters and deletes the owned actions in creation order; a second
  /// call does nothing.
  void destroyActions();
  /// The same for the owned menus.
  void destroyMenus();
  /// Waits on the login splash screen for the hub's hand-over, then reads it
  /// into the members and the out-parameters. False without a login splash
  /// screen, when the hub refuses or ends, or without exactly one hand-over.
  bool getCredentials(qz::Url& proxyUrl, qz::couch::CouchConnectionParameters& couch,
                      qz::elasticsearch::ESConnectionParameters& elastic, std::string& buildFolder,
                      std::string& proxyBearer, std::int64_t& timeDiscrepancy,
                      qz::http::HostNameResolutionPolicy& resolution);
  /// The local caches' key and initialisation vector (16 bytes each) from
  /// "data.bin" of the application folder, made anew when it cannot be read
  /// back; false when new values could not be stored (LocalKeys).
  bool getLocalKeys(std::vector<char>& key, std::vector<char>& iv);
  /// Replaces the scene's bounding sphere ("OTFSphereDummy", never drawn)
  /// by one around `box`, so that the scene's bounds hold the whole build.
  void setBoxSize(const Wm4::Box3<float>& box);

private slots:
  /// The frame orientation to the application's reference frames and the
  /// camera; refused, with "invalid frameorientation", when "dir" or "up" is
  /// malformed, zero, or within |cos| 0.8 of the other.
  void setCameraInitialOrientation();
  /// Reads the project's default-settings document and applies it.
  void applyDefaultSettings();
  /// The user's rights on the build: drawn from the tags when connected;
  /// for a local account, free exports of an untagged build on this machine.
  void applyUserRights();
  /// Applies a project default-settings document (already parsed): culling,
  /// frame orientation, field of view, model budgets, export profiles and
  /// task settings. Bad values are logged and replaced by defaults.
  void applyProjectSettings(const QVariantMap& document);

private:
  /// Logs what the reading refused, then applies what it kept.
  void applyProjectDefaults(const client::ProjectDefaultSettings& settings);
  void setConnectionType(bool connected, bool localAccount);
  /// The failure path of an opening: logged, closed, data session ended.
  bool failLoading();
  /// The cache folder of the build last opened may still be being saved
  /// once the build is open: true once its save ended (the outcome logged,
  /// a failure as CRITICAL) or when none is pending; false while it runs.
  bool endPendingCacheSave();
  /// endPendingCacheSave, then again from the event loop until it is true.
  void pollPendingCacheSave();
  /// Waits for the object measure and the clearance computation in
  /// progress, if any, and lets the measure thread and the clearance panel
  /// forget the build: called before the build's cache and retriever change.
  void endMeasure();
  /// Turns the event loop, user input excluded, until `done` answers true.
  template <typename Done> static void waitTurningEvents(Done done);
  /// The recent session files of this account and project that still exist:
  /// the first is opened, the list stored back.
  void reopenLastSession();
  /// Detaches and releases the scene root's first "OTFSphereDummy".
  void removeBuildSphere();
  LoginSplashScreen* loginSplashScreen() const;
  void migrateCacheFolder();
  void loadFonts();
  /// The hardware report to the log and to "hwinfo.txt" beside the lock.
  void generateHwInfoLog();
  void closeMainWidget();
  /// The hardware report of the data-session open request.
  void buildHardwareReport(qz::qzVariant::qzVariantMapImpl& report) const;
  /// Records the creation order and gives the object back.
  template <typename Object> Object* created(Object* object, const char* name);

  client::KevraneWidget* mKevraneWidget = nullptr;
  std::unique_ptr<qz::pg::qzPostgreConnectionPool> mPgPool;
  std::unique_ptr<qz::http::HttpConnectionPool> mHttpPool;
  std::unique_ptr<client::DataSessionThread> mDataSessionThread;
  std::unique_ptr<client::ServicesInterface> mServicesInterface;
  std::unique_ptr<client::KevraneTaskLibrary> mKevraneTasksLibrary;
  std::unique_ptr<of::ofGeometricDbCache> mGeometricDbCache;
  std::unique_ptr<client::CommonServices> mCommonServices;
  std::unique_ptr<drawing::controller::DrawingController> mDrawingController;
  std::unique_ptr<client::KevraneDisplay> mKevraneDisplay;
  std::unique_ptr<of::ofDMUInfo> mDMUInfo;
  std::unique_ptr<LocalBuildsCache> mBuildsCache;
  /// Refers to mBuildsCache: declared after it, so destroyed first.
  std::unique_ptr<LocalBuildCacheBuilder> mPendingCacheSave;
  std::unique_ptr<client::GuiServices> mGuiServices;
  std::unique_ptr<client::ExportServices> mExportServices;
  std::unique_ptr<client::AccountDatabase> mAccountDatabase;
  std::unique_ptr<client::GuiScriptCustomizer> mScriptCustomizer;
  std::unique_ptr<client::Session> mSession;
  std::unique_ptr<client::Context> mContext;
  std::unique_ptr<client::Selection> mSelection;
  std::unique_ptr<client::SelectionServices> mSelectionServices;
  std::unique_ptr<asset::AssetDriver> mAssetDriver;
  std::unique_ptr<AssetChangeWatcher> mAssetChangeWatcher;
  std::unique_ptr<client::AttachedDocumentManager> mAttachedDocumentManager;
  std::unique_ptr<client::AnnotationViewManager> mAnnotationViewManager;
  std::unique_ptr<client::CutPlaneManager> mCutPlaneManager;
  std::unique_ptr<client::ResourceMonitorWidget> mResourceMonitor;
  std::unique_ptr<client::KeyPressWatcher> mKeyPressWatcher;
  std::unique_ptr<client::Behavior> mBehavior;
  std::unique_ptr<qz::qzGizmoController> mGizmoController;
  std::unique_ptr<qz::qzGizmoEventsListener> mGizmoEventsListener;
  std::vector<const char*> mCreationOrder;
  /// The export drivers, in the I/O manager's mesh registry from
  /// `initializePlugin` to `finalizePlugin`.
  std::unique_ptr<client::BomDriver> mBomDriver;
  std::unique_ptr<client::JsonDriver> mJsonDriver;

  std::uint32_t mDirectoryPort = 0;
  std::string mDataSessionId;
  std::string mBuildProperties;
  std::string mDirectorySessionId;
  qz::qzMultithreadTemplateHolder<std::string> mAccessToken;
  std::int32_t mDataSessionState = 3;
  QString mDirectoryHost;
  QString mDirectoryUserName;
  QString mDirectorySubId;
  qz::pg::qzPostgreConnectionParameters mDbParameters;
  qz::qzLockFile mLockFile;
  /// Filled by each build opening; restarted with it.
  qz::qzVariant::qzVariantMapImpl mLoadStatistics;
  QElapsedTimer mLoadTimer;
  /// Indexed by client::DynamicModelProfile.
  std::array<std::uint64_t, 3> mProfileSettings{};
  QVariantMap mFrameOrientation;
  bool mGuiStarted = false;
  bool mForceExit = false;
  bool mConnected = false;
  bool mLocalAccount = true;
  bool mHardwareReport = false;
  bool mUsageReport = false;
  /// Which libraries `initializePlugin` started, for `finalizePlugin`.
  bool mLibrariesStarted = false;

  // Actions, menus and URL handling.
  /// Owned, in creation order; registered in the action manager meanwhile.
  std::vector<kal::kalAction*> mActions;
  std::vector<kal::kalMenu*> mMenus;
  /// The "lumeris" URL handler from `initializePlugin` to `finalizePlugin`.
  std::unique_ptr<client::LumerisUrlHandler> mUrlHandler;
};

} // namespace kv
