#pragma once

#include <KevraneDBAdapter/Task.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {
class VisibilityContextImplementationKevrane;
}

namespace kv::kvimpl::filtermgrprivate {

/// Sends a visibility context's solvers and configuration context
/// ("filters_searchcontextupdate"); the server recomputes the visibility
/// and nothing is read back. A solver destroyed before dispatch stops the
/// task without a query ("A solver was destroyed").
class KEVRANEDBADAPTER_EXPORT TaskVisibilityContext : public Task {
public:
  /// GUI thread: takes the context's solvers that are not excluded, in
  /// list order, and its configuration context now.
  TaskVisibilityContext(const std::string& sessionId, VisibilityContextImplementationKevrane* context,
                        bool initWithAllInstanced);

  void resolveServerSideIds(const tLiveSet& live) override;
  bool setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) override;
  void mainThreadFinalize() override;

private:
  VisibilityContextImplementationKevrane* mContext;
  std::int64_t mServerSideId = 0;
  std::vector<std::int64_t> mSolverIds;
  std::vector<std::int16_t> mSolverOrder;
  std::vector<std::int16_t> mSolverModes;
  std::int64_t mConfContextServerId = 0;
  std::vector<tObject::Handle> mSolvers;
  tObject::Handle mConfContextImpl;
  bool mInitWithAllInstanced;
};

} // namespace kv::kvimpl::filtermgrprivate
