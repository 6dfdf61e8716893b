/*
 * Runs one task at a time on a thread of its own over a PostgreSQL connection, and also offers a
 * blocking path for single queries. Starting a task claims the runner and passes it to the thread
 * as a functor, whose callbacks forward setup, results and the end of the query to the shared
 * steps of TaskRunnerInterface. The blocking path leaves the current task alone and works in the
 * caller's thread with the same pool and parameters.
 */
#include <KevraneDBAdapter/Task.h>
#include <KevraneDBAdapter/TaskRunner.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::kvimpl {

TaskRunner::TaskRunner(FilterManager* manager, qz::pg::qzPostgreConnectionPool& pool,
                       const qz::pg::qzPostgreConnectionParameters& parameters)
    : TaskRunnerInterface(manager), mParameters(parameters), mPool(&pool),
      mThread(std::make_unique<tThread>(mParameters, pool)) {}

TaskRunner::~TaskRunner() {
  // The thread reports a query it cancels before it ends, through this
  // runner's functor, which must still be whole.
  mThread.reset();
}

// Claims the runner by exchanging a null current task for the given one in a single atomic step.
// Of two callers at the same moment only one can win, and a busy runner returns false.
bool TaskRunner::startTask(filtermgrprivate::Task* task) {
  filtermgrprivate::Task* idle = nullptr;
  if (!mCurrentTask.compare_exchange_strong(idle, task)) return false;
  if (mThread->startFunctor(this)) return true;
  // The claim is undone when the thread does not take the functor; otherwise the runner would look
  // busy and refuse later tasks.
  mCurrentTask.store(nullptr, std::memory_order_release);
  return false;
}

bool TaskRunner::startQuery(qz::pg::qzPostgreAsynchronousBinaryQuery& query) {
  bool rowByRow = false;
  if (!setupTaskQuery(query, rowByRow)) return false;
  return query.execAsynchronous(rowByRow);
}

// A missing task counts as canceled, so a query with no task behind it is asked to stop.
bool TaskRunner::shouldCancel() {
  filtermgrprivate::Task* task = getCurrentTask();
  return !task || task->isCanceled();
}

void TaskRunner::onResult(qz::pg::qzPostgreResult& result) {
  kvGenericResult generic(result);
  processTaskResult(generic);
}

void TaskRunner::onFinished(std::int32_t code, const std::string& message, const qz::qzVariant::qzVariantMapImpl&,
                            std::int64_t sentBytes, std::int64_t receivedBytes) {
  finishTask(code, message, sentBytes, receivedBytes);
}

bool TaskRunner::executeSynchronousQuery(void* context, FilterManager::tSetupFunction setup,
                                         FilterManager::tProcessFunction process) {
  return RunSynchronousQuery(*mPool, mParameters, context, setup, process);
}

// Takes setup, execution and processing in turn and returns false at the first step that fails.
// The text of a failed setup or execution goes to the caller's string if one is given, otherwise
// to the log. A false from process is passed on without any text.
bool TaskRunner::RunSynchronousQuery(qz::pg::qzPostgreConnectionPool& pool,
                                     const qz::pg::qzPostgreConnectionParameters& parameters, void* context,
                                     FilterManager::tSetupFunction setup, FilterManager::tProcessFunction process,
                                     std::string* failure) {
  const auto fail = [failure](const std::string& text) {
    if (failure) *failure = text;
    else qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << text;
    return false;
  };
  // Declared ahead of the query and the result, so it is destroyed after them and the connection
  // stays held for as long as they exist.
  qz::pg::qzPostgreConnectionLocker locker(pool, parameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker, 1);
  if (!setup(context, query)) return fail("Fail to setup query ");
  if (!query.exec()) return fail("Fail to execute query " + query.getLastErrorMsg());
  kvGenericResult result(query.getResult());
  return process(context, result);
}

} // namespace kv::kvimpl
