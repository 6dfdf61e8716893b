#pragma once

#include <KevraneDBAdapter/Task.h>

#include <TaskCore/IdVectors.h>

namespace kv::kvimpl {
class ConfContextImplementationKevrane;
}

namespace kv::kvimpl::filtermgrprivate {

/// Sends a configuration context's active configurations
/// ("conf_contextupdate") and reads back the ranges of part instances they
/// select, as geometry instances.
class KEVRANEDBADAPTER_EXPORT TaskConfContext : public Task {
public:
  /// Copies the context's active configurations now.
  TaskConfContext(const std::string& sessionId, ConfContextImplementationKevrane* context);

  bool setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) override;
  void processResultImpl(kvGenericResult& result) override;
  void resolveServerSideIds(const tLiveSet& live) override;
  void mainThreadFinalize() override;

private:
  ConfContextImplementationKevrane* mContext;
  std::int64_t mServerSideId = 0;
  kv::tGIIDVector mResult;
  std::vector<std::string> mActiveConfs;
};

} // namespace kv::kvimpl::filtermgrprivate
