#include "qzSimplificationTask.h"

#include <qzSimplificationLib/MultiPassSimplification.h>

#include <new>

using namespace MultiPassSimplification;

void qzSimplificationTask::run() {
  qzJobScheduler::tMeshBatch* batch = mJob.mBatch;
  const std::size_t count = batch->mEntries.size();
  for (std::size_t i = 0; i < count && i < mJob.mMeshes.size(); ++i) {
    qzJobScheduler::tJobMesh& record = mJob.mMeshes[i];
    if (mScheduler.isCancelled()) {
      record.mOutput.resultFlags |= RESULT_CANCELED;
      break;
    }
    try {
      record.mOutput.resultFlags |= simplify(*batch->mEntries[i].mMesh, record);
    } catch (const std::bad_alloc&) {
      record.mOutput.resultFlags |= RESULT_OUT_OF_MEMORY;
    } catch (...) {
      record.mOutput.resultFlags |= RESULT_UNSPECIFIED_ERROR;
    }
  }
  // The scheduler may delete this task as soon as the post is in: nothing
  // of it is touched afterwards.
  mScheduler.postTaskDone(batch);
}
