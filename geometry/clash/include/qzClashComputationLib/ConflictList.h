#pragma once

#include <qzClashComputationLib/ConflictData.h>
#include <qzClashComputationLib/qzClashComputationLibExport.h>

#include <qzSystem/qzMutex.h>

#include <list>

namespace clash {

/// The results of one computation, appended by the worker threads in the
/// order in which they find them. pushConflict may be called from any
/// thread at once; the two accessors take no lock and are for the owner
/// while no worker runs.
class QZCLASHCOMPUTATIONLIB_EXPORT ConflictList {
public:
  ConflictList();
  ~ConflictList();
  ConflictList(const ConflictList&) = delete;
  ConflictList& operator=(const ConflictList&) = delete;

  /// Appends a copy under the list's mutex.
  void pushConflict(const ConflictData& conflict);

  const std::list<ConflictData>& getConflicts() const { return mConflicts; }
  std::list<ConflictData>& editConflicts() { return mConflicts; }

private:
  std::list<ConflictData> mConflicts;
  qz::qzMutex mMutex;
};

} // namespace clash
