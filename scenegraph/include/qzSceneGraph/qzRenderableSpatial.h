#pragma once

#include <qzSceneGraph/qzDescriptionInterface.h>
#include <qzSceneGraph/qzSpatial.h>

#include <vector>

namespace qz {

class qzDynamicLoadingResource;

/// The spatial the renderers draw: its shader-feature description and the
/// marks that tell whether its resources are ready. Stores nothing more in
/// a stream; the marks are neither cloned nor saved.
class QZSCENEGRAPH_EXPORT qzRenderableSpatial : public qzSpatial, public qzDescriptionInterface {
public:
  static const qzRtti TYPE;

  ~qzRenderableSpatial() override;
  const qzRtti& GetType() const override;
  bool PostLink() override;
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;

  /// Computes the CPU-side mark (false) or the GPU-side mark (true).
  virtual void checkRenderable(bool gpu) = 0;
  /// Empties `resources`, then appends this renderable's resources.
  virtual void getResources(std::vector<qzDynamicLoadingResource*>& resources) const = 0;

  /// The CPU-side mark for true, the GPU-side mark for false.
  bool isRenderable(bool cpu) const { return cpu ? mCPURenderable : mGPURenderable; }
  bool areResourcesUpToDate() const { return mResourcesUpToDate; }
  void setResourcesUpToDate(bool upToDate) { mResourcesUpToDate = upToDate; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzRenderableSpatial() = default;

  std::int32_t mReserved = 0;
  bool mCPURenderable = false;
  bool mGPURenderable = false;
  bool mResourcesUpToDate = false;
};

} // namespace qz
