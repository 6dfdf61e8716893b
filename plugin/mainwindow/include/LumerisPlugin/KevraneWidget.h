#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/qzDMIApplication.h>

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QEvent;
class QPushButton;
class QResizeEvent;

namespace kal {
class kalAction;
class kalResizeInterface;
} // namespace kal
namespace qz {
class qzEngineInterface;
}

namespace kv::client {

class ApplicableConf;
class ConfContext;
class Context;
class DeclarativeManager;
class DisableKevraneWidgetFunctor;
class InactivityController;
class Session;
class TabSessionWidget;
class kv3DWidget;

/// The plug-in's main window: the 3D widget with the declarative layers
/// over it (overlay and session view), the task tabs beside it and, once
/// `initializeWidget` ran, the header and the status bar. Owns its 3D
/// widget, declarative manager, task tabs, own actions and inactivity
/// controller; the application and the resize listeners are not owned.
/// GUI thread.
class LUMERISPLUGIN_EXPORT KevraneWidget : public QWidget {
  Q_OBJECT

public:
  /// A proxy message as the main window keeps it, by its id.
  struct ClientMessage {
    std::int64_t stamp = 0;
    bool critical = false;
    QString text;
    QString validUntil;
  };

  KevraneWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~KevraneWidget() override;

  kv3DWidget* get3DWidget() const { return m3DWidget; }
  DeclarativeManager* getDeclarativeManager() const { return mDeclarativeManager; }
  TabSessionWidget* getTabSessionWidget() const { return mTabSessionWidget; }
  bool isBeingClosed() const { return mBeingClosed; }

  /// Gives the engine to the 3D widget and sets up its camera and navigation.
  void initialize3DWidget(qz::qzEngineInterface* engine);
  /// Creates and registers the window's own actions ("Quit"); once.
  void initializeOwnActions();
  /// Builds the header (close button) and the status bar (power-saving
  /// indicator, size grip); once.
  void initializeWidget();
  void setProgress(float progress) { mProgress = progress; }
  float getProgress() const { return mProgress; }
  /// Any status but idle puts the window in its busy state: everything but
  /// the 3D widget and the close and minimise buttons is disabled and user
  /// input to disabled widgets, shortcuts and the 3D view's input are
  /// swallowed; idle puts every widget back as it was.
  void onApplicationStatusChanged(kal::qzDMIApplication::AppStatus status);
  kal::qzDMIApplication::AppStatus getApplicationStatus() const { return mStatus; }

  /// The user's idle limit in milliseconds: a positive limit creates (or
  /// resets) the inactivity controller, 0 removes it.
  void setInactivityTimeout(std::int32_t milliseconds);
  /// 0 while there is no controller.
  std::int32_t getInactivityTimeout() const;
  /// Null when there is no idle limit.
  InactivityController* getInactivityController() const { return mInactivityController; }

  /// After a build opened: the task tabs and the search come alive.
  void onDmuLoaded();
  /// After the build closed.
  void onDmuUnloaded();
  bool isDmuLoaded() const { return mDmuLoaded; }
  /// The build's project comment, shown in the header.
  void setProjectComment(const QString& comment);
  QString getProjectComment() const;
  /// Stores the window geometry in the application settings.
  void saveState();
  /// Between the 3D view (false) and the session page; `cloud` opens the
  /// page on the cloud list.
  void showSessionView(bool show, bool cloud);
  bool isSessionViewShown() const { return mSessionViewShown; }
  /// Shows or hides the power-saving indicator, only when that changes.
  void setPowerSavingIndicatorVisible(bool visible);
  bool isPowerSavingIndicatorVisible() const { return mPowerSavingShown; }

  /// Appends the listener unless it is registered (false then).
  bool addResizeListener(kal::kalResizeInterface* listener);
  /// False when it was not registered.
  bool removeResizeListener(kal::kalResizeInterface* listener);

  /// The review session whose configurations and file name the header
  /// shows; watched, not owned (null forgets it).
  void setHeaderSession(Session* session);
  /// The header follows the session and the context (both watched, not
  /// owned): the active visual context's configuration context, the active
  /// task and its applicable configuration.
  void connectHeader(Session* session, Context* context);
  /// Follows `confContext` (the active visual context's configuration
  /// context; may be null) in the header: the one followed so far becomes
  /// the previous one. Neither is owned; both are watched.
  void watchConfContext(const ConfContext* confContext);
  /// The active ids of the previously followed configuration context; none
  /// when there was none or it was deleted meanwhile.
  std::vector<std::string> getPreviousConfigurationIds() const;
  /// Shows or hides the warning that the active configurations are not
  /// among a task's groups (an empty list of groups allows all).
  void updateConfigurationAuthorized(const std::vector<std::vector<std::string>>& groups);
  /// Whether a task's configurations are applied when the active task's
  /// applicable configuration changes (on at start).
  void setAutoSwitchEnabled(bool enabled) { mAutoSwitch = enabled; }
  bool isAutoSwitchEnabled() const { return mAutoSwitch; }
  /// The colour of the line under the header; empty is the neutral grey.
  void setTaskColour(const QString& colour);

  /// The "connectionMode" label shows only without a connection, reading
  /// "STANDALONE" for a local account and "OFFLINE" otherwise; without a
  /// connection the inactivity controller goes (nothing to disconnect).
  void showConnectionMode(bool connected, bool localAccount);
  /// With the application setting "docmode": 1024 x 768 centred on the
  /// primary screen; otherwise the geometry `saveState` stored.
  void restoreWindowGeometry();

  /// Where the user manual is looked for: the "manual" folder beside the
  /// program.
  static QString userManualPath();

  const QMap<QString, ClientMessage>& getClientMessages() const { return mClientMessages; }
  /// The session file that the last `openSessionFile` handed on; empty
  /// before.
  const QString& getSessionFile() const { return mSessionFile; }

signals:
  /// An existing session file to be read into the user's session.
  void sessionFileOpenRequested(const QString& sessionFile);
  /// `openSessionFile` was given a file that does not exist.
  void sessionFileMissing(const QString& sessionFile);
  /// A new or changed proxy message, by id.
  void clientMessageReceived(const QString& id);

public slots:
  /// Closes the window; the viewer then ends its start or its run.
  void closeWidget();
  /// Opens the session file, replacing the current session.
  void openSessionFile(const QString& pSessionFile);
  /// A proxy message (JSON object with "id", "ts", "critical", "msg",
  /// "validuntilts"); a text that is no JSON object is dropped.
  void onClientMessage(const QString& pMsg);
  /// Opens the user manual with the desktop's program; a box says when it
  /// is missing or cannot be opened.
  void showUserManual();
  /// The header's configuration button after the followed configuration
  /// context or the session changed.
  void onConfcontextChanged();
  void onConfcontextStartUpdated();
  void onConfcontextUpdateDone();
  void onConfcontextDestroyed();
  /// The session label after the file name or the unsaved state changed.
  void onSessionNameChanged();
  /// Follows the configuration context of the context's active visual
  /// context.
  void onActiveVisualContextChanged();
  /// The warning for the context's active task and applicable configuration.
  void updateConfigurationAuthorized();
  /// Applies the groups of the active task's applicable configuration `id`:
  /// with the automatic switch, the groups equal to the previous ids, else
  /// its first group; without it, the previous ids. Nothing when the active
  /// task holds no applicable configuration of that id.
  void onActiveApplicableConfIdChanged(const QByteArray& id);

protected slots:
  void on3DResizeEvent(QResizeEvent* event);
  void onMaximizeClicked(bool maximize);
  void onQuitRequested();

protected:
  void closeEvent(QCloseEvent* event) override;
  /// Keeps the maximise button and the size grip in step with the window.
  void changeEvent(QEvent* event) override;

private:
  /// The applicable configuration `id` of the context's active task; null
  /// without a task, a container or such a content.
  ApplicableConf* findActiveApplicableConf(const QByteArray& id) const;

  kal::qzDMIApplication* mApplication;
  kv3DWidget* m3DWidget;
  DeclarativeManager* mDeclarativeManager;
  TabSessionWidget* mTabSessionWidget;
  InactivityController* mInactivityController = nullptr;
  QLabel* mProjectName;
  QLabel* mPowerSavingIndicator = nullptr;
  QFrame* mStatusFrame = nullptr;
  QPushButton* mConfigurationButton = nullptr;
  QLabel* mConfWarningLabel = nullptr;
  QLabel* mConfLoaderWidget = nullptr;
  QLabel* mSessionNameLabel = nullptr;
  QFrame* mBottomHeaderFrame = nullptr;
  QLabel* mConnectionMode;
  QPushButton* mMaximizeButton = nullptr;
  QPushButton* mMinimizeButton = nullptr;
  QPushButton* mCloseButton = nullptr;
  DisableKevraneWidgetFunctor* mDisabler;
  QWidget* mSizeGrip = nullptr;
  QPointer<Session> mHeaderSession;
  QPointer<Context> mHeaderContext;
  QPointer<const ConfContext> mWatchedConfContext;
  // Remembered, not followed: its visual context may delete it at any time.
  QPointer<const ConfContext> mPreviousConfContext;
  QPointer<ApplicableConf> mWatchedApplicableConf;
  bool mAutoSwitch = true;
  kal::kalAction* mQuitAction = nullptr;
  std::vector<kal::kalResizeInterface*> mResizeListeners;
  QMap<QString, ClientMessage> mClientMessages;
  QString mSessionFile;
  float mProgress = 0.0f;
  kal::qzDMIApplication::AppStatus mStatus{};
  bool mBeingClosed = false;
  bool mDmuLoaded = false;
  bool mSessionViewShown = false;
  bool mPowerSavingShown = false;
  bool mWidgetInitialized = false;
};

} // namespace kv::client
