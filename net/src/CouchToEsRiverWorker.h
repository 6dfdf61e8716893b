#pragma once

// The worker threads of the river: each takes a batch of one database's
// queued changes, fetches the documents, writes them with `_bulk` requests
// and moves the checkpoint.

#include "CouchToEsRiverRegistry.h"

#include <HttpKit/CouchToEsRiver.h>
#include <qzSystem/qzThread.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz::couch {

/// Created, numbered and started by the manager; its job fields and flags
/// are guarded by the manager's lock (the cancel flag is also read without
/// it, atomically, by the transfers it stops).
class HTTPKIT_NO_EXPORT CouchToEsRiverManager::Worker : public qz::qzThread {
public:
  Worker(CouchToEsRiverManager* manager, int number);
  /// Cancels the job, stops the thread and waits for it.
  ~Worker() override;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  /// The job's database, empty while idle, and its generation when taken.
  std::string mJobDb;
  std::uint64_t mJobGeneration = 0;
  const int mNumber;
  bool mCancel = false;
  bool mStop = false;

protected:
  void run() override;

private:
  struct Connections;
  struct Job;
  CouchToEsRiverManager* const mManager;
  std::unique_ptr<Connections> mConnections;

  bool takeJob(Job& job);
  void processJob(Job& job);
  /// False when the job's database went (removed, redefined or cancelled).
  bool jobValid() const;
  impl::SourceDb* jobDb() const;
  void releaseJob(Job& job, bool failed);
};

} // namespace qz::couch
