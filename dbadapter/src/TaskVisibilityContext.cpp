/*
 * Updates a visibility context on the server with its solvers, its configuration context and one
 * flag. The constructor collects handles of the solvers that are not excluded. Resolving turns
 * them into parallel arrays of ids, order numbers and modes, which the setup binds and then
 * releases. At the end the context is told that the update is over, whatever its outcome.
 */
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/FilterSolverImplementationKevrane.h>
#include <KevraneDBAdapter/TaskVisibilityContext.h>
#include <KevraneDBAdapter/VisibilityContextImplementationKevrane.h>

#include "ImplementationLookup.h"

#include <TaskCore/ConfContext.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/VisibilityContext.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::kvimpl::filtermgrprivate {

TaskVisibilityContext::TaskVisibilityContext(const std::string& sessionId,
                                             VisibilityContextImplementationKevrane* context,
                                             bool initWithAllInstanced)
    : Task(TT_VisibilityCtxUpdate, false, sessionId, context), mContext(context),
      mInitWithAllInstanced(initWithAllInstanced) {
  const kv::client::VisibilityContext* client = context->getVisibilityContext();
  if (!client) return;
  for (const kv::client::VisibilityContext::tSolver& entry : client->getSolvers()) {
    // Excluded entries are passed over, as are solvers for which no implementation is found, so
    // mSolvers can be shorter than the client's list.
    if (entry.excluded) continue;
    if (const auto* solver = FirstImplementationOf<FilterSolverImplementationKevrane>(entry.solver))
      mSolvers.emplace_back(solver);
  }
  mConfContextImpl = tObject::Handle(FirstImplementationOf<ConfContextImplementationKevrane>(client->getConfContext()));
}

// Numbers the solvers from 1 in the order of the client's list and gives each the mode 1: server
// ids 21, 22 and 23 come with the order {1, 2, 3} and the modes {1, 1, 1}.
void TaskVisibilityContext::resolveServerSideIds(const tLiveSet& live) {
  mServerSideId = std::int64_t(mObject->getServerSideId());
  std::int16_t number = 0;
  for (const tObject::Handle& handle : mSolvers) {
    ++number;
    const tObject* solver = handle.get(live);
    if (!solver) {
      mErrorMessage = "A solver was destroyed";
      // One lost solver voids all the ids gathered so far, since an update with only some of the
      // solvers would describe a different context.
      mSolverIds.clear();
      break;
    }
    mSolverIds.push_back(std::int64_t(solver->getServerSideId()));
    mSolverOrder.push_back(number);
    mSolverModes.push_back(1);
  }
  // Only the ids are needed from here on, so the memory of the handles is given back.
  std::vector<tObject::Handle>().swap(mSolvers);
  mConfContextServerId = LiveServerSideId(mConfContextImpl, live);
}

bool TaskVisibilityContext::setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) {
  rowByRow = false;
  using namespace qz::pg;
  // Modes go to $3 and order numbers to $4, the reverse of the sequence in which they are filled.
  // Both are PG_INT2_ARRAY, so the type list would not reveal an exchange of the two. The chain
  // stops at the first call that fails.
  const bool set =
      query.setStatement(makeStatement("filters_searchcontextupdate($1,$2,$3,$4,$5,$6)"),
                         {PG_INT8, PG_INT8_ARRAY, PG_INT2_ARRAY, PG_INT2_ARRAY, PG_INT8, PG_BOOL}, false) &&
      query.setParameterValueAsInt64(1, mServerSideId) && query.setParameterValueAsInt64Array(2, mSolverIds) &&
      query.setParameterValueAsInt16Array(3, mSolverModes) && query.setParameterValueAsInt16Array(4, mSolverOrder) &&
      query.setParameterValueAsInt64(5, mConfContextServerId) &&
      query.setParameterValueAsBoolean(6, mInitWithAllInstanced);
  // The arrays are emptied on failure too, and the handles behind them are already gone, so the
  // setup cannot be repeated on this task.
  std::vector<std::int64_t>().swap(mSolverIds);
  std::vector<std::int16_t>().swap(mSolverModes);
  std::vector<std::int16_t>().swap(mSolverOrder);
  return set;
}

// An error is only logged here; onVisibilityDone takes no outcome and is called in either case, so
// the context learns of the end of a failed update as well.
void TaskVisibilityContext::mainThreadFinalize() {
  if (!mErrorMessage.empty())
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "Fail to update filter context " << mErrorMessage;
  mContext->onVisibilityDone();
}

} // namespace kv::kvimpl::filtermgrprivate
