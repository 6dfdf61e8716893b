#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {

/// The part instances of metadata documents, per document and instance
/// class with their geometry instances and box, or the leaf part instances
/// that carry given geometry instances (use-case type 4).
///
/// Threads and ownership as `UseCaseImplInterface` says.
class KEVRANEDBADAPTER_EXPORT UseCaseGetPartInstancesImpl : public UseCaseImplInterface {
public:
  UseCaseGetPartInstancesImpl();
  ~UseCaseGetPartInstancesImpl() override;

  bool prepare(const kv::client::UseCaseInterface* input) override;
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string& sessionId) override;
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                  const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                  std::string& error) override;

private:
  std::vector<std::int32_t> mIds;
  bool mByIds = false;
};

} // namespace kv::kvimpl
