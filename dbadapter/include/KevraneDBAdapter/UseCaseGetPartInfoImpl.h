#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {

/// The metadata documents of parts, links and instance-metadata entries
/// (use-case type 6), each kept as its JSON object with "id" added when the
/// document has none.
///
/// Threads and ownership as `UseCaseImplInterface` says.
class KEVRANEDBADAPTER_EXPORT UseCaseGetPartInfoImpl : public UseCaseImplInterface {
public:
  UseCaseGetPartInfoImpl();
  ~UseCaseGetPartInfoImpl() override;

  bool prepare(const kv::client::UseCaseInterface* input) override;
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string& sessionId) override;
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                  const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                  std::string& error) override;

private:
  std::vector<std::int32_t> mPartIds;
  std::vector<std::int32_t> mLinkIds;
  std::vector<std::int32_t> mInstanceMdIds;
};

} // namespace kv::kvimpl
