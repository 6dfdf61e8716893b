/*
 * Solves a tree of filters on the server and turns the answer into geometry instances, part
 * instances and counts. The constructor flattens the tree into pairs of filter and operation code,
 * keeping handles because a filter may be gone before its id is needed. Those handles are later
 * exchanged for server ids against the set of live objects and bound to the statement. One integer
 * array comes back and feeds all the results, which are delivered to the solver together with the
 * error text.
 */
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/FilterSolverImplementationKevrane.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/TaskSolver.h>
#include <KevraneDBAdapter/VisibilityContextImplementationKevrane.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include "ImplementationLookup.h"
#include "SolverFilterFlattener.h"
#include "SolverResultReader.h"

#include <TaskCore/ConfContext.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/VisibilityContext.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

namespace kv::kvimpl::filtermgrprivate {

// A solver without a client object yields a task with no filters and no contexts. A missing root
// filter leaves out only the filters; the contexts are still taken.
TaskSolver::TaskSolver(const std::string& sessionId, FilterSolverImplementationKevrane* solver,
                       const kv::client::Filter* allFilter, bool withPartInstances)
    : Task(TT_SolverUpdate, false, sessionId, solver), mSolver(solver), mWithPartInstances(withPartInstances) {
  const kv::client::FilterSolver* client = solver->getSolver();
  if (!client) return;
  if (const kv::client::FilterSet* root = client->getRootFilter()) {
    SolverFilterFlattener::tFilterPairs pairs;
    // The pairs are taken over only when the whole tree could be flattened, so a failure never
    // leaves half a tree in mFilterPairs. Flatten receives mErrorMessage to state the reason.
    if (SolverFilterFlattener::Flatten(*root, allFilter, pairs, mErrorMessage)) {
      mFilterPairs.reserve(pairs.size());
      for (const auto& [filter, code] : pairs) mFilterPairs.emplace_back(tObject::Handle(filter), code);
    }
  }
  mConfContextImpl = tObject::Handle(FirstImplementationOf<ConfContextImplementationKevrane>(client->getConfContext()));
  mVisibilityContextImpl =
      tObject::Handle(FirstImplementationOf<VisibilityContextImplementationKevrane>(client->getVisibilityContext()));
}

// Fills ids and operation codes in step, so that the same index means the same filter in both
// arrays. Two filters with server ids 10 and 11 and codes 1 and 3 give {10, 11} and {1, 3}, in the
// order of the flattened tree.
void TaskSolver::resolveServerSideIds(const tLiveSet& live) {
  mServerSideId = std::int64_t(mObject->getServerSideId());
  mFilterIds.reserve(mFilterPairs.size());
  mOperationCodes.reserve(mFilterPairs.size());
  for (const auto& [handle, code] : mFilterPairs) {
    const tObject* filter = handle.get(live);
    if (!filter) {
      // The loop stops at the first lost filter with both arrays cut short; the message is what
      // tells them from a complete list.
      mErrorMessage = "A filter is missing";
      break;
    }
    mFilterIds.push_back(std::int64_t(filter->getServerSideId()));
    mOperationCodes.push_back(std::int16_t(code));
  }
  std::vector<std::pair<tObject::Handle, std::uint16_t>>().swap(mFilterPairs);
  // One context at most: the visibility context carries its own
  // configuration.
  mVisibilityContextServerId = LiveServerSideId(mVisibilityContextImpl, live);
  if (mVisibilityContextServerId == 0) mConfContextServerId = LiveServerSideId(mConfContextImpl, live);
}

bool TaskSolver::setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) {
  rowByRow = false;
  using namespace qz::pg;
  const bool set =
      query.setStatement(makeStatement("filters_solve($1,$2,$3,$4,$5);"),
                         {PG_INT8, PG_INT8_ARRAY, PG_INT2_ARRAY, PG_INT8, PG_INT8}, false) &&
      query.setParameterValueAsInt64(1, mServerSideId) && query.setParameterValueAsInt64Array(2, mFilterIds) &&
      query.setParameterValueAsInt16Array(3, mOperationCodes) &&
      query.setParameterValueAsInt64(4, mConfContextServerId) &&
      query.setParameterValueAsInt64(5, mVisibilityContextServerId);
  // Both arrays are released whether or not the setup succeeded. The filter pairs they came from
  // are gone as well, so a task can be set up only once.
  std::vector<std::int64_t>().swap(mFilterIds);
  std::vector<std::int16_t>().swap(mOperationCodes);
  return set;
}

void TaskSolver::processResultImpl(kvGenericResult& result) {
  // An answer of another shape is a failed solve, never an empty one.
  std::vector<std::int32_t> array;
  if (!result.isValid() || result.getColumnCount() != 1 || result.getRowCount() != 1 ||
      result.getColumnType(0) != qz::pg::PG_INT4_ARRAY || !result.getValueAsInt32Array(0, 0, array)) {
    mErrorMessage = "Unexpected solver result";
    return;
  }
  if (mWithPartInstances) {
    // More ids than the build has part instances cannot be a true answer,
    // however few values stand for them.
    SolverResultReader::DecodePartInstances(array, mPartInstances.editList(kv::BuildSource),
                                            SolverResultReader::MaxIdCount(editConverter()));
  }
  // The first value of the answer serves as the part instance count. An empty array or a negative
  // first value counts as 0, which keeps the cast to unsigned from wrapping: 5 in front gives 5,
  // -3 gives 0.
  mPartInstanceCount = array.empty() || array[0] < 0 ? 0 : std::uint32_t(array[0]);
  // Reset before the conversion because a failure returns early and the sum below adds to it. Ids
  // beyond the triangle table add nothing: with the table {10, 20, 30}, ids 0, 2 and 5 give 10 +
  // 30 = 40. Without a table the count stays 0.
  mTriangleCount = 0;
  if (!editConverter().getGeomIdFromInstanceIdArray(array, kv::client::InstanceIdToGeomIdConverter::MixedArray,
                                                    mGeometryInstances)) {
    mGeometryInstances.clearAll();
    return;
  }
  // Each geometry instance is drawn once, however many part instances of
  // the answer share it: its triangles count once.
  if (const std::vector<std::uint32_t>* triangles = getTrianglesPerGeomId())
    for (std::uint32_t geometryId : mGeometryInstances.getList(kv::BuildSource))
      if (geometryId < triangles->size()) mTriangleCount += (*triangles)[geometryId];
}

// Results and error text travel in one call, so the solver hears of a failed solve by the same
// route as of a good one.
void TaskSolver::mainThreadFinalize() {
  mSolver->setSolverResult(mGeometryInstances, mPartInstances, mPartInstanceCount, mTriangleCount, mErrorMessage);
}

} // namespace kv::kvimpl::filtermgrprivate
