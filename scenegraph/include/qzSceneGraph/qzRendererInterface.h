#pragma once

#include <qzSceneGraph/qzDynamicLoadingResourceHandler.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <map>

namespace qz {

class qzDynamicLoadingResource;
class qzHardwareRendererInterface;
class qzPhysicalTextureId;

/// The renderer-facing statics of the scene graph: the process-wide hardware
/// renderer, and the synchronous CPU load and delete of dynamic-loading
/// resources. Main thread (the thread that owns the scene).
class QZSCENEGRAPH_EXPORT qzRendererInterface {
public:
  virtual ~qzRendererInterface();

  /// Not owned; null uninstalls.
  static void SetHardwareRenderer(qzHardwareRendererInterface* renderer);
  static qzHardwareRendererInterface* GetHardwareRenderer();
  /// The installed renderer's initialize or finalize; nothing without one.
  static void InitializeRenderer();
  static void FinalizeRenderer();

  /// Reads the resource's CPU data on the calling thread through its class's
  /// CPU load builder, unless it is controlled by the background loader or
  /// already present. RET_OK in every case; a failed read leaves the data
  /// absent (see the resource's last load code).
  static qzDynamicLoadingResourceHandler::ReturnCode LoadCPUData(qzDynamicLoadingResource* resource);
  /// Frees the CPU data of a resource that is not controlled, when present;
  /// without `force` only data that can be read back from a file. RET_OK.
  static qzDynamicLoadingResourceHandler::ReturnCode DeleteCPUData(qzDynamicLoadingResource* resource, bool force);

private:
  static qzHardwareRendererInterface* msHardwareRenderer;
};

class qzStatisticsCollector;

/// The GPU side a rendering library installs (see qzRendererInterface). This
/// library calls only what is declared here; the rendering libraries add the
/// drawing operations.
class QZSCENEGRAPH_EXPORT qzHardwareRendererInterface {
public:
  /// The collector is not owned.
  explicit qzHardwareRendererInterface(qzStatisticsCollector* statistics = nullptr);
  virtual ~qzHardwareRendererInterface();
  qzHardwareRendererInterface(const qzHardwareRendererInterface&) = delete;
  qzHardwareRendererInterface& operator=(const qzHardwareRendererInterface&) = delete;

  virtual void initializeHardwareRenderer() = 0;
  virtual void finalizeHardwareRenderer();
  /// Uploads the resource's data to the GPU.
  virtual bool loadGPUData(qzDynamicLoadingResource* resource, bool flag) = 0;
  /// Drops the GPU copy, so that it is uploaded again before its next use.
  virtual bool deleteGPUData(qzDynamicLoadingResource* resource) = 0;

  qzStatisticsCollector* getStatisticsCollector() const { return mStatistics; }

  /// The GPU textures shared by textures, by key (base type and image, see
  /// qzTexture::getPhysicalIdIndex). The renderer owns the map and holds a
  /// reference on each entry.
  using tTextureMap = std::map<std::uint64_t, qzPointer<qzPhysicalTextureId>>;
  tTextureMap& editTextureMap() { return mTextureMap; }
  const tTextureMap& getTextureMap() const { return mTextureMap; }

private:
  qzStatisticsCollector* mStatistics;
  tTextureMap mTextureMap;
};

} // namespace qz
