#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {

/// The product-structure records above a set of leaves (use-case type 8),
/// one per instance with its parent, part, geometry instance, link,
/// placement and status bits, ordered by depth then link id. The set is,
/// first that applies: the given leaves of the build source, the given
/// solvers (even none), the visibility context of the dependencies.
///
/// Threads and ownership as `UseCaseImplInterface` says.
class KEVRANEDBADAPTER_EXPORT UseCaseGetHierarchyImpl : public UseCaseImplInterface {
public:
  UseCaseGetHierarchyImpl();
  ~UseCaseGetHierarchyImpl() override;

  bool prepare(const kv::client::UseCaseInterface* input) override;
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string& sessionId) override;
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                  const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                  std::string& error) override;

private:
  std::vector<std::int32_t> mLeafArray;
  bool mFromSolvers = false;
};

} // namespace kv::kvimpl
