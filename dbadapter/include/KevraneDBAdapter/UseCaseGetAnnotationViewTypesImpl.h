#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

namespace kv::kvimpl {

/// The build's annotation view types, name to id (use-case type 1); a name
/// given twice keeps the id of its last row.
///
/// Threads and ownership as `UseCaseImplInterface` says.
class KEVRANEDBADAPTER_EXPORT UseCaseGetAnnotationViewTypesImpl : public UseCaseImplInterface {
public:
  UseCaseGetAnnotationViewTypesImpl();
  ~UseCaseGetAnnotationViewTypesImpl() override;

  bool prepare(const kv::client::UseCaseInterface* input) override;
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string& sessionId) override;
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                  const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                  std::string& error) override;
};

} // namespace kv::kvimpl
