#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzGenericPass.h>

#include <Wm4/ColorRGBA.h>
#include <Wm4/Vector2.h>
#include <Wm4/Vector4.h>

#include <cstdint>
#include <string>

namespace qz {
class qzCamera;
class qzScene;
class qzSoftwareRendererEngine;
} // namespace qz

namespace sr {
class srColorBuffer;
class srDrawBuffer;
class srSceneHierarchy;
class srSceneHierarchyUpdaterInterface;
} // namespace sr

namespace qz {

/// Everything the software passes hand to each other during a frame; the
/// only channel between them. Owns its draw and colour buffers, never the
/// hierarchies nor the updater. Written and read on the engine's thread.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRenderingContext : public qzGenericRenderingContext {
public:
  explicit qzSoftwareRenderingContext(qzSoftwareRendererEngine* engine);
  ~qzSoftwareRenderingContext() override;
  qzSoftwareRenderingContext(const qzSoftwareRenderingContext&) = delete;
  qzSoftwareRenderingContext& operator=(const qzSoftwareRenderingContext&) = delete;

  qzSoftwareRendererEngine* getSoftwareEngine() const;

  const qzCamera* camera = nullptr;
  qzScene* scene = nullptr;
  sr::srSceneHierarchy* sceneHierarchy = nullptr;
  sr::srSceneHierarchy* ghostSceneHierarchy = nullptr;
  sr::srSceneHierarchyUpdaterInterface* updater = nullptr;
  sr::srDrawBuffer* drawBuffer = nullptr;
  sr::srDrawBuffer* ghostDrawBuffer = nullptr;
  sr::srColorBuffer* currentFrame = nullptr;
  sr::srColorBuffer* accumulatedFrame = nullptr;
  Wm4::ColorRGBA backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
  /// Into the scene update pass's arrays, valid until it collects again.
  const Wm4::Vector4<float>* clipPlanes = nullptr;
  const std::uint32_t* planeMasks = nullptr;
  const std::uint32_t* groupSizes = nullptr;
  std::uint32_t noPlanes = 0;
  std::uint32_t noGroups = 0;
  Wm4::Vector2<float> subPixelOffset{0.0f, 0.0f};
  std::uint32_t frameIndex = 0;
  std::uint32_t noFramesToAccumulate = 25;
  std::uint32_t noThreads = 8;
  bool sceneChanged = false;
  bool lightsChanged = false;
  bool cutPlanesChanged = false;
  bool useAccumulation = true;
};

} // namespace qz
