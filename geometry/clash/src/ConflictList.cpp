/*
 * Appends conflicts under a mutex, so that several worker threads can share one list.
 */
#include <qzClashComputationLib/ConflictList.h>

#include <qzSystem/qzMutexLocker.h>

namespace clash {

ConflictList::ConflictList() = default;
ConflictList::~ConflictList() = default;

void ConflictList::pushConflict(const ConflictData& conflict) {
  qz::qzMutexLocker lock(mMutex);
  mConflicts.push_back(conflict);
}

} // namespace clash
