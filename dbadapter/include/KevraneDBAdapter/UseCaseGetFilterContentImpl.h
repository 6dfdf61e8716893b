#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::kvimpl {

/// The part instances and geometry instances that one filter selects in the
/// caller's visibility and configuration contexts (use-case type 9). Without
/// a filter the server function runs with no filter function and answers
/// its own default.
///
/// Threads and ownership as `UseCaseImplInterface` says.
class KEVRANEDBADAPTER_EXPORT UseCaseGetFilterContentImpl : public UseCaseImplInterface {
public:
  UseCaseGetFilterContentImpl();
  ~UseCaseGetFilterContentImpl() override;

  bool prepare(const kv::client::UseCaseInterface* input) override;
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string& sessionId) override;
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                  const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                  std::string& error) override;

private:
  std::string mFunctionName;
  std::vector<std::vector<char>> mFunctionParameters;
};

} // namespace kv::kvimpl
