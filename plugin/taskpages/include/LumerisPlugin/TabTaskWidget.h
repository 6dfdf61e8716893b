#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalResizeInterface.h>
#include <TaskCore/AssetIds.h>
#include <TaskCore/AssetDriver.h>

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QDropEvent;
class QMenu;
class QMimeData;

namespace Ui {
class TabTaskWidget;
}

namespace kal {
class qzDMIApplication;
}

namespace kv {
class KevranePlugin;
}

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

class AsyncDocument;
class GenericMoveEmitter;
class RevisionHistoryDialog;

/// One tab of the task bar: the task's type, name (renamed in place), its
/// state against the cloud and a busy mark while its filters compute, with
/// the task's menu; a click activates the task, its buttons synchronise and
/// delete it, and dragging it onto another tab reorders the session.
///
/// The task is looked up by id in the asset session each time it is needed,
/// and every operation does nothing once it has left the session. The form,
/// the drag emitter and the history dialog are owned; the application, the
/// asset session and the watched filter solvers are not (the asset session
/// must outlive the tab). GUI thread only.
class LUMERISPLUGIN_EXPORT TabTaskWidget : public QWidget, public kal::kalResizeInterface {
  Q_OBJECT

public:
  /// The MIME type of a dragged task: a QDataStream (default version)
  /// holding one QByteArray, the task's container id.
  static const QString kMimeType;

  /// A new payload naming that task; the caller owns it.
  static QMimeData* CreatePayload(const asset::tContainerId& id);
  /// The task named by a payload of kMimeType; false, `id` emptied, when the
  /// data is missing, cut short or holds something else.
  static bool ReadPayload(const QMimeData* data, asset::tContainerId& id);

  /// The cloud state of a task of that revision (empty: never shared) when
  /// the latest cloud revision known is `cloudRevision`: 0 nothing new, 1 a
  /// newer revision in the cloud, 2 deleted or missing there.
  static int CloudState(const QByteArray& revision, const QByteArray& cloudRevision);

  TabTaskWidget(kal::qzDMIApplication* application, asset::Session* assetSession,
                const asset::tContainerId& containerId, QWidget* parent = nullptr);
  ~TabTaskWidget() override;

  void onResize(int, int) override {}

  const asset::tContainerId& getContainerId() const { return mContainerId; }
  /// CloudState of the task against the plug-in's change watcher; 0 without
  /// the task or the watcher.
  int getCloudState() const;
  GenericMoveEmitter* getMoveEmitter() const { return mMoveEmitter.get(); }

signals:
  void showDropFrame(int position);
  /// Origin and destination of a dropped task in the session.
  void move(int origin, int destination);
  void hoverEvent(kv::asset::tContentId id);

public slots:
  void updateTabTaskWidget();
  void onTaskCloudChange(kv::asset::tContainerId id);

protected slots:
  void on_mainButton_clicked();
  void on_taskNameEdit_editingFinished();
  void on_syncButton_clicked();
  void on_actionShare_triggered();
  void on_actionSync_triggered();
  void on_actionRefresh_triggered();
  void on_actionSyncComment_triggered();
  void on_actionForceSync_triggered();
  void on_actionChangeRights_triggered();
  void on_actionForceChangeRights_triggered();
  void on_actionFreeze_triggered();
  void on_actionUnfreeze_triggered();
  void on_actionProperties_triggered();
  void on_actionShowChangelog_triggered();
  void on_removeTaskButton_clicked();
  void on_mainButton_customContextMenuRequested(const QPoint& position);
  void onDrop(QDropEvent* event, int rightHalf);
  void onCloudSearchDone(kv::asset::AssetDriver::tSearchResults results, qzUInt32 total);
  void onCloudSearchFailed(QString reason);
  void onContainerModified();
  void onAsyncDocumentUpdateStateChanged();
  void onAssetDocumentDestroyed(QObject* document);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  /// The main button covers the tab: its presses and moves are the tab's.
  bool eventFilter(QObject* watched, QEvent* event) override;

  /// Runs the filled context menu; tests read it here instead.
  virtual void execContextMenu(QMenu& menu, const QPoint& globalPosition);
  /// True while cloud operations are possible.
  virtual bool isConnected() const;

private:
  asset::Container* container() const;
  void syncTask(bool force);
  void editAccessRights(std::uint32_t mode, bool admin);
  void elideName();
  void stopListeningToSearch();
  void startDrag();

  std::unique_ptr<Ui::TabTaskWidget> mUi;
  kal::qzDMIApplication* mApplication;
  KevranePlugin* mPlugin;
  QPointer<asset::Session> mAssetSession;
  asset::tContainerId mContainerId;
  std::unique_ptr<GenericMoveEmitter> mMoveEmitter;
  std::unique_ptr<RevisionHistoryDialog> mHistoryDialog;
  QString mModificationToolTip;
  QString mSyncComment;
  std::vector<QPointer<AsyncDocument>> mWatchedDocuments;
  QPoint mPressPosition{-1, -1};
  QElapsedTimer mPressTimer;
};

} // namespace kv::client
