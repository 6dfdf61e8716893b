#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <TaskCore/ConfInformation.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {

/// The identity cards of part instances (use-case type 5): for every level
/// from the root down to the instance, its ids, status bits, annotation
/// views, attached documents, metadata documents cut down to the active
/// configurations and the placement accumulated so far; then the box of the
/// instance's geometry.
///
/// The configuration list points into the common service's definitions,
/// which outlive every request of the build.
///
/// Threads and ownership as `UseCaseImplInterface` says.
class KEVRANEDBADAPTER_EXPORT UseCaseGetPartInstanceInfoImpl : public UseCaseImplInterface {
public:
  UseCaseGetPartInstanceInfoImpl();
  ~UseCaseGetPartInstanceInfoImpl() override;

  bool prepare(const kv::client::UseCaseInterface* input) override;
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string& sessionId) override;
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                  const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                  std::string& error) override;

private:
  std::vector<std::int32_t> mInstanceIds;
  kv::conf::tConfEffectivityList mConfs;
  bool mRetrieveAnnotationViewHeaders = false;
};

} // namespace kv::kvimpl
