#pragma once

#include <KevraneDBAdapter/Task.h>

#include <TaskCore/IdVectors.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace kv::client {
class Filter;
}

namespace kv::kvimpl {
class FilterSolverImplementationKevrane;
}

namespace kv::kvimpl::filtermgrprivate {

/// Evaluates a filter solver's whole tree in one statement
/// ("filters_solve"): the tree is flattened into (filter, operation code)
/// pairs when the task is built, each filter is replaced by its server id
/// at dispatch, and the one mix array of part instances that comes back is
/// turned into geometry instances with their triangle count.
///
/// A tree that cannot be flattened, or a filter gone by dispatch, ends the
/// task without a query and hands the solver the error with empty lists.
class KEVRANEDBADAPTER_EXPORT TaskSolver : public Task {
public:
  /// GUI thread: reads the solver's tree and contexts now. `allFilter` is
  /// what an inverted set is taken from (may be null: an inverted set then
  /// fails the flattening).
  TaskSolver(const std::string& sessionId, FilterSolverImplementationKevrane* solver,
             const kv::client::Filter* allFilter, bool withPartInstances);

  void resolveServerSideIds(const tLiveSet& live) override;
  bool setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) override;
  void processResultImpl(kvGenericResult& result) override;
  void mainThreadFinalize() override;

private:
  FilterSolverImplementationKevrane* mSolver;
  std::int64_t mServerSideId = 0;
  // The filters' server-side objects, tested against the live set before
  // they are read: a filter may be destroyed before dispatch.
  std::vector<std::pair<tObject::Handle, std::uint16_t>> mFilterPairs;
  tObject::Handle mConfContextImpl;
  tObject::Handle mVisibilityContextImpl;
  std::vector<std::int64_t> mFilterIds;
  std::vector<std::int16_t> mOperationCodes;
  std::int64_t mConfContextServerId = 0;
  std::int64_t mVisibilityContextServerId = 0;
  kv::tGIIDVector mGeometryInstances;
  kv::tPIIDVector mPartInstances;
  std::uint64_t mTriangleCount = 0;
  std::uint32_t mPartInstanceCount = 0;
  bool mWithPartInstances;
};

} // namespace kv::kvimpl::filtermgrprivate
