/*
 * Creates the server-side counterpart of a client object and records the id the server returns for
 * it. The task type selects the creating function, the single value of the answer becomes
 * mServerSideId, and the finalizing step writes that id to the object.
 */
#include <KevraneDBAdapter/TaskInit.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace kv::kvimpl::filtermgrprivate {

TaskInit::TaskInit(std::int32_t type, const std::string& sessionId, tObject* object,
                   const std::string& sqlFunctionName)
    : Task(type, type == TT_ManagerInit, sessionId, object), mSqlFunctionName(sqlFunctionName) {}

bool TaskInit::setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) {
  rowByRow = false;
  std::string call;
  switch (mType) {
  case TT_FilterInit:
    // The name comes from the fixed table of filter functions, never from
    // outside input: it may stand in the statement as a literal.
    call = "filters_createfilter('" + mSqlFunctionName + "')";
    break;
  case TT_SolverInit: call = "filters_createsolver()"; break;
  case TT_VisibilityCtxInit: call = "filters_createvisibilitycontext()"; break;
  case TT_ConfCtxInit: call = "conf_createconfcontext()"; break;
  // Any other type, TT_ManagerInit included, has no creating function here and fails the setup.
  default: return false;
  }
  return query.setStatement(makeStatement(call), {}, false);
}

void TaskInit::processResultImpl(kvGenericResult& result) {
  // A result of another shape leaves mServerSideId untouched; if it is still 0, onQueryFinished
  // reports the failure.
  if (result.getRowCount() == 1 && result.getColumnCount() == 1) mServerSideId = result.getValueAsInt64(0, 0);
}

void TaskInit::onFinalizeLocked(const tLiveSet&) {
  // Without an object there is nothing to hold the id, so it is dropped.
  if (mObject) setServerSideId(*mObject, std::uint64_t(mServerSideId));
}

void TaskInit::onQueryFinished(std::int32_t code, const std::string& message, std::int64_t, std::int64_t) {
  // The id decides, not the code alone: a query that ends with code 0 but brought no id is logged
  // too. Codes 4 and 5 stay silent.
  if (code != 4 && code != 5 && mServerSideId == 0)
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr())
        << "Fail to initialize server side object (" << formatTaskTypeName(mType) << ") " << message;
}

} // namespace kv::kvimpl::filtermgrprivate
