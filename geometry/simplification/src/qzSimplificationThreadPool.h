#pragma once

#include "qzBlockingQueue.h"

#include <qzSystem/qzRunnable.h>
#include <qzSystem/qzThread.h>

#include <cstdint>
#include <memory>
#include <vector>

class qzSimplificationThreadPool;

/// One worker of the pool: takes tasks in FIFO order and runs them with no
/// lock held, until the pool stops.
class qzSimplificationWorker : public qz::qzThread {
public:
  explicit qzSimplificationWorker(qzSimplificationThreadPool& pool) : mPool(pool) {}
  ~qzSimplificationWorker() override;

protected:
  void run() override;

private:
  qzSimplificationThreadPool& mPool;
};

/// The workers of a simplification pass. Tasks are borrowed: the pool never
/// deletes one, and whoever added a task keeps it alive until its `run` has
/// told it that it is done. `addTask` may be called from any thread;
/// `start`, `stop` and the destructor by the owner.
class qzSimplificationThreadPool {
public:
  /// At least one worker; nothing is started.
  explicit qzSimplificationThreadPool(std::uint32_t workerCount);
  /// Stops and joins the workers; tasks still queued are not run.
  virtual ~qzSimplificationThreadPool();
  qzSimplificationThreadPool(const qzSimplificationThreadPool&) = delete;
  qzSimplificationThreadPool& operator=(const qzSimplificationThreadPool&) = delete;

  void start();
  void addTask(qz::qzRunnable* task);
  /// Returns once every worker has ended.
  void stop();
  std::size_t getWorkerCount() const { return mWorkers.size(); }

private:
  friend class qzSimplificationWorker;

  MultiPassSimplification::qzBlockingQueue<qz::qzRunnable*> mTasks;
  std::vector<std::unique_ptr<qzSimplificationWorker>> mWorkers;
};
