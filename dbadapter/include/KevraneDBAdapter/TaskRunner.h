#pragma once

#include <KevraneDBAdapter/TaskRunnerInterface.h>

#include <qzPgDatabase/qzPostgreAsynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreThreadedQuery.h>

#include <memory>
#include <string>

namespace kv::kvimpl {

/// The PostgreSQL runner: its thread borrows a pooled connection for each
/// task, sends the task's binary statement and feeds it the results.
/// Destroying it stops the thread; a task in progress is cancelled and
/// finalized (code 6, or 8) before the destructor returns.
class KEVRANEDBADAPTER_EXPORT TaskRunner
    : public TaskRunnerInterface,
      public qz::pg::qzPostgreThreadedQuery<qz::pg::qzPostgreAsynchronousBinaryQuery>::Functor {
public:
  using tThread = qz::pg::qzPostgreThreadedQuery<qz::pg::qzPostgreAsynchronousBinaryQuery>;

  TaskRunner(FilterManager* manager, qz::pg::qzPostgreConnectionPool& pool,
             const qz::pg::qzPostgreConnectionParameters& parameters);
  ~TaskRunner() override;

  bool startTask(filtermgrprivate::Task* task) override;
  /// On the calling thread, on its own pooled connection.
  bool executeSynchronousQuery(void* context, FilterManager::tSetupFunction setup,
                               FilterManager::tProcessFunction process) override;
  /// The same query on a connection borrowed from `pool` with
  /// `parameters` (a new one stays in the pool): any thread, without a
  /// runner. A failure to set up or run the statement is logged as a
  /// WARNING, or, when `failure` is given, written there instead.
  static bool RunSynchronousQuery(qz::pg::qzPostgreConnectionPool& pool,
                                  const qz::pg::qzPostgreConnectionParameters& parameters, void* context,
                                  FilterManager::tSetupFunction setup, FilterManager::tProcessFunction process,
                                  std::string* failure = nullptr);

  bool startQuery(qz::pg::qzPostgreAsynchronousBinaryQuery& query) override;
  bool shouldCancel() override;
  void onResult(qz::pg::qzPostgreResult& result) override;
  void onFinished(std::int32_t code, const std::string& message, const qz::qzVariant::qzVariantMapImpl& detailedError,
                  std::int64_t sentBytes, std::int64_t receivedBytes) override;

private:
  qz::pg::qzPostgreConnectionParameters mParameters;
  qz::pg::qzPostgreConnectionPool* mPool;
  std::unique_ptr<tThread> mThread;
};

} // namespace kv::kvimpl
