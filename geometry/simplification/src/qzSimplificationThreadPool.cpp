/*
 * Feeds borrowed tasks from one shared queue to a fixed set of threads, each looping until take
 * returns false.
 */
#include "qzSimplificationThreadPool.h"

#include <algorithm>

// Joined here, while the derived object that run works on still exists.
qzSimplificationWorker::~qzSimplificationWorker() { waitThread(); }

void qzSimplificationWorker::run() {
  qz::qzRunnable* task = nullptr;
  while (mPool.mTasks.take(task)) task->run();
}

qzSimplificationThreadPool::qzSimplificationThreadPool(std::uint32_t workerCount) {
  const std::uint32_t count = std::max<std::uint32_t>(workerCount, 1);
  mWorkers.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) mWorkers.push_back(std::make_unique<qzSimplificationWorker>(*this));
}

qzSimplificationThreadPool::~qzSimplificationThreadPool() { stop(); }

void qzSimplificationThreadPool::start() {
  for (auto& worker : mWorkers) worker->startThread("qzSimplificationWorker");
}

void qzSimplificationThreadPool::addTask(qz::qzRunnable* task) { mTasks.push(task); }

void qzSimplificationThreadPool::stop() {
  // Stopped before the joins: a worker blocked in take would otherwise never end.
  mTasks.stop();
  for (auto& worker : mWorkers) worker->waitThread();
}
