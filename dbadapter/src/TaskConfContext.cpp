/*
 * Sends the active configurations of a configuration context to its server-side object and brings
 * back the geometry instances the answer stands for. The constructor takes the configurations from
 * the client object, the server id is added when ids are resolved, and the query setup binds both.
 * The returned ranges are converted into mResult, which goes to the context together with the
 * error text.
 */
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/TaskConfContext.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include <TaskCore/ConfContext.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

namespace kv::kvimpl::filtermgrprivate {

TaskConfContext::TaskConfContext(const std::string& sessionId, ConfContextImplementationKevrane* context)
    : Task(TT_ConfCtxUpdate, false, sessionId, context), mContext(context) {
  if (const kv::client::ConfContext* client = context->getConfContext()) mActiveConfs = client->getActiveConfs();
}

void TaskConfContext::resolveServerSideIds(const tLiveSet&) {
  mServerSideId = std::int64_t(mObject->getServerSideId());
}

bool TaskConfContext::setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) {
  rowByRow = false;
  using namespace qz::pg;
  const bool set = query.setStatement(makeStatement("conf_contextupdate($1,$2)"), {PG_INT8, PG_TEXT_ARRAY}, false) &&
                   query.setParameterValueAsInt64(1, mServerSideId) &&
                   query.setParameterValueAsTextArray(2, mActiveConfs);
  // Swapping with an empty vector gives the memory back, which clear() need not do. The
  // configurations are gone afterwards, so the task can be set up only once.
  std::vector<std::string>().swap(mActiveConfs);
  return set;
}

void TaskConfContext::processResultImpl(kvGenericResult& result) {
  std::vector<std::int32_t> ranges;
  // The tests run left to right, so the type and value of column 0 are read only once exactly one
  // row and one column are known to exist.
  if (!result.isValid() || result.getColumnCount() != 1 || result.getRowCount() != 1 ||
      result.getColumnType(0) != qz::pg::PG_INT4_ARRAY || !result.getValueAsInt32Array(0, 0, ranges)) {
    mErrorMessage = "Unexpected configuration context result";
    return;
  }
  if (!editConverter().getGeomIdFromInstanceIdArray(ranges, kv::client::InstanceIdToGeomIdConverter::RangeArray,
                                                    mResult))
    mResult.clearAll();
}

void TaskConfContext::mainThreadFinalize() { mContext->setConfCtxResult(mResult, mErrorMessage); }

} // namespace kv::kvimpl::filtermgrprivate
