/*
 * Runs storage tasks one at a time on a worker thread and delivers each result on a thread that
 * calls onFrameUpdate or waitEndOfTask. The request methods pack their arguments into a task, and
 * startTask installs it in mCurrentTask and wakes run, which passes it to runTask with the mutex
 * released. A finished task stays in mCurrentTask with mTaskFinished set until a frame update
 * takes it out and calls its callback, so no new task can start before then. mMutex guards the
 * hand-over, while serial numbers tell a waiter which deliveries are complete.
 */
#include <TaskCore/AssetDriver.h>

#include "AssetDriverTasks.h"

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/CqlToElastic.h>

#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexLocker.h>

#include <QVariantMap>

#include <cassert>
#include <ostream>

namespace kv::asset {

namespace {

// Stalled transfers are given up after four minutes below the low-speed
// limit; keep-alive probes find a dead peer within seconds.
constexpr std::int32_t kLowSpeedTimeSec = 240;
constexpr std::int32_t kTcpKeepAliveSec = 10;
constexpr std::uint32_t kWaitPollMs = 10;

/// The delivery running on this thread, if any: its callback may wait.
struct Delivering {
  const AssetDriver* mDriver = nullptr;
  std::uint64_t mSerial = 0;
};
thread_local Delivering tDelivering;

// Removes empty segments at the end only: a, db, "", "" becomes a, db, while an empty segment
// between two others stays. A path made only of empty segments ends up empty.
void DropTrailingEmptySegments(qz::Url& url) {
  qz::Url::tPath& path = url.editPath();
  while (!path.empty() && path.back().empty()) path.pop_back();
}

} // namespace

const qz::EnumHelperInterface::tEnumToStringMap&
AssetDriver::__GetEnumToStringMapOf_RequestResultStatusType() {
  static const qz::EnumHelperInterface::tEnumToStringMap names = [] {
    qz::EnumHelperInterface::tEnumToStringMap map;
    // The names count up from RRST_Ok = 0, which makes RRST_Canceled 6. A value added to the enum
    // must be added here at the same position, or the texts after it shift.
    qz::EnumHelperInterface::__GetEnumToStringMap(
        map, "RRST_Ok = 0 , RRST_UpToDate , RRST_FailDueToConflict , RRST_NotFoundMissing , "
             "RRST_NotFoundDeleted , RRST_CriticalError, RRST_Canceled, RRST_UnknownError, "
             "RRST_EnumCount");
    return map;
  }();
  return names;
}

QString AssetDriver::RequestResultStatusTypeToString(RequestResultStatusType type) {
  const auto& names = __GetEnumToStringMapOf_RequestResultStatusType();
  const auto found = names.find(static_cast<int>(type));
  // A value without a name is shown as its number, so a log line still tells which status it was.
  if (found == names.end() || found->second.empty()) return QString::number(type);
  return QString::fromStdString(found->second.front());
}

AssetDriver::RequestResultStatus::RequestResultStatus(RequestResultStatusType type,
                                                      const std::string& messageUtf8)
    : mType(type), mMessage(QString::fromStdString(messageUtf8)) {}

AssetDriver::RequestResultStatus::RequestResultStatus(RequestResultStatusType type,
                                                      const QString& message)
    : mType(type), mMessage(message) {}

// Joins name and message with a space, as in "RRST_CriticalError Write error"; without a message
// the name stands alone.
QString AssetDriver::RequestResultStatus::toString() const {
  QString text = RequestResultStatusTypeToString(mType);
  if (!mMessage.isEmpty()) text += QLatin1Char(' ') + mMessage;
  return text;
}

std::ostream& operator<<(std::ostream& stream, const AssetDriver::RequestResultStatus& status) {
  return stream << status.toString().toStdString();
}

AssetDriver::AssetDriver(const kv::client::AttributesDictionnaryInterface* dictionary,
                         const qz::qzMultithreadTemplateHolder<std::string>& tokenHolder,
                         bool disabled)
    : mTokenHolder(tokenHolder), mAttributesDictionnary(dictionary),
      mCqlToElastic(std::make_unique<kv::client::CqlToElastic>(nullptr, QString(), nullptr)),
      mDisabled(disabled) {
  mTokenHolder.getValue();
  // Started in the body, once the initializer list has set the members that run reads. A disabled
  // driver starts its thread too; startTask is where requests are refused.
  startThread();
}

AssetDriver::~AssetDriver() {
  {
    // The stop and cancel flags are set under the mutex, so the worker cannot miss the wake-up
    // between its loop test and its wait. The cancel flag asks a running body to end early, since
    // the join below has no time limit.
    qz::qzMutexLocker lock(mMutex);
    mStopRequested = true;
    std::atomic_ref<bool>(mCancelRequested).store(true);
    mWaitCondition.wakeAll();
  }
  waitThread(kInfinite);
  // A task still installed here is freed without its callback being called. This must follow the
  // join, because the worker uses the task until it ends.
  delete mCurrentTask.exchange(nullptr);
}

void AssetDriver::setSessionInformations(const SessionInformations& informations) {
  // The copy is trimmed before locking, which keeps the mutex to a single move. The worker takes
  // its own copy when it picks up a task, so a change made during a task applies from the next
  // one.
  SessionInformations copy = informations;
  DropTrailingEmptySegments(copy.mCouchParameters);
  DropTrailingEmptySegments(copy.mESParameters);
  qz::qzMutexLocker lock(mMutex);
  mSessionInformations = std::move(copy);
}

bool AssetDriver::startTask(ThreadTask* task) {
  // Ownership is taken at once, so each refusal below also frees the task.
  std::unique_ptr<ThreadTask> owned(task);
  if (mDisabled) {
    // The flag is shared by all drivers of the process, so the warning is logged once however many
    // requests are refused.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
      qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << "Asset driver is disabled";
    return false;
  }
  qz::qzMutexLocker lock(mMutex);
  ThreadTask* current = mCurrentTask.load();
  if (current != nullptr && current->mInterruptible) {
    // The mutex must be free here: cancelCurrentRequest locks it, and the worker needs it to
    // report the end of the task. The wait may run the old task's callback on this thread. Since a
    // callback or another thread can install a task in the meantime, mCurrentTask is read again
    // after locking.
    lock.unlock();
    cancelCurrentRequest();
    waitEndOfTask();
    lock.lock();
    current = mCurrentTask.load();
  }
  if (current != nullptr) {
    qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
        << "There is already an active task on AssetDriver";
    return false;
  }
  owned->mSerial = ++mInstalledSerial;
  mCurrentTask.store(owned.release());
  // Clears a cancel meant for an earlier task. The worker cannot see the new task with the old
  // flag, as both change under the mutex.
  std::atomic_ref<bool>(mCancelRequested).store(false);
  mTaskFinished = false;
  mWaitCondition.wakeAll();
  return true;
}

bool AssetDriver::getContainers(tGetRequests& requests, GetBehavior behavior,
                                tGetCallback callback, void* userData, bool interruptible) {
  auto* task = new AssetDriverGetTask(interruptible, mAttributesDictionnary, callback, userData);
  // The requests move into the task and the caller's list comes back empty, even when startTask
  // then refuses.
  task->mRequests.swap(requests);
  requests.clear();
  task->mBehavior = behavior;
  return startTask(task);
}

bool AssetDriver::commitContainers(tCommitRequests& requests, tCommitCallback callback,
                                   void* userData) {
  // A commit is not interruptible: while it is installed, startTask refuses other requests instead
  // of cancelling it.
  auto* task = new CommitTask(false, nullptr, callback, userData);
  task->mRequests.swap(requests);
  requests.clear();
  std::vector<const PrivateContainer*> containers;
  for (const tCommitRequest& request : task->mRequests) containers.push_back(&request.mContainer);
  debugCheckContainerIndependance(containers);
  return startTask(task);
}

bool AssetDriver::deleteContainers(tDeleteRequests& requests, tDeleteCallback callback,
                                   void* userData) {
  auto* task = new DeleteTask(true, nullptr, callback, userData);
  task->mRequests.swap(requests);
  requests.clear();
  return startTask(task);
}

bool AssetDriver::exportContainers(const tExportRequests& requests, tExportCallback callback,
                                   void* userData) {
  auto* task = new ExportTask(false, nullptr, callback, userData);
  // Copied, not swapped: the caller keeps its export requests.
  task->mRequests = requests;
  std::vector<const PrivateContainer*> containers;
  for (const tExportRequest& request : task->mRequests) containers.push_back(&request.mContainer);
  debugCheckContainerIndependance(containers);
  return startTask(task);
}

bool AssetDriver::importContainers(const QStringList& filePaths, tImportCallback callback,
                                   void* userData) {
  auto* task = new ImportTask(true, mAttributesDictionnary, callback, userData);
  task->mRequests = filePaths;
  return startTask(task);
}

bool AssetDriver::cancelCurrentRequest() {
  qz::qzMutexLocker lock(mMutex);
  if (mCurrentTask.load() == nullptr) return false;
  std::atomic_ref<bool>(mCancelRequested).store(true);
  return true;
}

void AssetDriver::cancelTreatment() { cancelCurrentRequest(); }

void AssetDriver::waitEndOfTask() {
  // The serial is fixed on entry, so tasks installed later by others do not prolong the wait.
  std::uint64_t awaited = 0;
  {
    qz::qzMutexLocker lock(mMutex);
    // A task that another thread's frame update has taken out is not over
    // until its callback has returned.
    awaited = mInstalledSerial;
  }
  // A callback that waits cannot wait for its own delivery.
  if (tDelivering.mDriver == this && tDelivering.mSerial >= awaited) return;
  while (mDeliveredSerial.load() < awaited) {
    // The waiting thread delivers the result itself, so the wait also ends when no other thread
    // calls onFrameUpdate.
    onFrameUpdate();
    if (mDeliveredSerial.load() >= awaited) return;
    qz::qzThread::msleep(kWaitPollMs);
  }
}

void AssetDriver::onFrameUpdate() {
  // A look without the mutex keeps frames with no task cheap; the decision itself is made under
  // the lock.
  if (mCurrentTask.load() == nullptr) return;
  std::unique_ptr<ThreadTask> finished;
  {
    qz::qzMutexLocker lock(mMutex);
    if (!mTaskFinished) return;
    finished.reset(mCurrentTask.exchange(nullptr));
    mTaskFinished = false;
  }
  const std::uint64_t serial = finished->mSerial;
  // Deliveries can nest when a callback starts a task and waits for it, so the outer record is
  // saved and put back.
  const Delivering outer = tDelivering;
  tDelivering = {this, serial};
  // Called without the mutex, so the callback can start the next request.
  finished->deliver();
  tDelivering = outer;
  // The task is destroyed before its serial is published: a waiter that returns knows that the
  // callback and the task are both gone.
  finished.reset();
  std::uint64_t delivered = mDeliveredSerial.load();
  // The serial must only rise. If the callback of task 1 starts task 2 and waits for it, 2 is
  // published first; the outer delivery then finds 2 and leaves it, where a plain store would set
  // it back to 1.
  while (delivered < serial && !mDeliveredSerial.compare_exchange_weak(delivered, serial)) {
  }
}

void AssetDriver::run() {
  ThreadCtx context;
  context.mParameters.mLowSpeedTimeSec = kLowSpeedTimeSec;
  context.mParameters.mTcpKeepAliveSec = kTcpKeepAliveSec;
  context.mCancel = &mCancelRequested;

  qz::qzMutexLocker lock(mMutex);
  while (!mStopRequested) {
    ThreadTask* task = mCurrentTask.load();
    // A finished task waiting for delivery counts as no work, or it would be run a second time.
    if (task == nullptr || mTaskFinished) {
      mWaitCondition.wait(&mMutex);
      continue;
    }
    context.mSession = mSessionInformations;
    const std::string& token = mTokenHolder.getValue();
    // A line break in the token would add header lines of the token's
    // choosing: such a token is not sent.
    std::string header = "Authorization: Bearer ";
    if (token.find_first_of("\r\n") == std::string::npos) {
      header += token;
    } else if (!mTokenWarned) {
      mTokenWarned = true;
      qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
          << "The access token holds a line break; requests go without it";
    }
    context.mConnection.setCommonHeaders({header});
    // The body runs unlocked, so requests can be cancelled and session details changed meanwhile.
    // The task stays valid because onFrameUpdate does not take it before mTaskFinished is set.
    lock.unlock();
    runTask(*task, context);
    lock.lock();
    mTaskFinished = true;
    context.mConnection.setCommonHeaders({});
  }
}

void AssetDriver::runTask(ThreadTask& task, ThreadCtx& context) {
  if (mTaskBodyOverride) {
    mTaskBodyOverride(task, context);
    return;
  }
  switch (task.mKind) {
  case ATK_Get:
    ProcessGetTask(task, context);
    break;
  case ATK_Commit:
    ProcessCommitTask(task, context);
    break;
  case ATK_Delete:
    ProcessDeleteTask(task, context);
    break;
  case ATK_Export:
    ProcessExportTask(task, context);
    break;
  case ATK_Import:
    ProcessImportTask(task, context);
    break;
  case ATK_Search:
    ProcessSearchTask(task, context);
    break;
  case ATK_Aggregation:
    ProcessAggregationTask(task, context);
    break;
  default:
    assert(false && "task kind without a body");
  }
}

void AssetDriver::estimateContainerSize(ContainerInterface* container) const {
  if (container == nullptr || !container->needToUpdateSize()) return;
  PrivateContainer record;
  container->toPrivateContainer(record);
  QVariantMap map;
  record.toVariantMap(map, true);
  QByteArray text;
  qz::json::Json2Qt::Convert(map, text, true);
  // The size is the length of the JSON text plus that of the resources: 2000 bytes of text and
  // 5000 of resources give 7000.
  container->setByteSize(static_cast<std::uint64_t>(text.size()) +
                         container->getResourcesSize());
}

} // namespace kv::asset
