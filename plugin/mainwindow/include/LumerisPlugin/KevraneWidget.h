#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAppEventListener.h>
#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/AssetDriver.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QLabel;
class QMenu;
class QResizeEvent;
class QSplitter;

namespace Ui {
class KevraneWidget;
}

namespace kal {
class KalActionAccordionWidget;
class kalAction;
class kalResizeInterface;
} // namespace kal
namespace qz {
class qzAspectRatioLayout;
class qzMovableObject;
class qzEngineInterface;
}

namespace kv::client {

class AboutDialog;
class ApplicableConf;
class AttributeEditorWidget;
class BoxFilterEditorWidget;
class AttributesDictionnaryInterface;
class CommonEditorWidget;
class CreateFilterEditorWidget;
class ConfContext;
class ConfigurationSelectorWidget;
class ConflictWidget;
class ClearanceSelectorTool;
class Context;
class DeclarativeManager;
class DisableKevraneWidgetFunctor;
class FilterContainer;
class IdCardManager;
class InactivityController;
class ApplicationStatusWidget;
class InformationWidget;
class MessageWidget;
class CutPlaneWidget;
class MeasureWidget;
class MetaBlockEditorWidget;
class RangeEditorWidget;
class SearchEditWidget;
class LiteralEditorWidget;
class Session;
class SettingsDialog;
class TabSessionWidget;
class TaskbarProgress;
class kv3DWidget;
class WidgetBuilder;

/// The plug-in's frameless main window, laid out by its Designer form: the
/// header (project, configurations, session name, connection mode, mail,
/// options, help and window buttons), the menu row (file button, task
/// tabs, search field), the left panel (tools over information), the 3D
/// area with the declarative layers over it and the tool bar under it,
/// whose accordions follow their actions; the header drags the window.
/// Owns the form's widgets, its 3D widget, declarative manager, task tabs,
/// tool-bar accordions, own actions, help menu, about dialog, configuration
/// selector, task-bar indicator, window mover, widget disabler and
/// inactivity controller; the application, the actions it shows and the
/// resize listeners are not owned. GUI thread.
class LUMERISPLUGIN_EXPORT KevraneWidget : public QWidget, public kal::kalAppEventListener {
  Q_OBJECT

public:
  KevraneWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~KevraneWidget() override;

  kv3DWidget* get3DWidget() const { return m3DWidget; }
  /// The measure panel, made when the first build is loaded; null before.
  MeasureWidget* getMeasureWidget() const { return mMeasureWidget; }
  /// The cut plane editor, made when the first build is loaded; null before.
  CutPlaneWidget* getCutPlaneWidget() const { return mCutPlaneWidget; }
  /// The clearance panel, made when the first build is loaded; null before.
  ClearanceSelectorTool* getClearanceSelectorTool() const { return mClearanceSelectorTool; }
  /// The attribute values editor, made when the first build is loaded;
  /// null before.
  AttributeEditorWidget* getAttributeEditorWidget() const { return mAttributeEditorWidget; }
  /// The range filter editor, made when the first build is loaded; null
  /// before.
  RangeEditorWidget* getRangeEditorWidget() const { return mRangeEditorWidget; }
  /// The literal filter editor, made when the first build is loaded; null
  /// before.
  LiteralEditorWidget* getLiteralEditorWidget() const { return mLiteralEditorWidget; }
  /// The create-filter menu of the loaded build, made anew with each build
  /// (its list is the build's attributes); null before the first.
  CreateFilterEditorWidget* getCreateFilterEditorWidget() const { return mCreateFilterEditorWidget; }
  /// The compound filter editor, made when the first build is loaded; null
  /// before.
  MetaBlockEditorWidget* getMetaBlockEditorWidget() const { return mMetaBlockEditorWidget; }
  /// The box filter editor, made when the first build is loaded; null
  /// before.
  BoxFilterEditorWidget* getBoxFilterEditorWidget() const { return mBoxFilterEditorWidget; }
  /// The pool of the editors' value buttons and of the task panels' rows,
  /// made when the first build is loaded (before the editors); null before.
  WidgetBuilder* getWidgetBuilder() const { return mWidgetBuilder.get(); }
  /// The strip of the active object group's filters over the 3D view; null
  /// before `initializeWidget`.
  FilterContainer* getFilterContainer() const { return mFilterContainer; }
  /// The search field above the 3D view, made by `initializeWidget` (null
  /// before); owned by this widget.
  SearchEditWidget* getSearchEditWidget() const { return mSearchEditWidget; }
  DeclarativeManager* getDeclarativeManager() const { return mDeclarativeManager; }
  /// The identity-card manager, made with the panels; null before.
  IdCardManager* getIdCardManager() const { return mIdCardManager.get(); }
  TabSessionWidget* getTabSessionWidget() const { return mTabSessionWidget; }
  bool isBeingClosed() const { return mBeingClosed; }

  /// Gives the engine to the 3D widget and sets up its camera and navigation.
  void initialize3DWidget(qz::qzEngineInterface* engine);
  /// Creates and registers the window's own actions ("centerCamera",
  /// "Quit") and builds the tool bar: an accordion for each action of the
  /// manager's among its fixed list, enabled as its action is; once.
  void initializeActions();
  /// The tool bar's accordions, left to right; owned by this widget.
  const std::vector<kal::KalActionAccordionWidget*>& getToolBarWidgets() const { return mToolBarWidgets; }
  /// Completes the header, menu row and tool bar (power-saving indicator,
  /// help menu, task tabs); once.
  void initializeWidget();
  /// The fraction done of the current busy period (negative: unknown), for
  /// the window's task-bar button.
  void setProgress(float progress);
  float getProgress() const { return mProgress; }
  /// The window's task-bar indicator; owned by this widget.
  const TaskbarProgress& getTaskbarProgress() const { return *mTaskbarProgress; }
  /// The configuration dialog of the header's configuration button, made by
  /// `initializeWidget` (null before); owned by this widget.
  ConfigurationSelectorWidget* getConfigurationSelector() const { return mConfigurationSelector; }
  /// The synchronisation's conflicts dialog, made by `initializeWidget`
  /// (null before) over the plug-in's services; a top-level dialog of its
  /// own, so that the busy state leaves it usable; owned by this widget.
  ConflictWidget* getConflictWidget() const { return mConflictWidget.get(); }
  /// Any status but idle puts the window in its busy state: everything but
  /// the 3D widget and the close, minimise and information buttons is
  /// disabled and user input to disabled widgets, shortcuts and the 3D
  /// view's input are swallowed; idle puts every widget back as it was.
  /// The task-bar button shows an indeterminate progress for loading,
  /// saving and computing, an error while cancelling, nothing otherwise.
  void onApplicationStatusChanged(kal::qzDMIApplication::AppStatus status);
  kal::qzDMIApplication::AppStatus getApplicationStatus() const { return mStatus; }

  /// The user's idle limit in milliseconds: a positive limit creates (or
  /// resets) the inactivity controller, 0 removes it.
  void setInactivityTimeout(std::int32_t milliseconds);
  /// 0 while there is no controller.
  std::uint64_t getInactivityTimeout() const;
  /// Null when there is no idle limit.
  InactivityController* getInactivityController() const { return mInactivityController; }

  /// After a build opened: the task tabs come alive, and the tool bar loses
  /// its annotation accordion when `dictionary` (the build's attribute
  /// dictionary, not kept; null for none) declares no annotation view type.
  void onDmuLoaded(const AttributesDictionnaryInterface* dictionary = nullptr);
  /// After the build closed.
  void onDmuUnloaded();
  bool isDmuLoaded() const { return mDmuLoaded; }
  /// The build's project comment, shown in the header.
  void setProjectComment(const QString& comment);
  QString getProjectComment() const;
  /// Stores the window geometry in the application settings.
  void saveState();
  /// The 3D area keeps the 3D widget at `ratio` (width / height), centred;
  /// 0 or less lets it fill the area.
  void setCentralWidgetAspectRatio(float ratio);
  /// The form's "centralWidget", "panelFrame" and "toolsFrame"; owned by
  /// this widget.
  QWidget* getCentralWidget() const;
  QWidget* getPanelFrame() const;
  QWidget* getToolsFrame() const;
  /// Between the 3D view (false) and the session page; `cloud` opens the
  /// page on the cloud list.
  void showSessionView(bool show, bool cloud);
  bool isSessionViewShown() const { return mSessionViewShown; }
  /// Shows or hides the power-saving indicator, only when that changes.
  void setPowerSavingIndicatorVisible(bool visible);
  bool isPowerSavingIndicatorVisible() const { return mPowerSavingShown; }
  /// The tool bar's status button; null before `initializeWidget`.
  ApplicationStatusWidget* editApplicationStatusWidget() { return mApplicationStatusWidget; }

  /// Joins `panel` (a child of this widget) to the tool panels that float
  /// over the 3D area: one is shown at a time (showing one hides the others,
  /// showing the central widget hides them all), and each is placed centred
  /// over the tool-bar child named `buttonName`, never left of the 3D area,
  /// its bottom 2 pixels above the area's bottom; without such a child it
  /// stays where it is. This widget filters the panel's events and never
  /// swallows one. Not owned: a destroyed panel is forgotten. False for a
  /// null panel or one that has joined already.
  bool addToolPanel(QWidget* panel, const QString& buttonName);
  /// How a filter editor shares the screen with the compound editor.
  enum class EditorRole {
    /// Hides every other pop-up when shown.
    Alone,
    /// Leaves the compound editor shown while it edits or creates a filter
    /// of a set other than the object group's root set.
    BesideCompound,
    /// The compound editor itself.
    Compound,
  };
  /// Joins `editor` (a child of this widget) to the pop-ups of which one
  /// shows at a time, with the tool panels: its Show event hides every
  /// other editor and tool panel, but for the compound rule of its role.
  /// Not owned: a destroyed editor is forgotten. False for a null editor
  /// or one that has joined.
  bool addFilterEditor(CommonEditorWidget* editor, EditorRole role);
  /// Places the tool panels over their buttons; also done on a 3D resize,
  /// on a panel's show and at the end of `initializeWidget`.
  void placePopups();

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
  /// applicable configuration changes (on at start); follows the
  /// configuration selector's check box once it exists.
  void setAutoSwitchEnabled(bool enabled);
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

  /// The user's server messages (the mail pop-up), made by
  /// `initializeWidget` when the plug-in has an account database; owned by
  /// this widget.
  MessageWidget* getMessageWidget() const { return mMessageWidget; }

  /// The asset driver's completion of `openSessionFile`, on the GUI thread;
  /// `userData` is the application. The status goes back to idle; the first
  /// result, when it is no error, replaces the user session, clears the undo
  /// history and becomes the session file. Each failure is a toast.
  static void onSessionFileImported(asset::AssetDriver::tImportResults& results, void* userData);

public slots:
  /// Closes the window; the viewer then ends its start or its run.
  void closeWidget();
  /// Opens the session file, replacing the current session without a
  /// question: the plug-in's asset driver reads it while the application is
  /// in the busy status 1. A missing file is a WARNING line and a toast
  /// whose "BROWSE" button triggers "OpenAction".
  void openSessionFile(const QString& pSessionFile);
  /// Makes the file the one "OpenSessionAction" opens, then asks whether to
  /// save the current session: No opens it at once, Yes saves first and the
  /// save's follow-up opens it, Cancel keeps everything.
  void openSessionFileAndAskSaveOfPrevious(const QString& pSessionFile);
  /// A proxy message (JSON object with "id", "ts", "critical", "msg",
  /// "validuntilts"), while connected: filed in the message pop-up of the
  /// current account; a new or changed message not read yet is announced by
  /// a toast and the full mail icon, a critical one is marked read and
  /// waits for its box instead. Unreadable JSON is a DEBUG line.
  void onClientMessage(const QString& pMsg);
  /// Shows the waiting critical messages one box at a time, oldest first,
  /// also those that arrive while a box is open.
  void onClientMessagePopup();
  /// Opens the message pop-up under the mail button (the icon turns empty)
  /// or closes it.
  void on_mailButton_clicked();
  /// Opens the information dialog (filled at its first opening).
  void on_informationButton_clicked();
  /// Runs the options dialog modally.
  void on_optionsButton_clicked();
  /// Opens the user manual with the desktop's program; a box says when it
  /// is missing or cannot be opened.
  void showUserManual();
  /// Frames the whole scene in the 3D view; nothing before the 3D view has
  /// its navigation.
  void centerCamera();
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
  void on_minimizeButton_clicked();
  void on_maximizeButton_clicked();
  /// The plug-in's quit path (it may ask to save), else `closeWidget`.
  void on_closeButton_clicked();
  void onAboutActionTriggered();
  /// Opens the configuration selector, in selector mode, on the active
  /// applicable configuration.
  void on_configurationButton_clicked();
  /// The file menu under the file button: made for this showing only. Its
  /// "Recent files" lists the recent sessions that exist, other than the
  /// current one, and is disabled without any.
  void on_fileButton_clicked();
  /// The loading screen's cancel button: the status becomes "cancelling"
  /// and the application's frame updaters are asked to stop.
  void onCancelled();
  void on3DResizeEvent(QResizeEvent* event);
  /// Enables or disables the tool-bar accordions of the sending action.
  void onToolbarActionChanged();

protected:
  /// The tool panels' and filter editors' exclusivity (see `addToolPanel`
  /// and `addFilterEditor`).
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Event 0 (a build loaded completely) centres the camera.
  void notifyAppEvent(kal::kalAppEvent event) override;
  void closeEvent(QCloseEvent* event) override;
  /// A shown window has the engine at its full update rate; the first show
  /// also centres the camera.
  void showEvent(QShowEvent* event) override;
  /// A hidden window has the engine at its low update rate.
  void hideEvent(QHideEvent* event) override;
  /// Keeps the maximise button and the size grip in step with the window.
  void changeEvent(QEvent* event) override;

private:
  /// The pool of the tools, the editors' value buttons and the task panels'
  /// cards (slide cards, meta annotation cards, cut plane rows), once.
  void makeWidgetBuilder();

  /// Whether the compound editor stays shown beside `shown`.
  bool keepsCompoundShown(const QObject* shown) const;
  /// The applicable configuration `id` of the context's active task; null
  /// without a task, a container or such a content.
  ApplicableConf* findActiveApplicableConf(const QByteArray& id) const;
  /// Inserts `widget` before the last two items of the tool bar's layout.
  void insertIntoToolBar(QWidget* widget);
  void addToolBarAccordion(kal::kalAction* action);
  void addToolBarSeparator();
  /// Takes `accordion` out of the tool bar and deletes it; nothing when it
  /// is not one of this window's.
  void removeToolBarAccordion(kal::KalActionAccordionWidget* accordion);
  /// Gives the configuration selector the header's session and context,
  /// once both exist.
  void connectConfigurationSelector();

  std::unique_ptr<Ui::KevraneWidget> mForm;
  kal::qzDMIApplication* mApplication;
  qz::qzMovableObject* mMovableObject = nullptr;
  QSplitter* mMainSplitter = nullptr;
  QSplitter* mPanelSplitter = nullptr;
  qz::qzAspectRatioLayout* mCentralLayout = nullptr;
  kv3DWidget* m3DWidget = nullptr;
  MeasureWidget* mMeasureWidget = nullptr;
  SearchEditWidget* mSearchEditWidget = nullptr;
  CutPlaneWidget* mCutPlaneWidget = nullptr;
  ClearanceSelectorTool* mClearanceSelectorTool = nullptr;
  DeclarativeManager* mDeclarativeManager = nullptr;
  TabSessionWidget* mTabSessionWidget = nullptr;
  InactivityController* mInactivityController = nullptr;
  QLabel* mPowerSavingIndicator = nullptr;
  ApplicationStatusWidget* mApplicationStatusWidget = nullptr;
  DisableKevraneWidgetFunctor* mDisabler = nullptr;
  QWidget* mSizeGrip = nullptr;
  QMenu* mHelpMenu = nullptr;
  AboutDialog* mAboutDialog = nullptr;
  /// A top-level dialog of its own; its pages show the settings from the
  /// first build on.
  std::unique_ptr<SettingsDialog> mSettingsDialog;
  std::unique_ptr<InformationWidget> mInformationWidget;
  std::unique_ptr<ConflictWidget> mConflictWidget;
  /// Its solver lives while a build is open.
  std::unique_ptr<IdCardManager> mIdCardManager;
  std::vector<kal::KalActionAccordionWidget*> mToolBarWidgets;
  std::unique_ptr<TaskbarProgress> mTaskbarProgress;
  ConfigurationSelectorWidget* mConfigurationSelector = nullptr;
  bool mSelectorConnected = false;
  QPointer<Session> mHeaderSession;
  QPointer<Context> mHeaderContext;
  QPointer<const ConfContext> mWatchedConfContext;
  // Remembered, not followed: its visual context may delete it at any time.
  QPointer<const ConfContext> mPreviousConfContext;
  QPointer<ApplicableConf> mWatchedApplicableConf;
  bool mAutoSwitch = true;
  kal::kalAction* mCenterCameraAction = nullptr;
  kal::kalAction* mQuitAction = nullptr;
  std::vector<kal::kalResizeInterface*> mResizeListeners;
  struct ToolPanel {
    QPointer<QWidget> panel;
    QString buttonName;
  };
  std::vector<ToolPanel> mToolPanels;
  struct FilterEditor {
    QPointer<CommonEditorWidget> editor;
    EditorRole role = EditorRole::Alone;
  };
  std::vector<FilterEditor> mFilterEditors;
  std::unique_ptr<WidgetBuilder> mWidgetBuilder;
  FilterContainer* mFilterContainer = nullptr;
  AttributeEditorWidget* mAttributeEditorWidget = nullptr;
  RangeEditorWidget* mRangeEditorWidget = nullptr;
  LiteralEditorWidget* mLiteralEditorWidget = nullptr;
  CreateFilterEditorWidget* mCreateFilterEditorWidget = nullptr;
  MetaBlockEditorWidget* mMetaBlockEditorWidget = nullptr;
  BoxFilterEditorWidget* mBoxFilterEditorWidget = nullptr;
  MessageWidget* mMessageWidget = nullptr;
  bool mConnected = false;
  bool mShowingClientMessages = false;
  float mProgress = 0.0f;
  kal::qzDMIApplication::AppStatus mStatus{};
  bool mBeingClosed = false;
  bool mFirstShowPending = true;
  bool mDmuLoaded = false;
  bool mSessionViewShown = false;
  bool mPowerSavingShown = false;
  bool mWidgetInitialized = false;
};

} // namespace kv::client
