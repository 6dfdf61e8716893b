#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz {
class qzGenericPassPipeline;
template <class T> class qzCatalog;
class qzImage;
class qzLODPolicy;
class qzObject;
class qzSoftwareRenderingContext;
} // namespace qz

namespace sr {
class srColorBuffer;
class srGhostGeometrySelector;
class srSceneHierarchy;
class srStandardSceneHierarchyUpdater;
} // namespace sr

namespace qz {

/// The engine that draws on the processor alone. Progressive: while nothing
/// changes each tick draws the view again at another sub-pixel offset and
/// averages it in, until `noFramesToAccumulate` frames are in; then ticks
/// draw nothing. Every operation runs on the facade's thread; no lock.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererEngine : public qzEngineInterface {
public:
  qzSoftwareRendererEngine();
  ~qzSoftwareRendererEngine() override;

  /// Bit 0 adds contouring, bit 1 the ghost layer. Activates "standard"
  /// when no configuration is active yet, so that the first tick draws.
  void initializeDefaultPipeline(std::uint32_t flags);

  void setCoreNumber(unsigned count) override;
  bool needOpenGL() const override { return false; }
  void setScene(qzScene* scene) override;
  bool isReady() const override;
  bool loadCoreSettings(const std::string&) override { return false; }
  void initializeEngine() override {}
  /// A straight-colour RGBA copy of the displayed frame, bottom row first;
  /// an image of the right size and format is reused.
  bool screenShot(qzImage*& image) override;
  using qzEngineInterface::screenShot;
  void privateRestorePreviousFrame() override;

  /// The software engine has no post effects.
  virtual bool configureFx(qzGenericPassPipeline*, const std::string&, qzCatalog<qzImage>*) { return false; }
  virtual void clearEffects(qzGenericPassPipeline*) {}

  void forceRefresh();
  void forceUpdateCutPlanes();
  /// One tick, then a copy of the displayed frame (premultiplied ARGB
  /// words, top row first); the caller deletes it with delete[].
  bool renderToImageARGB32(unsigned char*& out);
  /// x to the right, y upward from the bottom row. 0xFFFFFFFF when the
  /// query cannot be answered, 0 where no object covers the pixel.
  std::uint32_t pickObjectId(unsigned x, unsigned y, float* depth = nullptr,
                             Wm4::Vector3<float>* normal = nullptr) const;
  qzObject* pickObject(unsigned x, unsigned y) const;

  /// Not owned; always addresses the standard updater.
  void setGhostGeometrySelector(sr::srGhostGeometrySelector* selector);
  void setLODPolicy(qzLODPolicy* policy);
  /// Owned from now on; the former one is destroyed.
  void setGhostSceneHierarchy(sr::srSceneHierarchy* hierarchy);

  qzSoftwareRenderingContext* editSoftwareContext() { return context; }
  const qzSoftwareRenderingContext* getSoftwareContext() const { return context; }
  sr::srStandardSceneHierarchyUpdater* getStandardUpdater() const;
  sr::srSceneHierarchy* getSceneHierarchy() const;
  sr::srSceneHierarchy* getGhostSceneHierarchy() const;
  bool isFrameValid() const;

protected:
  void privateUpdateScene() override;
  bool preDraw() override;
  void privateDraw() override;

private:
  const sr::srColorBuffer* getDisplayedFrame() const;

  struct tEngineData;
  qzSoftwareRenderingContext* context = nullptr;
  std::unique_ptr<tEngineData> data;
};

} // namespace qz
