#pragma once

#include <KevraneDBAdapter/Task.h>

namespace kv::kvimpl::filtermgrprivate {

/// Creates the server-side object of a newly registered implementation and
/// stores the id the server gives it; the manager's own init task runs no
/// query and only counts in the statistics.
class KEVRANEDBADAPTER_EXPORT TaskInit : public Task {
public:
  /// `type` is one of the init codes; `sqlFunctionName` is used by filters
  /// only and must be a name of the filter-function table.
  TaskInit(std::int32_t type, const std::string& sessionId, tObject* object,
           const std::string& sqlFunctionName = std::string());

  bool setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) override;
  void processResultImpl(kvGenericResult& result) override;
  void onFinalizeLocked(const tLiveSet& live) override;
  void onQueryFinished(std::int32_t code, const std::string& message, std::int64_t sentBytes,
                       std::int64_t receivedBytes) override;

  std::int64_t getServerSideIdResult() const { return mServerSideId; }

private:
  std::int64_t mServerSideId = 0;
  std::string mSqlFunctionName;
};

} // namespace kv::kvimpl::filtermgrprivate
