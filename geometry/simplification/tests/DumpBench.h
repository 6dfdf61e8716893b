#pragma once

// Dump records written by the real disk writer from cost logs a test
// chooses, without running a pass.

#include "qzAsynchronousDiskWriter.h"
#include "qzJobScheduler.h"
#include "tDumpedCostList.h"
#include "tJobLimits.h"
#include "tPassParameters.h"

#include <fstream>
#include <memory>
#include <vector>

namespace passtest {

/// A writer over a scheduler that never runs: the writer's posts stay in
/// its queue, and the test owns the batch and the job.
struct DumpBench {
  MultiPassSimplification::tJobLimits limits;
  MultiPassSimplification::tPassParameters parameters;
  std::unique_ptr<qzJobScheduler> scheduler;
  std::unique_ptr<qzAsynchronousDiskWriter> writer;
  qzJobScheduler::tMeshBatch batch;
  qzJobScheduler::tJob job;
  std::vector<MultiPassSimplification::tDumpedCostList> lists;

  DumpBench(std::fstream& stream, const std::vector<MultiPassSimplification::tCostLog>& logs,
            qz::qzProgressNotifierInterface* notifier = nullptr)
      : lists(logs.size()) {
    parameters.setFirstPass(true);
    parameters.mDumpStream = &stream;
    parameters.mProgressNotifier = notifier;
    scheduler = std::make_unique<qzJobScheduler>(nullptr, limits, parameters);
    writer = std::make_unique<qzAsynchronousDiskWriter>(*scheduler);
    job.mBatch = &batch;
    job.mMeshes.resize(logs.size());
    for (std::size_t i = 0; i < logs.size(); ++i) {
      batch.mEntries.push_back({});
      job.mMeshes[i].mOwnedCostLog = std::make_unique<MultiPassSimplification::tCostLog>(logs[i]);
      job.mMeshes[i].mCostLog = job.mMeshes[i].mOwnedCostLog.get();
      job.mMeshes[i].mDumpedCostList = &lists[i];
    }
  }
  void dump() { writer->dumpEdgeCosts(&batch, job); }
};

} // namespace passtest
