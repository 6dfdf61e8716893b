#include <KevraneDBAdapter/HttpQuery.h>
#include <KevraneDBAdapter/Task.h>
#include <KevraneDBAdapter/TaskHttpThread.h>
#include <KevraneDBAdapter/kvGenericResult.h>
#include <KevraneDBAdapter/kvHttpResult.h>

#include "kvHttpResultAccess.h"

#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpHelpers.h>

#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexLocker.h>

#include <algorithm>


namespace kv::kvimpl {

namespace {

constexpr std::size_t kTaskErrorBodyBytes = 1024;
constexpr std::size_t kSynchronousErrorBodyBytes = 100;
// What an unreadable reply's error quotes of it: enough to recognise a
// gateway's page.
constexpr std::size_t kUnreadableBodyBytes = 100;

struct Post {
  std::string error;
  long status = 0;
  bool done = false;
};

// One POST of an envelope; the answer's body goes straight into `body` (the
// result's raw bytes, which are not copied again), its status and error
// text into `post`. Without a connection the request fails with the pool's
// reason.
void PostEnvelope(qz::http::HttpConnection* connection, const qz::Url& url, const std::vector<char>& envelope,
                  const std::string& token, std::int32_t lowSpeedTimeSec, const bool* abort,
                  std::vector<char>& body, Post& post) {
  if (!connection) {
    post.error = "No HTTP connection for " + url.toDisplayableUrl();
    return;
  }
  qz::http::HttpHelpers::tParameters parameters;
  parameters.mLowSpeedTimeSec = lowSpeedTimeSec;
  const qz::http::HttpHelpers::tHeaders headers{"Authorization: Bearer " + token};
  qz::qzIoDeviceByteContainer<std::vector<char>> device(body);
  qz::http::HttpHelpers::HttpResult result;
  result.mBodyDevice = &device;
  result.mErrorMessage = &post.error;
  post.done = qz::http::HttpHelpers::HttpPost(envelope.data(), envelope.size(), *connection, url, 200, &result,
                                              &parameters, &headers, abort);
  post.status = result.mHttpCode;
  // A body the device could not hold (memory ran out) is no answer.
  if (device.hasError()) {
    post.done = false;
    post.error = "The answer of " + std::to_string(result.mReceivedBytes) + " bytes could not be kept";
  }
}

std::string Prefix(const std::vector<char>& body, std::size_t bytes) {
  return std::string(body.data(), std::min(body.size(), bytes));
}

std::string UnreadableReplyText(const std::vector<char>& body) {
  return "Unreadable query result of " + std::to_string(body.size()) + " bytes " + Prefix(body, kUnreadableBodyBytes);
}

} // namespace

TaskHttpThread::TaskHttpThread(FilterManager* manager, qz::http::HttpConnectionPool* pool, const qz::Url& url,
                               const qz::qzMultithreadTemplateHolder<std::string>& accessToken)
    : TaskRunnerInterface(manager), mThread(*this), mAccessToken(accessToken), mHttpPool(pool), mUrl(url),
      mSynchronousAccessToken(accessToken), mResult(kvHttpResultAccess::Make().release()) {
  mThread.startThread("TaskHttpThread");
}

TaskHttpThread::~TaskHttpThread() {
  // A request in flight would run to the end of its low-speed time (900 s)
  // before the join returns: its task is canceled first, which aborts the
  // transfer, and ends as canceled.
  cancelCurrentTask();
  {
    qz::qzMutexLocker lock(mMutex);
    mRunning = false;
    mWaitCondition.wakeAll();
  }
  mThread.waitThread(qz::qzThread::kInfinite);
  kvHttpResultAccess::Deleter()(mResult);
}

bool TaskHttpThread::startTask(filtermgrprivate::Task* task) {
  qz::qzMutexLocker lock(mMutex);
  filtermgrprivate::Task* idle = nullptr;
  if (!mRunning || !mCurrentTask.compare_exchange_strong(idle, task)) return false;
  mTaskWaiting = true;
  mWaitCondition.wakeAll();
  return true;
}

void TaskHttpThread::serve() {
  HttpQuery query;
  std::vector<char> envelope;
  mMutex.lock();
  while (mRunning) {
    if (!mTaskWaiting) {
      mWaitCondition.wait(&mMutex);
      continue;
    }
    mTaskWaiting = false;
    mMutex.unlock();
    serveCurrentTask(query, envelope);
    mMutex.lock();
  }
  mMutex.unlock();
}

void TaskHttpThread::serveCurrentTask(HttpQuery& query, std::vector<char>& envelope) {
  filtermgrprivate::Task* task = getCurrentTask();
  if (!task) return;
  query.clearQueryImpl();
  // The row-by-row delivery has no meaning on this route.
  bool rowByRow = false;
  if (!setupTaskQuery(query, rowByRow)) {
    finishTask(1, query.getLastErrorMsg(), 0, 0);
    return;
  }
  mResult->clearResult();
  if (!query.getData(envelope)) {
    finishTask(1, "The statement and its parameters reach 2 GiB, more than SQL over HTTP carries", 0, 0);
    return;
  }
  Post post;
  std::vector<char>& body = mResult->editRawResult();
  {
    qz::http::HttpConnectionLocker connection(mHttpPool, mUrl);
    PostEnvelope(connection, mUrl, envelope, mAccessToken.getValue(), kTaskLowSpeedTimeSec, task->getAbortFlag(),
                 body, post);
  }
  const std::int64_t received = std::int64_t(body.size());
  if (post.done && mResult->processResult()) {
    kvGenericResult result(*mResult);
    processTaskResult(result);
    finishTask(0, std::string(), std::int64_t(envelope.size()), received);
  } else if (task->isCanceled()) {
    finishTask(4, std::string(), 0, 0);
  } else if (post.done) {
    // A 200 whose body is cut, foreign (a gateway's page) or of another
    // format: no table the task could read, so no empty success either.
    finishTask(3, UnreadableReplyText(body), std::int64_t(envelope.size()), received);
  } else {
    finishTask(3, post.error + " " + Prefix(body, kTaskErrorBodyBytes), std::int64_t(envelope.size()), 0);
  }
}

bool TaskHttpThread::executeSynchronousQuery(void* context, FilterManager::tSetupFunction setup,
                                             FilterManager::tProcessFunction process) {
  qz::http::HttpConnectionLocker connection(mHttpPool, mUrl);
  HttpQuery query;
  if (!setup(context, query)) {
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Fail to setup query ";
    return false;
  }
  const kvHttpResultAccess::Pointer result = kvHttpResultAccess::Make();
  std::vector<char> envelope;
  Post post;
  std::vector<char>& body = result->editRawResult();
  if (query.getData(envelope))
    PostEnvelope(connection, mUrl, envelope, mSynchronousAccessToken.getValue(), kSynchronousLowSpeedTimeSec,
                 nullptr, body, post);
  else
    post.error = "statement of 2 GiB or more";
  if (!post.done) {
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr())
        << "Fail to execute query : error result " << post.status << Prefix(body, kSynchronousErrorBodyBytes);
    return false;
  }
  if (!result->processResult()) {
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Fail to execute query : " << UnreadableReplyText(body);
    return false;
  }
  kvGenericResult generic(*result);
  return process(context, generic);
}

} // namespace kv::kvimpl
