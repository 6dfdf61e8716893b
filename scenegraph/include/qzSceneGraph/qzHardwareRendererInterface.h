#pragma once

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector2.h>

#include <cstdint>
#include <map>
#include <vector>

namespace qz {

class qzBaseGeometry;
class qzBatchData;
class qzBindable;
class qzDynamicLoadingResource;
class qzGeometry;
class qzIndexBuffer;
class qzOpenGLPassRenderingContext;
class qzPhysicalTextureId;
class qzRenderableSpatial;
class qzShaderMgr;
class qzStatisticsCollector;
class qzTexture;
class qzVertexBuffer;

/// The GPU side a rendering library installs (see qzRendererInterface): the
/// resource uploads, buffer and texture binding and the drawing primitives
/// the rendering libraries implement, with the batch helpers built on them.
/// The rendering contexts and batch data are the rendering library's types,
/// only passed through here. Engine (GL) thread.
class QZSCENEGRAPH_EXPORT qzHardwareRendererInterface {
public:
  /// Called with (context, geometry, per-geometry counter, batch data)
  /// around each draw of the batch helpers.
  using tDrawCallback = void (*)(qzOpenGLPassRenderingContext*, qzRenderableSpatial*,
                                 std::uint32_t&, qzBatchData*);
  using tVector2i = Wm4::Vector2<int>;

  /// The collector is not owned.
  explicit qzHardwareRendererInterface(qzStatisticsCollector* statistics = nullptr);
  /// Releases every texture-map entry.
  virtual ~qzHardwareRendererInterface();
  qzHardwareRendererInterface(const qzHardwareRendererInterface&) = delete;
  qzHardwareRendererInterface& operator=(const qzHardwareRendererInterface&) = delete;

  virtual void initializeHardwareRenderer() = 0;
  virtual void finalizeHardwareRenderer();
  /// Uploads the resource's data to the GPU.
  virtual bool loadGPUData(qzDynamicLoadingResource* resource, bool flag) = 0;
  /// Drops the GPU copy, so that it is uploaded again before its next use.
  virtual bool deleteGPUData(qzDynamicLoadingResource* resource) = 0;
  virtual void enableVBuffer(qzVertexBuffer* buffer) = 0;
  virtual void disableVBuffer(qzVertexBuffer* buffer) = 0;
  virtual bool releaseVBuffer(qzBindable* bindable) = 0;
  virtual void enableIBuffer(qzIndexBuffer* buffer) = 0;
  virtual void disableIBuffer() = 0;
  virtual bool releaseIBuffer(qzBindable* bindable) = 0;
  virtual void enableTexture(const qzTexture* texture, const std::uint32_t& unit) = 0;
  virtual void disableTexture() = 0;
  virtual bool releaseTexture(qzBindable* bindable) = 0;
  virtual bool releaseLight(qzBindable* bindable) = 0;
  virtual void drawGenericGeometryImplementation(qzOpenGLPassRenderingContext* context,
                                                 qzGeometry* geometry, std::uint32_t& counter,
                                                 tDrawCallback before, tDrawCallback after,
                                                 qzBatchData* batch) = 0;
  virtual void drawGeometry(qzPointer<qzVertexBuffer>& vertices, qzPointer<qzIndexBuffer>& indices,
                            std::uint32_t instances) = 0;
  virtual void drawGeometry(qzBaseGeometry* geometry, std::uint32_t instances) = 0;
  virtual void renderCylinder() = 0;
  virtual void renderCone() = 0;
  virtual void renderSphere() = 0;
  virtual void renderHalfSphere() = 0;
  virtual void drawScreenRectangle(qzOpenGLPassRenderingContext* context, float a, float b, float c,
                                   float d, float e, float f, float g, float h) = 0;
  virtual void drawScreenRectangle(qzShaderMgr* shaders, float a, float b, float c, float d, int e,
                                   int f, bool g) = 0;
  virtual void drawScreenRectangle(qzOpenGLPassRenderingContext* context, float a, float b, float c,
                                   float d, bool e) = 0;
  virtual void drawQuad(qzOpenGLPassRenderingContext* context, float a, float b, float c, float d,
                        float e) = 0;
  virtual void drawFullScreenTextureQuad(qzOpenGLPassRenderingContext* context) = 0;
  virtual void drawSubScreenTextureQuad(qzOpenGLPassRenderingContext* context, const tVector2i& a,
                                        const tVector2i& b, const tVector2i& c) = 0;
  virtual void drawFullScreenSubTextureQuad(qzOpenGLPassRenderingContext* context, tVector2i a,
                                            tVector2i b, tVector2i c) = 0;
  virtual void drawTexturedQuad(qzOpenGLPassRenderingContext* context, float a, float b, float c,
                                float d, bool e) = 0;
  virtual void drawFullScreenQuad(qzOpenGLPassRenderingContext* context) = 0;
  virtual void drawSubScreenQuad(qzOpenGLPassRenderingContext* context, tVector2i a, tVector2i b,
                                 tVector2i c) = 0;

  /// Drops the entries whose texture id only the map still holds.
  void clearOrphanTextures();
  /// Loads and binds the geometry's buffers (null ones handed on as null)
  /// and draws it once.
  void drawBasicGeometry(qzBaseGeometry* geometry);
  /// The same, with the callbacks (null ones skipped) around the draw.
  void drawBasicGeometry(qzGeometry* geometry, qzOpenGLPassRenderingContext* context,
                         std::uint32_t& counter, tDrawCallback before, tDrawCallback after,
                         qzBatchData* batch);
  /// Each geometry in order, each with a counter starting at 0.
  void drawBasicBatch(const std::vector<qzGeometry*>& geometries,
                      qzOpenGLPassRenderingContext* context, tDrawCallback before,
                      tDrawCallback after, qzBatchData* batch);
  /// The same over spatials; null entries and those that are no qzGeometry
  /// are skipped.
  void drawBasicBatch(const std::vector<qzRenderableSpatial*>& spatials,
                      qzOpenGLPassRenderingContext* context, tDrawCallback before,
                      tDrawCallback after, qzBatchData* batch);
  void drawQzGeometryImplementation(qzOpenGLPassRenderingContext* context, qzGeometry* geometry,
                                    std::uint32_t& counter, tDrawCallback before,
                                    tDrawCallback after, qzBatchData* batch);
  void drawInstancedQzGeometryImplementation(qzOpenGLPassRenderingContext* context,
                                             qzGeometry* geometry, std::uint32_t& counter,
                                             tDrawCallback before, tDrawCallback after,
                                             qzBatchData* batch, std::uint32_t instances);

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
