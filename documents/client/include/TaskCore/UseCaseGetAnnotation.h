#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/TypedId.h>
#include <TaskCore/UseCaseInterface.h>

#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzPointer.h>

#include <QByteArray>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::client {

/// Annotation views, the rasters they use and the absolute placements of
/// the part instances that carry them. The inputs are copies. No
/// dependency.
class TASKCORE_EXPORT UseCaseGetAnnotation : public UseCaseInterface {
public:
  struct TASKCORE_EXPORT tGetAnnotationResult {
    /// A view that could not be loaded keeps its entry with a null pointer.
    std::map<std::uint32_t, qz::qzPointer<qz::qzAnnotationView>> views;
    std::map<tPartInstanceId, qz::qzGenericTransformation<float>> instanceTransformations;
    /// Bytes and file extension, per raster id.
    std::map<std::uint32_t, std::pair<QByteArray, std::string>> rasters;
  };

  UseCaseGetAnnotation();
  ~UseCaseGetAnnotation() override;
  UseCaseInterface* cloneUseCase() const override;
  void mergeWith(UseCaseInterface* other) override;

  void setInputData(const std::vector<std::uint32_t>& viewIds, const tPIIDVector& partInstances,
                    const std::vector<std::uint32_t>& rasters);
  const std::vector<std::uint32_t>& getViewIds() const { return mViewIds; }
  const tPIIDVector& getPartInstances() const { return mPartInstances; }
  const std::vector<std::uint32_t>& getRasters() const { return mRasters; }
  const tGetAnnotationResult& getResult() const { return mResult; }
  tGetAnnotationResult& editResult() { return mResult; }

private:
  std::vector<std::uint32_t> mViewIds;
  tPIIDVector mPartInstances;
  std::vector<std::uint32_t> mRasters;
  tGetAnnotationResult mResult;
};

} // namespace kv::client
