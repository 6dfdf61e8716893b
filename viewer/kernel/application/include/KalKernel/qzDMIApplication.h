#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalAppEventListener.h>

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QQmlEngine;
class QSettings;
class QUrl;

namespace kal {

class KalNavigationManager;
class kalActionManager;
class kalFrameUpdater;
class kalGUIPlugin;
class kalMaterialManagerInterface;
class kalMetadataEngine;
class qzDMManager;
class qzDMPlugin;
class qzDMRenderer;

/// The application object of the viewer framework: the one object through
/// which the viewer shell and its plug-ins reach each other and the kernel's
/// shared services. The kernel keeps the frame updaters, the event
/// listeners, the metadata engines, the status, the action manager (owned)
/// and the application ids; the viewer's plug-in manager derives from it and
/// implements the rest. One per process. GUI thread only, nothing is locked;
/// updaters, listeners and engines are never owned.
class KALKERNEL_EXPORT qzDMIApplication : public QObject {
  Q_OBJECT
public:
  /// 0 means idle: the only state in which undo and redo act. The plug-in
  /// sets 1, 2 and 6 for its long work, the viewer 3 when the user cancels.
  enum AppStatus : int {
    AppStatusIdle = 0,
    AppStatusImporting = 1,
    AppStatusStoring = 2,
    AppStatusCancelling = 3,
    AppStatusBusy4 = 4,
    AppStatusBusy5 = 5,
    AppStatusExporting = 6,
  };

  ~qzDMIApplication() override;

  // Implemented by the viewer.
  virtual void clearViewerApp() = 0;
  virtual qzDMManager* getDMManager() const = 0;
  virtual qzDMRenderer* getDMRenderer() const = 0;
  virtual QQmlEngine* getDeclarativeEngine() const = 0;
  virtual kalMaterialManagerInterface* getMaterialManager() const = 0;
  virtual void setMaterialManager(kalMaterialManagerInterface* manager) = 0;
  virtual KalNavigationManager* getNavigationManager() const = 0;
  virtual QSettings& getSettings() = 0;
  virtual const std::vector<qzDMPlugin*> getPluginsList() const = 0;
  virtual kalGUIPlugin* getGuiPlugin() const = 0;
  virtual void setScreenshotImageFolder(const QString& folder) = 0;
  virtual const QString& getScreenshotImageFolder() const = 0;
  virtual void updateAfterCompleteLoading() = 0;
  virtual void setUpdateEngineEnabled(bool enabled) = 0;
  virtual void setLowUpdateEngineFrequency(bool low) = 0;
  virtual void notifyAppEvent(kalAppEvent event) = 0;
  virtual QString getDefaultSettingsValue(const QString& key) const = 0;
  /// Stores the id in upper case unless an equal one is stored.
  virtual void registerApplicationId(const QString& id);
  virtual const QString& getApplicationFolder() const = 0;
  virtual void applicationStarted() = 0;
  virtual void applicationFinished() = 0;
  virtual bool getNeedRestartApplication() const;
  virtual void setNeedRestartApplication(bool need);
  /// The frame tick: every updater registered when the tick starts, in
  /// registration order. One installed during the tick runs from the next
  /// tick on; one removed during the tick is not called any more in it (so
  /// an updater may delete another, or itself, in its `onFrameUpdate`). A
  /// tick started from inside a tick does nothing.
  virtual void onFrameUpdate();
  /// `cancelTreatment` of every registered updater, in order, with the same
  /// removal rule; they stay registered.
  virtual void cancelFrameUpdaters();
  virtual void set3DSelectionPickingEnabled(bool enabled) = 0;
  virtual bool is3DSelectionPickingEnabled() const = 0;

  /// False when already registered.
  bool installFrameUpdater(kalFrameUpdater* updater);
  /// False when not registered.
  bool removeFrameUpdater(kalFrameUpdater* updater);
  bool registerAppEventListener(kalAppEventListener* listener);
  bool unregisterAppEventListener(kalAppEventListener* listener);
  const std::vector<kalAppEventListener*>& getAppEventListeners() const { return mListeners; }
  const std::vector<kalFrameUpdater*>& getFrameUpdaters() const { return mUpdaters; }

  /// Stored under its lower-case name unless that name is taken (the first
  /// engine stays); always true.
  bool registerMetadataEngine(kalMetadataEngine* engine);
  /// Removes whatever engine holds the lower-case name; false without one.
  bool unregisterMetadataEngine(kalMetadataEngine* engine);
  /// Any letter case; null when absent.
  kalMetadataEngine* getMetadataEngine(const QString& name) const;

  kalActionManager* getActionManager() const { return mActionManager.get(); }
  const std::vector<QString>& getApplicationIds() const { return mApplicationIds; }

  AppStatus getApplicationStatus() const { return mStatus; }
  /// An equal status changes nothing (the message is dropped); otherwise the
  /// GUI plug-in, when there is one, hears of the change.
  void setApplicationStatus(AppStatus status, const QString& message);
  /// "DevMode" read as true, else "enablediag" read as a boolean.
  bool isDiagModeEnable();
  bool isXP() const { return false; }

  /// Major, minor and revision of the kernel's version: "1.1.237".
  static QString GetKernelVersion();
  /// The resource ":/lumeris/css/<name>.css" as UTF-8 text; empty when absent.
  static QString GetStylesheet(const QString& name);
  /// Hands the URL to the desktop (the result is not reported).
  static void OpenUrl(const QUrl& url);

Q_SIGNALS:
  void selectionPickingEnabledChanged();

protected:
  qzDMIApplication();

private:
  void forgetInSnapshots(const kalFrameUpdater* updater);

  QMap<QString, kalMetadataEngine*> mMetadataEngines;
  std::vector<kalAppEventListener*> mListeners;
  std::vector<kalFrameUpdater*> mUpdaters;
  std::vector<kalFrameUpdater*> mSnapshot;
  /// The updater lists being walked now (tick and cancellation), so that a
  /// removal can blank its entry in them.
  std::vector<std::vector<kalFrameUpdater*>*> mWalks;
  std::vector<QString> mApplicationIds;
  AppStatus mStatus = AppStatusIdle;
  std::unique_ptr<kalActionManager> mActionManager;
  bool mNeedRestart = false;
  bool mTicking = false;
};

} // namespace kal
