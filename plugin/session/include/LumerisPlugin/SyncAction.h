#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <TaskCore/AssetDriver.h>
#include <TaskCore/PrivateContainer.h>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <set>
#include <vector>

namespace kv::asset {
class Container;
}

namespace kv::client {

class ContextInterface;
struct ServicesInterface;

/// "SyncAction": sends one task of the user session to the document
/// database, or refreshes it from there when it is read-only for the user,
/// and settles the cases where the stored document moved on since the task
/// was loaded (stored revisions in conflict, a document deleted by someone
/// else). Configure it with `setSyncParameters`, then trigger it.
///
/// A synchronisation runs across several asynchronous steps of the asset
/// driver; `isBusy` is true from the trigger until the last step ends, and
/// meanwhile new parameters are ignored and triggers only answer with a
/// toast. Every answer is checked against the task's container id, and the
/// task is held weakly: one removed from the session before an answer comes
/// ends the synchronisation with an internal error, nothing touched.
///
/// Ownership: the task belongs to its session, the context, application,
/// services bundle and driver to the plug-in; none is owned, and the action
/// outlives the driver's requests. GUI thread only.
class LUMERISPLUGIN_EXPORT SyncAction : public CommandAction {
  Q_OBJECT
public:
  SyncAction(kal::kalActionManager* manager, kal::qzDMIApplication* application,
             ServicesInterface* services, asset::AssetDriver* driver);

  /// Ignored while busy. `container` must not be null; the context
  /// re-activates the task after a reload. `commitTypeFlags` are written
  /// into the commit, with 1 added for a first commit.
  void setSyncParameters(asset::Container* container, ContextInterface* context,
                         bool ignoreReadOnly, bool skipWriteRightsCheck, bool exportAfterSync,
                         std::uint32_t commitTypeFlags, const QString& commitComment);

  bool isBusy() const { return mBusy; }

protected slots:
  virtual void onTriggered();

private:
  using Driver = asset::AssetDriver;

  static void OnUpdateDone(Driver::tGetResults& results, void* action);
  static void OnConflictedVersionsDone(Driver::tGetResults& results, void* action);
  static void OnRefreshDone(Driver::tGetResults& results, void* action);
  static void OnCommitDone(Driver::tCommitResults& results, void* action);
  void onUpdateDone(Driver::tGetResults& results);
  void onConflictedVersionsDone(Driver::tGetResults& results);
  void onRefreshDone(Driver::tGetResults& results);
  void onCommitDone(Driver::tCommitResults& results);

  void clearSyncState();
  void commitTask();
  /// Idle status, the text logged with `log`, not busy; with `reload` the
  /// task leaves the session and comes back at its place, so that every view
  /// rebuilds it, and stays active if it was. The text is shown, after a
  /// reload once the events it queued have been handled.
  void finishSync(const QString& text, bool reload, bool log);
  /// Ends without a message box: idle status, the text shown, not busy.
  void stopWith(const QString& text);
  /// Idle status, the text logged and shown, not busy.
  void failWith(const QString& text);
  /// True when a commit must follow the user's choice among the stored
  /// versions and the working copy.
  bool chooseVersion();
  /// Runs the main window's conflicts dialog over the stored versions (none
  /// when the document is missing, or `deleted`) and the working copy; true
  /// when accepted, with `choice` -1 for the working copy or the index of a
  /// stored version. The task may have left the session meanwhile.
  bool runConflictDialog(bool deleted, int& choice);
  /// The only result of an answer for the task, or null after ending the
  /// synchronisation with the count text (%1: the entries received, 0 when
  /// none is for the task).
  Driver::tGetResult* singleResultFor(Driver::tGetResults& results, const char* countText,
                                      const char* revisionCountText);
  /// The log line (prefix and status), then the unexpected-update text.
  void failUnexpected(const char* logPrefix, const Driver::RequestResultStatus& status);
  /// Applies the working copy to the task and sends the task's modification
  /// signals. A copy that cannot be read here (a content this build cannot
  /// make, a document of another kind) leaves the task as it was: false.
  /// Either way the task's contents were made anew: a reload must follow.
  bool applyWorkingCopy();
  bool hasVersion(const QByteArray& revision) const;
  /// Ends the synchronisation when the task is gone, or out of the session
  /// and waiting for its deletion; true when it is there.
  bool checkContainer();
  bool request(Driver::GetBehavior behavior, const std::vector<QByteArray>& revisions,
               Driver::tGetCallback callback);
  void showMessage(const QString& text);
  void setStatus(int status);

  QPointer<asset::Container> mContainer;
  ContextInterface* mContext = nullptr;
  Driver* mAssetDriver;
  kal::qzDMIApplication* mApplication;
  ServicesInterface* mServices;
  asset::PrivateContainer mWorkingCopy;
  QByteArray mLatestRevision;
  std::vector<asset::PrivateContainer> mCloudVersions;
  std::set<QByteArray> mConflictRevisions;
  QString mCommitComment;
  std::uint32_t mCommitTypeFlags = 0;
  bool mFirstCommit = false;
  bool mSendLocal = true;
  bool mBusy = false;
  bool mExportAfterSync = false;
  bool mIgnoreReadOnly = false;
  bool mSkipWriteRightsCheck = false;
};

} // namespace kv::client
