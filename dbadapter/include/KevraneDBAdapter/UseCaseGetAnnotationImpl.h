#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzMutex;
}
namespace of {
class UniversalQebDriver;
}

namespace kv::kvimpl {

/// Annotation views, rasters and the world placement of part instances
/// (use-case type 7), read with one statement whose rows come in any order.
/// Every requested raster is in the answer, empty when the database has
/// none; a view that does not decode is kept as a null entry.
///
/// Views are decoded by the build's mesh driver, shared by every runner:
/// its mutex (both the filter manager's, not owned) is held only while view
/// rows are read. Threads and ownership as `UseCaseImplInterface` says.
class KEVRANEDBADAPTER_EXPORT UseCaseGetAnnotationImpl : public UseCaseImplInterface {
public:
  UseCaseGetAnnotationImpl();
  ~UseCaseGetAnnotationImpl() override;

  /// Takes the driver and its mutex from the filter manager; without one,
  /// views come back as null entries.
  bool prepare(const kv::client::UseCaseInterface* input) override;
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string& sessionId) override;
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter& converter,
                  const of::ofGeometricDbCache& geometricDbCache, const std::atomic<bool>& canceled,
                  std::string& error) override;

private:
  std::vector<std::uint32_t> mViewIds;
  std::vector<std::uint32_t> mPartInstanceIds;
  std::vector<std::int32_t> mRasterIds;
  qz::qzMutex* mMeshDriverMutex = nullptr;
  of::UniversalQebDriver* mMeshDriver = nullptr;
};

} // namespace kv::kvimpl
