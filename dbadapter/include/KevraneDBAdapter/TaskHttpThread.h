#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/TaskRunnerInterface.h>

#include <HttpKit/Url.h>

#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <string>

namespace qz::http {
class HttpConnectionPool;
}

namespace kv::kvimpl {

class kvHttpResult;

/// The runner of SQL over HTTP: its thread posts each task's statement as
/// a request envelope to the proxy ("Authorization: Bearer " + the
/// session's current token), parses the binary reply and hands it to the
/// task. Owned by the filter manager; shares the connection pool (which
/// must outlive it) with the other runners and nothing else.
///
/// `startTask` is called by dispatch; `executeSynchronousQuery` runs on the
/// caller's thread (the GUI thread) with its own query, result, connection
/// and token copy, so it may run while the worker serves a task.
/// Destroying the runner cancels the task in flight (it ends as canceled)
/// and joins the thread.
class KEVRANEDBADAPTER_EXPORT TaskHttpThread : public TaskRunnerInterface {
public:
  /// Low-speed time of a task's request, and of a synchronous statement.
  static constexpr std::int32_t kTaskLowSpeedTimeSec = 900;
  static constexpr std::int32_t kSynchronousLowSpeedTimeSec = 240;

  TaskHttpThread(FilterManager* manager, qz::http::HttpConnectionPool* pool, const qz::Url& url,
                 const qz::qzMultithreadTemplateHolder<std::string>& accessToken);
  ~TaskHttpThread() override;

  bool startTask(filtermgrprivate::Task* task) override;
  bool executeSynchronousQuery(void* context, FilterManager::tSetupFunction setup,
                               FilterManager::tProcessFunction process) override;

private:
  class Loop : public qz::qzThread {
  public:
    explicit Loop(TaskHttpThread& owner) : mOwner(owner) {}

  protected:
    void run() override { mOwner.serve(); }

  private:
    TaskHttpThread& mOwner;
  };

  void serve();
  void serveCurrentTask(class HttpQuery& query, std::vector<char>& envelope);

  Loop mThread;
  qz::qzMultithreadTemplateHolder<std::string> mAccessToken;
  qz::http::HttpConnectionPool* mHttpPool;
  qz::qzMutex mMutex;
  qz::qzWaitCondition mWaitCondition;
  qz::Url mUrl;
  /// The synchronous path's own copy: a holder copy is one thread's.
  qz::qzMultithreadTemplateHolder<std::string> mSynchronousAccessToken;
  kvHttpResult* mResult;
  bool mRunning = true;
  /// A task handed over by `startTask` that the loop has not taken yet.
  bool mTaskWaiting = false;
};

} // namespace kv::kvimpl
