#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzGlView/qzResizableDialog.h>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>

class QContextMenuEvent;
class QListWidget;

namespace Ui {
class ConfigurationSelectorWidget;
}

namespace kal {
class qzDMIApplication;
}
namespace qz {
class qzMovableObject;
}

namespace kv::client {

class ApplicableConf;
class ConfContext;
class Context;
class Session;

/// The dialog in which the user picks the active product configurations:
/// several among the build's ("Available"), or one of the groups that the
/// active task authorises ("Authorized"). In editor mode it edits the groups
/// of a task's applicable configuration instead. Every change of selection
/// is stored in the session settings and applied to the active
/// configuration context at once, so closing only hides it.
/// Owns its form and mover; the application, session, context and the
/// watched configuration context and applicable configuration are not owned
/// (the last two are watched and forgotten when deleted). GUI thread only.
class LUMERISPLUGIN_EXPORT ConfigurationSelectorWidget : public qz::qzResizableDialog {
  Q_OBJECT

public:
  /// What the context menu does to the available list.
  enum class AvailableCommand { SelectAll, DeselectAll, Invert };

  /// Frameless; hidden, in selector mode, until `connectSession`
  /// gives it the session and context it shows.
  ConfigurationSelectorWidget(kal::qzDMIApplication* application, QWidget* parent,
                              Qt::WindowFlags flags = Qt::WindowFlags());
  ~ConfigurationSelectorWidget() override;

  /// Follows the session's configurations (now and on `loadingComplete`)
  /// and the context's active configuration context; both watched, not
  /// owned. Once.
  void connectSession(Session* session, Context* context);

  /// Shows the groups of the applicable configuration of content id `id`
  /// inside the context's active task (none for an empty id, no task or no
  /// such content).
  void setApplicableConfId(const QByteArray& id);
  const QByteArray& getApplicableConfId() const { return mApplicableConfId; }
  /// Editor (true) or selector mode (false, at construction).
  void setEditorMode(bool editorMode);
  bool isEditorMode() const { return mEditorMode; }

  /// The "Switch automatically to task's configurations" check box, which
  /// decides whether a task's configurations are applied when the active
  /// task's applicable configuration changes (on at start).
  bool isAutoSwitchEnabled() const;
  void setAutoSwitchEnabled(bool enabled);

  /// The context menu's commands on the available list (also while it is
  /// hidden): the selection is applied once.
  void applyAvailableCommand(AvailableCommand command);

signals:
  /// The automatic-switch check box changed.
  void autoSwitchChanged(bool enabled);

public slots:
  void onActiveVisualContextChanged();
  void onConfcontextDestroyed();
  /// Fills the available list from the session's static configurations.
  void onConfigurationChanged();
  /// Selects the items matching the active configuration context's ids.
  void onConfcontextChanged();
  void on_configurationList_itemSelectionChanged();
  void on_taskConfigurationList_itemSelectionChanged();
  void on_closeButton_clicked();
  void on_switchMode_stateChanged(int pState);
  /// Rebuilds the authorised list from the bound applicable configuration.
  void updateTaskConfigurationList();
  void on_addConfButton_clicked();
  void on_removeConfButton_clicked();
  void on_quitButton_clicked();
  void on_searchEdit_textChanged(const QString& pText);
  void on_searchButton_clicked();

protected:
  void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
  /// Stores and applies the configurations of the selected items of `list`.
  void applySelection(const QListWidget* list);
  void updateView();
  bool isTaskInForce() const;

  std::unique_ptr<Ui::ConfigurationSelectorWidget> mForm;
  kal::qzDMIApplication* mApplication;
  std::unique_ptr<qz::qzMovableObject> mMover;
  QPointer<Session> mSession;
  QPointer<Context> mContext;
  QPointer<const ConfContext> mWatchedConfContext;
  QPointer<ApplicableConf> mApplicableConf;
  bool mEditorMode = false;
  QByteArray mTaskId;
  QByteArray mApplicableConfId;
};

} // namespace kv::client
