#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {

/// The geometry instances under one part, or under a set of part instances
/// (use-case type 3). Asked against the build data alone.
///
/// Threads and ownership as `UseCaseImplInterface` says.
class KEVRANEDBADAPTER_EXPORT UseCaseGetGeometryInstancesImpl : public UseCaseImplInterface {
public:
  UseCaseGetGeometryInstancesImpl();
  ~UseCaseGetGeometryInstancesImpl() override;

  bool prepare(const kv::client::UseCaseInterface* input) override;
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string& sessionId) override;
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                  const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                  std::string& error) override;

private:
  std::vector<std::int32_t> mInstanceIds;
  std::uint32_t mPartId = 0;
  bool mByPart = false;
};

} // namespace kv::kvimpl
