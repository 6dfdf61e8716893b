/*
 * Synchronises one task with its stored document through the asset driver. setSyncParameters names
 * the task, then a trigger starts one of three paths: a first commit, an update that may end in a
 * commit, or a refresh of a read-only task. The driver answers through static callbacks that pass
 * control to the matching member. mBusy spans the exchange, and the stop, fail and finish helpers
 * release it together with the application status. Where versions differ, a conflict dialog
 * decides whether mWorkingCopy is committed, applied to the task or both.
 */
#include <LumerisPlugin/SyncAction.h>

#include <LumerisPlugin/AssetChangeWatcher.h>
#include <LumerisPlugin/ConflictWidget.h>
#include <LumerisPlugin/ExportTasksAction.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <qzGlView/qzMessageBox.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QCoreApplication>

#include <algorithm>
#include <cassert>
#include <sstream>

namespace kv::client {

namespace {

QString translated(const char* text) { return QCoreApplication::translate("SyncAction", text); }

void warn(const QString& text) {
  qz::qzLogObject(qz::WARNING, "asset", qz::qzLog::editPtr()) << text.toStdString();
}

QString statusText(const asset::AssetDriver::RequestResultStatus& status) {
  std::ostringstream text;
  text << status;
  return QString::fromStdString(text.str());
}

// Kept as source text and translated at each use, so a translation installed after start-up still
// applies.
const char* const kBusyText = "Sync Error: please try again later (busy)";
const char* const kNoChangeText = "Your task has been kept as is: no change";
const char* const kKeptBackText = "Your task has been kept back to its former state";
const char* const kUpdatedText = "Your task has been updated from the 3DAvavi cloud";
const char* const kNoContainerText = "Sync Error: internal error, container is null";
const char* const kUnexpectedUpdateText = "Sync Error: internal error, unexpected update result %1";
const char* const kUnreadableText =
    "Sync Error: this version of the task cannot be read, your task has been kept as it was";

} // namespace

SyncAction::SyncAction(kal::kalActionManager* manager, kal::qzDMIApplication* application,
                       ServicesInterface* services, asset::AssetDriver* driver)
    : CommandAction("SyncAction", "Synchronize content property", manager), mAssetDriver(driver),
      mApplication(application), mServices(services) {
  connect(this, &QAction::triggered, this, &SyncAction::onTriggered);
}

// Has no effect while a synchronisation runs, so the running exchange keeps its task and options.
// In a build without asserts a null container is stored, and onTriggered reports it. The project
// id is filled in only where the container has none.
void SyncAction::setSyncParameters(asset::Container* container, ContextInterface* context,
                                   bool ignoreReadOnly, bool skipWriteRightsCheck,
                                   bool exportAfterSync, std::uint32_t commitTypeFlags,
                                   const QString& commitComment) {
  assert(container);
  if (mBusy) return;
  mContainer = container;
  mContext = context;
  mIgnoreReadOnly = ignoreReadOnly;
  mSkipWriteRightsCheck = skipWriteRightsCheck;
  mExportAfterSync = exportAfterSync;
  mCommitTypeFlags = commitTypeFlags;
  mCommitComment = commitComment;
  // An empty revision stands for a task that was never committed; onTriggered compares this with
  // the revision the container has by then.
  mFirstCommit = container && container->getRevisionInfo().mRevision.isEmpty();
  CommonServicesInterface* common = mServices ? mServices->mCommonServices : nullptr;
  const of::ofBuildProperties* build = common ? common->getBuildProperties() : nullptr;
  if (container && build && container->getSecurityDescriptor().getProjectId().empty())
    container->editSecurityDescriptor().setProjectId(build->getProjectId());
  clearSyncState();
}

// The checks ahead of the working copy return before mBusy is set, so they leave the action ready
// for another trigger. Once a request is out, mBusy stays set until a callback ends the run.
void SyncAction::onTriggered() {
  if (mBusy) {
    showMessage(translated("Please wait for the last synchronization to finish"));
    return;
  }
  if (!mContainer) {
    showMessage(translated(kNoContainerText));
    return;
  }
  if (!mAssetDriver) {
    showMessage(translated("Sync Error: internal error, no asset driver"));
    return;
  }
  const bool stored = !mContainer->getRevisionInfo().mRevision.isEmpty();
  // The container has gained a revision since setSyncParameters, so it can no longer be committed
  // as a new document and fresh parameters are needed.
  if (stored && mFirstCommit) {
    showMessage(translated("Sync Error: internal error, first commit synchronization error"));
    return;
  }
  CommonServicesInterface* common = mServices ? mServices->mCommonServices : nullptr;
  // Filling dates the task for good: with nobody signed in it would keep no
  // creator, and the first commit of the user who signs in after could not
  // name one.
  if (mFirstCommit && common && !common->getUserId().isEmpty())
    mContainer->fillOnFirstCommit(common->getUserId(), common->getUserName());
  mSendLocal = true;
  clearSyncState();

  if (mContainer->byteSize() > AssetChangeWatcher::kSizeLimit) {
    qz::qzMessageBox::ShowMessage(
        QCoreApplication::translate("", "Asset management"),
        QCoreApplication::translate("", "The size of the task is too big (> 80MB) to be stored in "
                                        "the cloud.You can just save it locally on your computer."),
        QMessageBox::Ok);
    return;
  }
  // Taken after fillOnFirstCommit, so that the copy carries the creator. From here on it is the
  // local version that a commit sends and the conflict dialog shows.
  mContainer->toPrivateContainer(mWorkingCopy);

  if (mFirstCommit) {
    setStatus(kal::qzDMIApplication::AppStatusStoring);
    // Set before commitTask, which releases it through failWith if the driver refuses.
    mBusy = true;
    commitTask();
    return;
  }
  const std::vector<QByteArray> base{mContainer->getRevisionInfo().mRevision};
  // The update path may write to the cloud, so a read-only task takes it only with
  // mIgnoreReadOnly. Otherwise the refresh below is used, which replaces local content and never
  // commits.
  if (!mContainer->isReadOnly() || mIgnoreReadOnly) {
    // A refused request returns with mBusy still false, so the user can simply try again.
    if (!request(Driver::GB_SkipUpToDate, base, &SyncAction::OnUpdateDone)) {
      showMessage(translated(kBusyText));
      return;
    }
    mBusy = true;
    setStatus(kal::qzDMIApplication::AppStatusStoring);
    return;
  }

  if (mContainer->hasUncommitedModifications()) {
    QWidget* host = mApplication && mApplication->getGuiPlugin()
                        ? mApplication->getGuiPlugin()->getApplicationWidget()
                        : nullptr;
    // Busy while the question runs its own loop, so that neither a trigger
    // nor new parameters slip in before the answer.
    mBusy = true;
    const QMessageBox::StandardButton answer = qz::qzMessageBox::ShowMessage(
        translated("Synchronize task in \"read only\" mode"),
        translated("If you synchronize this task, you will lose local modifications.\nWould you "
                   "continue ?"),
        QMessageBox::Yes | QMessageBox::No, host);
    mBusy = false;
    // The container may have gone while the question was open, hence the second test.
    if (answer != QMessageBox::Yes || !mContainer) return;
  }
  // When the user has agreed to lose local changes, the stored content is needed even if the
  // revisions match: an up-to-date answer would make onRefreshDone stop and leave those changes in
  // place.
  const Driver::GetBehavior behavior = mContainer->hasUncommitedModifications()
                                           ? Driver::GB_CheckThenGetAll
                                           : Driver::GB_SkipUpToDate;
  if (!request(behavior, base, &SyncAction::OnRefreshDone)) {
    showMessage(translated(kBusyText));
    return;
  }
  mBusy = true;
  setStatus(kal::qzDMIApplication::AppStatusImporting);
}

// Leaves mSendLocal alone: chooseVersion sets it before commitTask calls this, and onCommitDone
// still needs it.
void SyncAction::clearSyncState() {
  mCloudVersions.clear();
  mConflictRevisions.clear();
  mLatestRevision.clear();
  mWorkingCopy = asset::PrivateContainer();
}

// Sends mWorkingCopy together with the conflicting revisions that it settles. The request is
// filled before clearSyncState, which empties both members.
void SyncAction::commitTask() {
  Driver::tCommitRequests requests(1);
  Driver::tCommitRequest& commit = requests.front();
  commit.mContainer = mWorkingCopy;
  commit.mContainer.setCommitComment(mCommitComment);
  // The lowest bit is set on a first commit, whatever flags the caller gave: 4 becomes 5, and 5
  // stays 5.
  commit.mContainer.setCommitTypeFlags(mCommitTypeFlags | (mFirstCommit ? 1u : 0u));
  commit.mConflictRevisions.assign(mConflictRevisions.begin(), mConflictRevisions.end());
  commit.mSkipWriteRightsCheck = mSkipWriteRightsCheck;
  clearSyncState();
  // The driver empties the list, refused or not.
  asset::PrivateContainer committed = commit.mContainer;
  const bool accepted = mAssetDriver->commitContainers(requests, &SyncAction::OnCommitDone, this);
  // onCommitDone applies this copy to the task when a cloud version was chosen.
  mWorkingCopy = std::move(committed);
  if (!accepted) failWith(translated(kBusyText));
}

// Ends a run. With `reload`, the container is taken out of the session and put back at its index,
// so that the task is built anew from the replaced content. Without it, or with no container or
// session left, just the message is shown.
void SyncAction::finishSync(const QString& text, bool reload, bool log) {
  setStatus(kal::qzDMIApplication::AppStatusIdle);
  if (!text.isEmpty() && log) warn(text);
  mBusy = false;
  asset::Session* session = mContext ? mContext->editSession(false) : nullptr;
  if (!reload || !mContainer || !session) {
    showMessage(text);
    return;
  }
  const asset::tContainerId id = mContainer->getContainerId();
  // Read before the removal, which may change the active task.
  const bool active = mContext->getActiveTaskId() == id;
  asset::Container* removed = nullptr;
  int index = -1;
  if (session->removeContainer(id, &removed, &index) && removed)
    session->addContainer(removed, index);
  // Undo steps recorded so far may refer to the content that was replaced.
  if (kal::kalActionManager* manager = mApplication ? mApplication->getActionManager() : nullptr)
    manager->clearUndoStack();
  if (active) {
    // Passing through an empty id makes the second call a change even if the context still holds
    // this id.
    mContext->setActiveTask(QByteArray());
    mContext->setActiveTask(id);
  }
  // The task library takes the toast away when it hears, queued, of the
  // active task changing: the text goes after those notices.
  QMetaObject::invokeMethod(
      this, [this, text] { showMessage(text); }, Qt::QueuedConnection);
}

// Ends a run that is no error: unlike failWith, it writes nothing to the log.
void SyncAction::stopWith(const QString& text) {
  setStatus(kal::qzDMIApplication::AppStatusIdle);
  showMessage(text);
  mBusy = false;
}

void SyncAction::failWith(const QString& text) {
  setStatus(kal::qzDMIApplication::AppStatusIdle);
  warn(text);
  showMessage(text);
  mBusy = false;
}

// Returns whether a commit is needed. The local copy is based on mLatestRevision and sent. A cloud
// version becomes the working copy: picked from three, it is committed to settle the conflict; as
// the single one it is stored already, so false leaves onUpdateDone to apply it. A cancelled
// dialog also gives false, with mWorkingCopy still the local copy.
bool SyncAction::chooseVersion() {
  int choice = -1;
  if (!runConflictDialog(false, choice)) return false;
  if (choice < 0) {
    mWorkingCopy.setCommitRevision(mLatestRevision);
    mSendLocal = true;
    return true;
  }
  if (choice >= static_cast<int>(mCloudVersions.size())) return false;
  mWorkingCopy = mCloudVersions[static_cast<std::size_t>(choice)];
  mWorkingCopy.setCommitRevision(mLatestRevision);
  mSendLocal = false;
  return mCloudVersions.size() > 1;
}

// Sets `choice` to -1 for the local version or to an index into mCloudVersions, so 2 stands for
// the third one; false means that nothing was chosen. The dialog runs its own event loop, so the
// container has to be checked again afterwards.
bool SyncAction::runConflictDialog(bool deleted, int& choice) {
  choice = -1;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  KevraneWidget* window = plugin ? plugin->editKevraneWidget() : nullptr;
  ConflictWidget* dialog = window ? window->getConflictWidget() : nullptr;
  if (!dialog) {
    // Without the main window nobody can choose: the task and the stored
    // document stay as they are.
    warn(QStringLiteral("SyncAction: no conflict dialog to offer %1 stored version(s)%2 of task %3; "
                        "the task is kept as it is")
             .arg(mCloudVersions.size())
             .arg(deleted ? QStringLiteral(" (document deleted)") : QString())
             .arg(QString::fromUtf8(mContainer->getContainerId())));
    return false;
  }
  dialog->setConflicts(mCloudVersions, mWorkingCopy, deleted);
  if (dialog->exec() != QDialog::Accepted) return false;
  std::size_t index = 0;
  bool local = false;
  if (!dialog->getChoice(index, local)) return false;
  if (!local && index >= mCloudVersions.size()) return false;
  choice = local ? -1 : static_cast<int>(index);
  return true;
}

// Expects one container with one revision and returns a pointer into `results`, good only as long
// as that map is. Two containers with ours among them are reported as 2, two without ours as 0. On
// null the run has been ended and the caller just returns.
SyncAction::Driver::tGetResult* SyncAction::singleResultFor(Driver::tGetResults& results,
                                                            const char* countText,
                                                            const char* revisionCountText) {
  const auto found = results.find(mContainer->getContainerId());
  if (results.size() != 1 || found == results.end()) {
    const std::size_t count = found == results.end() ? 0 : results.size();
    failWith(translated(countText).arg(count));
    return nullptr;
  }
  if (found->second.size() != 1) {
    failWith(translated(revisionCountText).arg(found->second.size()));
    return nullptr;
  }
  return &found->second.front();
}

void SyncAction::failUnexpected(const char* logPrefix, const Driver::RequestResultStatus& status) {
  // The full status goes to the log first, since the message for the user names only its type.
  warn(QString::fromLatin1(logPrefix) + statusText(status));
  finishSync(
      translated(kUnexpectedUpdateText).arg(Driver::RequestResultStatusTypeToString(status.mType)),
      false, true);
}

bool SyncAction::applyWorkingCopy() {
  asset::PrivateContainer former;
  // Captured first, because fromPrivateContainer overwrites the content of the container it is
  // called on.
  mContainer->toPrivateContainer(former);
  if (mContainer->fromPrivateContainer(mWorkingCopy)) {
    mContainer->emitModifiedSignals();
    return true;
  }
  // A failed read leaves the task empty: it takes its former self back.
  if (mContainer) mContainer->fromPrivateContainer(former);
  return false;
}

bool SyncAction::hasVersion(const QByteArray& revision) const {
  return std::any_of(mCloudVersions.begin(), mCloudVersions.end(),
                     [&revision](const asset::PrivateContainer& version) {
                       return version.getRevisionInfo().mRevision == revision;
                     });
}

// Runs at the start of the result handlers and after the dialogs, because the task can go while
// they wait. On false the run has been ended and mBusy released, so the caller only returns. With
// no session to ask, a non-null container is enough.
bool SyncAction::checkContainer() {
  // A task taken out of the session is deleted later: gone already.
  const asset::Session* session = mContext ? mContext->getSession(false) : nullptr;
  if (mContainer && (!session || session->getContainer(mContainer->getContainerId()) == mContainer))
    return true;
  finishSync(translated(kNoContainerText), false, true);
  return false;
}

// Asks for this one container. The callback gets `this` back as an untyped pointer, so the action
// has to exist until the answer comes. False means that the driver refused, and ending the run is
// left to the caller.
bool SyncAction::request(Driver::GetBehavior behavior, const std::vector<QByteArray>& revisions,
                         Driver::tGetCallback callback) {
  Driver::tGetRequests requests{{mContainer->getContainerId(), revisions}};
  return mAssetDriver->getContainers(requests, behavior, callback, this, false);
}

void SyncAction::OnUpdateDone(Driver::tGetResults& results, void* action) {
  static_cast<SyncAction*>(action)->onUpdateDone(results);
}

void SyncAction::OnConflictedVersionsDone(Driver::tGetResults& results, void* action) {
  static_cast<SyncAction*>(action)->onConflictedVersionsDone(results);
}

void SyncAction::OnRefreshDone(Driver::tGetResults& results, void* action) {
  static_cast<SyncAction*>(action)->onRefreshDone(results);
}

void SyncAction::OnCommitDone(Driver::tCommitResults& results, void* action) {
  static_cast<SyncAction*>(action)->onCommitDone(results);
}

void SyncAction::onUpdateDone(Driver::tGetResults& results) {
  if (!checkContainer()) return;
  Driver::tGetResult* result =
      singleResultFor(results, "Sync Error: internal error, received %1 update results",
                      "Sync Error: internal error, received %1 update revision results");
  if (!result) return;

  const QByteArray& base = mContainer->getRevisionInfo().mRevision;
  switch (result->mStatus.mType) {
  case Driver::RRST_Ok:
    // Read before the container is moved into mCloudVersions below.
    mLatestRevision = result->mContainer.getRevisionInfo().mRevision;
    if (!result->mConflicts.empty()) {
      // Remembered so that onConflictedVersionsDone can tell whether each version in conflict has
      // arrived.
      mConflictRevisions.insert(result->mConflicts.begin(), result->mConflicts.end());
      mCloudVersions.push_back(std::move(result->mContainer));
      if (!request(Driver::GB_ListedRevisions, result->mConflicts,
                   &SyncAction::OnConflictedVersionsDone))
        finishSync(translated(kBusyText), false, true);
      return;
    }
    // The stored document has moved on: with a base of r3 and a latest of r5 the user chooses,
    // while r3 on both sides falls through to the up-to-date case.
    if (mLatestRevision != base) {
      mCloudVersions.push_back(std::move(result->mContainer));
      const bool commit = chooseVersion();
      if (!checkContainer()) return;
      if (commit) {
        commitTask();
        return;
      }
      // Reached with a single cloud version chosen or with the dialog cancelled. mWorkingCopy
      // holds the matching content and has to be read into the task before clearSyncState empties
      // it.
      const bool applied = applyWorkingCopy();
      clearSyncState();
      finishSync(translated(applied ? kKeptBackText : kUnreadableText), true, !applied);
      return;
    }
    [[fallthrough]];
  case Driver::RRST_UpToDate:
    // The stored document still has the task's base revision, so local changes can be committed
    // without a question.
    if (mContainer->hasUncommitedModifications())
      commitTask();
    else
      stopWith(translated(kNoChangeText));
    return;
  case Driver::RRST_NotFoundMissing:
  case Driver::RRST_NotFoundDeleted: {
    int choice = -1;
    const bool accepted = runConflictDialog(result->mStatus.mType == Driver::RRST_NotFoundDeleted, choice);
    if (!checkContainer()) return;
    if (accepted) {
      // The stored document was not found, so the commit names no revision to build on.
      mWorkingCopy.setCommitRevision(QByteArray());
      commitTask();
    } else {
      stopWith(translated(kNoChangeText));
    }
    return;
  }
  default:
    failUnexpected("SyncAction update result ", result->mStatus);
  }
}

void SyncAction::onConflictedVersionsDone(Driver::tGetResults& results) {
  if (!checkContainer()) return;
  const auto found = results.find(mContainer->getContainerId());
  if (results.size() != 1 || found == results.end()) {
    failWith(translated("Sync Error: internal error, received %1 conflicted update results")
                 .arg(found == results.end() ? 0 : results.size()));
    return;
  }
  for (Driver::tGetResult& result : found->second) {
    if (result.mStatus.mType != Driver::RRST_Ok) {
      warn(QStringLiteral("SyncAction ") + statusText(result.mStatus));
      failWith(translated("Sync Error: internal error, unexpected conflict commit result %1")
                   .arg(Driver::RequestResultStatusTypeToString(result.mStatus.mType)));
      return;
    }
    // A version fetched here can name further conflicts; they join the set and are checked after
    // the loop.
    mConflictRevisions.insert(result.mConflicts.begin(), result.mConflicts.end());
    // The version from onUpdateDone is in the list already, and a duplicate would be offered twice
    // in the dialog.
    if (!hasVersion(result.mContainer.getRevisionInfo().mRevision))
      mCloudVersions.push_back(std::move(result.mContainer));
  }
  // A single missing version stops the run, because the commit would list its revision as settled
  // although the user never saw it.
  for (const QByteArray& revision : mConflictRevisions) {
    if (!hasVersion(revision)) {
      finishSync(translated("Sync Error: failed to retrieve all conflicted version, please try "
                            "again"),
                 false, true);
      return;
    }
  }
  const bool commit = chooseVersion();
  if (!checkContainer()) return;
  if (commit)
    commitTask();
  else
    stopWith(translated(kKeptBackText));
}

// Replaces the task's content with the stored version if the revisions differ or if there are
// local changes, which the user has agreed to lose. Nothing is committed here.
void SyncAction::onRefreshDone(Driver::tGetResults& results) {
  if (!checkContainer()) return;
  Driver::tGetResult* result =
      singleResultFor(results, "Sync Error: internal error, received %1 refresh results",
                      "Sync Error: internal error, received %1 refresh revision results");
  if (!result) return;

  switch (result->mStatus.mType) {
  case Driver::RRST_Ok:
    mLatestRevision = result->mContainer.getRevisionInfo().mRevision;
    if (mLatestRevision != mContainer->getRevisionInfo().mRevision ||
        mContainer->hasUncommitedModifications()) {
      mWorkingCopy = std::move(result->mContainer);
      const bool applied = applyWorkingCopy();
      finishSync(translated(applied ? kUpdatedText : kUnreadableText), true, !applied);
      return;
    }
    [[fallthrough]];
  case Driver::RRST_UpToDate:
    stopWith(translated(kNoChangeText));
    return;
  default:
    failUnexpected("SyncAction::onRefreshDone ", result->mStatus);
  }
}

void SyncAction::onCommitDone(Driver::tCommitResults& results) {
  if (!checkContainer()) return;
  const asset::tContainerId id = mContainer->getContainerId();
  if (results.size() != 1) {
    finishSync(
        translated("Sync Error: internal error, received %1 commit results").arg(results.size()),
        false, true);
    return;
  }
  const Driver::tCommitResult& result = results.front();
  if (result.mStatus.mType == Driver::RRST_Ok) {
    // A successful commit must still bring a revision for this container, because
    // updateAfterCommitOrExport works from that map.
    if (!result.mRevisions.count(id)) {
      finishSync(translated("Sync Error: internal error, received %1 commit results").arg(0), false,
                 true);
      return;
    }
    KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
    if (AssetChangeWatcher* watcher = plugin ? plugin->editAssetChangeWatcher() : nullptr) {
      // Done before the working copy is applied, so the watcher is given the new revisions even
      // when reading that copy fails.
      watcher->forceUpdate();
      for (const auto& [containerId, revisions] : result.mRevisions)
        watcher->recordRevision(revisions.first);
    }
    if (!mSendLocal && !applyWorkingCopy()) {
      // Stored, but not readable here: the task keeps its former revision,
      // so that the next synchronisation offers the stored one again.
      finishSync(translated(kUnreadableText), true, true);
      return;
    }
    // Comes after applyWorkingCopy, which replaces the container's content, so that the new
    // revisions are set on the content that was committed.
    mContainer->updateAfterCommitOrExport(result.mRevisions);
    const QString text =
        mSendLocal ? translated("Your task has been successfully sent to the 3DAvavi cloud")
                   : translated(kUpdatedText);
    if (mExportAfterSync) {
      kal::kalActionManager* manager = mApplication ? mApplication->getActionManager() : nullptr;
      // Runs while the action is still busy and stops at the first export action, so the task is
      // exported once.
      for (kal::kalAction* action : manager ? manager->actions() : QList<kal::kalAction*>()) {
        if (auto* exporter = qobject_cast<ExportTasksAction*>(action)) {
          exporter->setTaskId(id);
          exporter->trigger();
          break;
        }
      }
    }
    // A reload is needed only when a cloud version has replaced the content.
    finishSync(text, !mSendLocal, false);
    return;
  }
  // The container has no revision yet, so onUpdateDone sees a non-empty stored revision as
  // different and opens the choice, with the copy kept by commitTask as the local version.
  if (result.mStatus.mType == Driver::RRST_FailDueToConflict && mFirstCommit) {
    // The document exists already: take the stored one through the update
    // path. Still busy, so that nothing replaces the task before the answer.
    if (!request(Driver::GB_ListedRevisions, {}, &SyncAction::OnUpdateDone))
      finishSync(translated(kBusyText), false, true);
    return;
  }
  // A conflict on a later commit ends here as well, since only a first commit goes back through
  // the update path.
  finishSync(translated("Sync Error: internal error, unexpected commit result %1")
                 .arg(result.mStatus.toString()),
             false, true);
}

// An empty text or missing GUI services show nothing, so callers need not test for either.
void SyncAction::showMessage(const QString& text) {
  if (!text.isEmpty() && mServices && mServices->mGuiServices)
    mServices->mGuiServices->showStatusMessage(text, 1750);
}

// Takes the status as an int and casts it back unchecked, so only AppStatus values may be passed.
void SyncAction::setStatus(int status) {
  if (mApplication)
    mApplication->setApplicationStatus(static_cast<kal::qzDMIApplication::AppStatus>(status),
                                       QString());
}

} // namespace kv::client
