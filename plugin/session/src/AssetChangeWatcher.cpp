/*
 * Follows the cloud revisions of the session's tasks, driven by frame updates, and reports the
 * tasks that changed. A frame is skipped while the driver is busy or the size warning is open;
 * otherwise oversized tasks are warned about first, then one request for all tracked tasks is sent
 * if the period has run out or a session event forced it. The answer returns through a static
 * callback that gets the watcher as user data. It updates the tracked revisions, emits a signal
 * for each change and sums the changes up in one status message.
 */
#include <LumerisPlugin/AssetChangeWatcher.h>

#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <TaskCore/Container.h>
#include <TaskCore/Session.h>
#include <qzGlView/qzMessageBox.h>
#include <qzSystem/qzSystemUtils.h>

#include <QCoreApplication>

#include <algorithm>
#include <set>

namespace kv {

// These two take the place of a revision when the cloud doesn't find the task, so that its absence
// is tracked and compared like any other revision.
const QByteArray AssetChangeWatcher::kMissingRevision = QByteArrayLiteral("##missing##");
const QByteArray AssetChangeWatcher::kDeletedRevision = QByteArrayLiteral("##deleted##");

namespace {

bool isMarker(const QByteArray& revision) {
  return revision == AssetChangeWatcher::kMissingRevision ||
         revision == AssetChangeWatcher::kDeletedRevision;
}

} // namespace

// Gives 0 when there is nothing to tell, 1 when the cloud has another revision and 2 when a task
// with a local revision is missing or deleted there. Local "a" against tracked "b" gives 1, "a"
// against kDeletedRevision gives 2. With no local revision, "b" gives 1 but a marker gives 0, as
// the absence is then no change.
int getChangeState(const QByteArray& localRevision, const QByteArray& trackedRevision) {
  if (trackedRevision.isEmpty()) return 0;
  if (localRevision.isEmpty()) return isMarker(trackedRevision) ? 0 : 1;
  if (isMarker(trackedRevision)) return 2;
  return trackedRevision != localRevision ? 1 : 0;
}

// mLastAnswerMs is set by calling mClock, so mClock must stay declared before it in the class.
// Starting from the current time makes the first periodic request wait a full period unless an
// update is forced. A period below one second is raised to one.
AssetChangeWatcher::AssetChangeWatcher(KevranePlugin* plugin, int periodSeconds, tClock clock)
    : mPlugin(plugin), mClock(clock ? std::move(clock) : tClock(&qz::qzSystemUtils::GetTimeBaseMs)),
      mLastAnswerMs(mClock()), mPeriodSeconds(static_cast<unsigned>(std::max(1, periodSeconds))) {
  if (client::Session* session = mPlugin ? mPlugin->editSession() : nullptr) {
    // These events only raise a flag; the request itself leaves from a later frame in which the
    // driver is free.
    connect(session, &client::Session::clearTask, this, &AssetChangeWatcher::forceUpdate);
    connect(session, &client::Session::taskCreated, this, &AssetChangeWatcher::forceUpdate);
    connect(session, &client::Session::taskRemoved, this, &AssetChangeWatcher::forceUpdate);
    connect(session, &client::Session::loadingComplete, this, &AssetChangeWatcher::forceUpdate);
  }
}

// The driver holds this watcher as the user data of a pending request: it
// is cancelled and its answer taken here, before the members go.
AssetChangeWatcher::~AssetChangeWatcher() {
  asset::AssetDriver* driver = mPlugin ? mPlugin->editAssetDriver() : nullptr;
  // Without a pending request of its own the watcher leaves the driver alone, since it may be
  // working for another caller.
  if (mRequestPending && driver) {
    driver->cancelCurrentRequest();
    driver->waitEndOfTask();
  }
}

void AssetChangeWatcher::forceUpdate() { mForced = true; }

void AssetChangeWatcher::onFrameUpdate() {
  // The size warning is a modal box whose event loop keeps the frames
  // running: nothing is done until it closes.
  if (mWarning || !mPlugin) return;
  asset::AssetDriver* driver = mPlugin->editAssetDriver();
  if (!driver || driver->isTaskRunning()) return;
  client::Session* session = mPlugin->editSession();
  if (!session || !session->editAssetSession()) return;
  // A copy: the box below runs events, which may change the session.
  const std::vector<asset::Container*> containers = session->editAssetSession()->getContainers();
  warnAboutSizes(*driver, containers);
  if (mWarning) return;
  // The containers are read again from the session here, because the copy above may be out of date
  // after the box has run events.
  if (mForced || mClock() - mLastAnswerMs > std::int64_t(mPeriodSeconds) * 1000)
    requestRevisions(*driver, session->editAssetSession()->getContainers());
}

void AssetChangeWatcher::warnAboutSizes(asset::AssetDriver& driver,
                                        const std::vector<asset::Container*>& containers) {
  for (asset::Container* container : containers) {
    driver.estimateContainerSize(container);
    if (container->byteSize() <= kSizeLimit) continue;
    const asset::tContainerId id = container->getContainerId();
    if (std::find(mWarnedTasks.begin(), mWarnedTasks.end(), id) != mWarnedTasks.end()) continue;
    // Warned before the box is shown, and one box at a time.
    mWarnedTasks.push_back(id);
    const QString text =
        QCoreApplication::translate(
            "AssetChangeWatcher", "The size of the task %1 is too big (> 80MB) to be stored in the "
                                  "cloud. You can just save it locally on your computer.")
            .arg(container->getName());
    mWarning = true;
    qz::qzMessageBox::ShowMessage(
        QCoreApplication::translate("AssetChangeWatcher", "Asset management"), text,
        QMessageBox::Ok, nullptr, QStringLiteral("textButton"), false);
    mWarning = false;
    // Leaving the loop matters too: its container pointers may have gone stale while the box was
    // open. Another oversized task gets its own box in a later frame.
    return;
  }
}

void AssetChangeWatcher::requestRevisions(asset::AssetDriver& driver,
                                          const std::vector<asset::Container*>& containers) {
  // Starts with every tracked id, and each container of the session strikes out its own. What
  // remains has left the session and is dropped below. A task already tracked keeps the revisions
  // gathered so far, and a new one begins with the revision of its local container.
  std::set<asset::tContainerId> stale;
  for (const auto& tracked : mTracked) stale.insert(tracked.first);
  for (asset::Container* container : containers) {
    const asset::tContainerId& id = container->getContainerId();
    if (stale.erase(id)) continue;
    Tracking& tracking = mTracked[id];
    tracking.mLast = container->getRevisionInfo();
    if (!tracking.mLast.mRevision.isEmpty())
      tracking.mKnownRevisions.push_back(tracking.mLast.mRevision);
  }
  for (const asset::tContainerId& id : stale) mTracked.erase(id);

  asset::AssetDriver::tGetRequests requests;
  // A task that has no revision yet is sent with an empty list.
  for (const auto& tracked : mTracked) requests[tracked.first] = tracked.second.mKnownRevisions;
  if (requests.empty()) {
    mForced = false;
    return;
  }
  // If the driver refuses the request, neither the flag nor the time of the last answer changes,
  // so the next free frame tries again.
  if (driver.getContainers(requests, asset::AssetDriver::GB_SkipUpToDate,
                           &AssetChangeWatcher::OnRevisions, this, true)) {
    mForced = false;
    mRequestPending = true;
  }
}

void AssetChangeWatcher::OnRevisions(asset::AssetDriver::tGetResults& results, void* watcher) {
  static_cast<AssetChangeWatcher*>(watcher)->onRevisions(results);
}

void AssetChangeWatcher::onRevisions(asset::AssetDriver::tGetResults& results) {
  mRequestPending = false;
  client::Session* session = mPlugin->editSession();
  int count = 0;
  for (const auto& answer : results) {
    // An answer is used only when it holds exactly one result for the task.
    if (answer.second.size() != 1) continue;
    const asset::AssetDriver::tGetResult& result = answer.second.front();
    asset::ContainerInterface::ContainerRevisionInformation information;
    switch (result.mStatus.mType) {
    case asset::AssetDriver::RRST_Ok:
    case asset::AssetDriver::RRST_UpToDate:
      information = result.mContainer.getRevisionInfo();
      break;
    case asset::AssetDriver::RRST_NotFoundMissing:
      information.mContainerId = answer.first;
      information.mRevision = kMissingRevision;
      break;
    case asset::AssetDriver::RRST_NotFoundDeleted:
      information.mContainerId = answer.first;
      information.mRevision = kDeletedRevision;
      break;
    default:
      // Other statuses say nothing about the revision, so the tracked one is kept.
      continue;
    }
    bool changed = false;
    recordRevision(information, &changed);
    if (!changed) continue;
    asset::Container* container =
        session && session->editAssetSession()
            ? session->editAssetSession()->getContainer(answer.first, nullptr)
            : nullptr;
    // The signal has already gone out by now; this decides only whether the message counts the
    // task. When the local copy already has the revision received, for instance, the state is 0
    // and it isn't counted.
    const QByteArray local = container ? container->getRevisionInfo().mRevision : QByteArray();
    if (getChangeState(local, information.mRevision) != 0) ++count;
  }
  client::GuiServices* gui = mPlugin->editGuiServices();
  if (gui && count == 1)
    gui->showStatusMessage(
        QCoreApplication::translate("AssetChangeWatcher",
                                    "1 task of your session was modified in the cloud."),
        2500);
  else if (gui && count > 1)
    gui->showStatusMessage(
        QString::number(count) +
            QCoreApplication::translate("AssetChangeWatcher",
                                        " tasks of your session were modified in the cloud."),
        2500);
  // The period runs from the answer, not from the request, so a slow answer pushes the next
  // request back.
  mLastAnswerMs = mClock();
}

void AssetChangeWatcher::recordRevision(
    const asset::ContainerInterface::ContainerRevisionInformation& information, bool* changed) {
  if (changed) *changed = false;
  auto tracked = mTracked.find(information.mContainerId);
  // A task dropped since the request was sent isn't taken up again by its late answer.
  if (tracked == mTracked.end()) return;
  std::vector<QByteArray>& known = tracked->second.mKnownRevisions;
  known.push_back(information.mRevision);
  // Sorting first brings equal revisions together, which std::unique needs to remove them all.
  std::sort(known.begin(), known.end());
  known.erase(std::unique(known.begin(), known.end()), known.end());
  const bool differs = tracked->second.mLast.mRevision != information.mRevision;
  tracked->second.mLast = information;
  if (!differs) return;
  if (changed) *changed = true;
  // Emitted after the tracking is updated, so a slot that calls getTrackedRevision gets the new
  // revision.
  emit taskChangeDetected(information.mContainerId);
}

asset::ContainerInterface::ContainerRevisionInformation
AssetChangeWatcher::getTrackedRevision(const asset::tContainerId& id) const {
  auto tracked = mTracked.find(id);
  return tracked == mTracked.end() ? asset::ContainerInterface::ContainerRevisionInformation()
                                   : tracked->second.mLast;
}

} // namespace kv
