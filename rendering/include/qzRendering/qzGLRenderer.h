#pragma once

#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzGLConfiguration.h>
#include <qzRendering/qzGLPrimitives.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzTexture.h>

#include <Wm4/ColorRGBA.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzAttributes;
class qzCamera;
class qzCutPlane;
class qzFalloffTexture;
class qzGLMemoryObserver;
class qzLight;
class qzMaterialState;
class qzMixTexture;
class qzResourceIdentifier;
class qzShader;
class qzShaderMgr;
class qzTextureState;
struct qzBatchContexts;

/// Up to ten lights packed for one uber-light draw (drawLightBatch): view-space
/// positions and directions, colours and the per-type cone and attenuation
/// parameters, as the light shaders read them.
struct QZRENDERING_EXPORT UberLightDataPackage {
  static constexpr int kMaxLights = 10;
  qzLight* mLights[kMaxLights] = {};
  /// The type of the last light packed.
  std::int32_t mLightType = 0;
  std::int32_t mLightCount = 0;
  float mPositions[kMaxLights * 3] = {};
  float mDirections[kMaxLights * 3] = {};
  float mDiffuse[kMaxLights * 3] = {};
  float mSpecular[kMaxLights * 3] = {};
  float mIntensity[kMaxLights] = {};
  /// Bleed value / 100.
  float mBleed[kMaxLights] = {};
  float mCosAngle[kMaxLights] = {};
  /// 1 / exponent.
  float mInvExponent[kMaxLights] = {};
  float mConeAttenuation[kMaxLights * 4] = {};
  float mDiffuseUsed[kMaxLights] = {};
  float mSpecularUsed[kMaxLights] = {};
  float mFarOn[kMaxLights] = {};
  float mCastShadow[kMaxLights] = {};
};

/// The process's OpenGL renderer: GLEW set-up, the GPU copies of vertex
/// buffers, index buffers and textures (uploads in every image format of the
/// scene graph, releases), vertex attribute binding by the fixed attribute
/// names of qzShader, draw calls with triangle statistics, screen quads and
/// the uniforms of materials, textures, matrices, cut planes and light
/// batches. It owns the shader manager, the texture manager, the texture
/// memory observer, the GL primitives and the probed configuration.
///
/// One per process, installed with qzRendererInterface::SetHardwareRenderer.
/// Everything runs on the thread that owns the GL context, without locks; the
/// GL context must be current. Uploads whose CPU data is shorter than the
/// format, size and levels need are refused (false, a WARNING line) before
/// any GL call; other failures follow GL (errors are read by the passes).
/// Matrices go to shaders for row vectors, untransposed.
class QZRENDERING_EXPORT qzGLRenderer : public qzHardwareRendererInterface {
public:
  /// One mip level (or face level) of CPU image data.
  struct LevelData {
    const void* mData = nullptr;
    std::size_t mBytes = 0;
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
  };

  static unsigned sValidCutPlanesMask;
  static const std::uint32_t ms_aeImageComponents[qzImage::IT_QUANTITY];
  static const std::uint32_t ms_aeImageFormats[qzImage::IT_QUANTITY];
  static const std::uint32_t ms_aeImageTypes[qzImage::IT_QUANTITY];
  static const std::int32_t ms_aeNoBytesPerPixel[qzImage::IT_QUANTITY];
  static const std::uint32_t ms_aeSamplerTypes[5];
  static const std::uint32_t ms_aeTextureMipmap[6];
  static const std::uint32_t ms_aeWrapMode[5];
  static const std::uint32_t ms_aeObjectType[7];
  static constexpr int kCutPlaneNames = 16;

  /// The collector is not owned (may be null: no statistics).
  explicit qzGLRenderer(qzStatisticsCollector* statistics = nullptr);
  ~qzGLRenderer() override;

  // Set-up.
  /// GLEW once per process ("bad glew init" on standard error when it
  /// fails), the configuration probe and the shader catalogues.
  void initializeHardwareRenderer() override;
  /// Deletes the shader and texture managers (the context must still be
  /// current) and empties the texture map.
  void finalizeHardwareRenderer() override;
  qzShaderMgr* getShaderManager() const { return mShaderMgr.get(); }
  TextureManager* getTextureManager() const { return mTextureManager.get(); }
  qzGLConfiguration& getGLConfiguration() { return mConfiguration; }
  qzGLMemoryObserver* getGLMemoryObserver() const { return mMemoryObserver.get(); }
  /// Null: the primitives stay the renderer's.
  virtual qzGLPrimitives* getPrimitives();
  /// The installed GL renderer's managers, or null.
  static qzShaderMgr* GetShaderManager();
  static TextureManager* GetTextureManager();
  /// The installed hardware renderer when it is a qzGLRenderer, or null.
  static qzGLRenderer* GetGLRenderer();

  // Dynamic resources.
  /// Nothing for a controlled or resident resource; otherwise its GPU load
  /// request runs now, every upload fragment of it. False in every case.
  bool loadGPUData(qzDynamicLoadingResource* resource, bool keepCPUData) override;
  bool deleteGPUData(qzDynamicLoadingResource* resource) override;

  // Buffers.
  /// Uploads [offset, offset + length) of a CPU copy of total bytes into the
  /// buffer named id (made and sized on first use; a whole upload in one
  /// call). Refused (false, id unchanged) for null data or a range outside
  /// the copy.
  bool onLoadVBuffer(std::uint32_t& id, const void* data, std::size_t total, std::size_t offset,
                     std::size_t length);
  bool onLoadIBuffer(std::uint32_t& id, const void* data, std::size_t total, std::size_t offset,
                     std::size_t length);
  static void bindVertexBuffer(const qzResourceIdentifier* identifier);
  void enableVBuffer(qzVertexBuffer* buffer) override;
  void disableVBuffer(qzVertexBuffer* buffer) override;
  bool releaseVBuffer(qzBindable* bindable) override;
  void enableIBuffer(qzIndexBuffer* buffer) override;
  void disableIBuffer() override;
  bool releaseIBuffer(qzBindable* bindable) override;
  static bool ReleaseVBuffer(qzBindable* bindable);
  static bool ReleaseIBuffer(qzBindable* bindable);
  static bool ReleaseTexture(qzBindable* bindable);
  static bool ReleaseLight(qzBindable* bindable);
  bool releaseLight(qzBindable* bindable) override;

  // Textures. The size array is (width, height, depth); wrap holds one mode
  // per axis. Each loader makes a texture object into id, uploads, sets the
  // wrap modes of the axes below the dimension and returns true; false (no
  // GL object made) for an unknown format or data shorter than required.
  bool onLoad2DTextureWithoutMipMaping(std::uint32_t& id, qzImage::FormatMode mode, const void* data,
                                       std::size_t bytes, const std::int32_t size[3], std::int32_t dimension,
                                       std::int32_t maxMipLevel, float anisotropy, const Wm4::ColorRGBA& border,
                                       const qzTexture::WrapType wrap[3], qzTexture::FilterType filter);
  bool onLoad2DTextureWithAutomaticMipMaping(std::uint32_t& id, qzImage::FormatMode mode, const void* data,
                                             std::size_t bytes, const std::int32_t size[3], std::int32_t dimension,
                                             std::int32_t maxMipLevel, float anisotropy,
                                             const Wm4::ColorRGBA& border, const qzTexture::WrapType wrap[3],
                                             qzTexture::FilterType filter);
  bool onLoad2DTextureWithManualMipMaping(std::uint32_t& id, qzImage::FormatMode mode, const LevelData* levels,
                                          std::int32_t levelCount, std::int32_t dimension, std::int32_t maxMipLevel,
                                          float anisotropy, const Wm4::ColorRGBA& border,
                                          const qzTexture::WrapType wrap[3], qzTexture::FilterType filter);
  /// Dimension 1 (all levels through GLU) or 3; dimension 2 uploads nothing;
  /// others write "qzTexture type not taken into account" on standard error.
  bool onLoad1D3DTexture(std::uint32_t& id, qzImage::FormatMode mode, const void* data, std::size_t bytes,
                         const std::int32_t size[3], std::int32_t dimension, std::int32_t maxMipLevel,
                         float anisotropy, const Wm4::ColorRGBA& border, const qzTexture::WrapType wrap[3],
                         qzTexture::FilterType filter);
  /// faces[i] holds levelCount levels of face i (+X, -X, +Y, -Y, +Z, -Z).
  bool onLoadCubeTexture(std::uint32_t& id, qzImage::FormatMode mode, const LevelData* const faces[6],
                         std::int32_t levelCount, std::int32_t maxMipLevel, float anisotropy,
                         const Wm4::ColorRGBA& border, const qzTexture::WrapType wrap[3],
                         qzTexture::FilterType filter);
  void setTexParameters(std::uint32_t& id, std::uint32_t target, std::uint32_t internalFormat,
                        std::int32_t maxMipLevel, const Wm4::ColorRGBA& border, qzTexture::FilterType filter,
                        float anisotropy);
  /// Tells the memory observer, then glTexImage2D.
  void TexImage2D(std::uint32_t id, std::uint32_t target, std::int32_t level, std::uint32_t internalFormat,
                  std::int32_t width, std::int32_t height, std::int32_t border, std::uint32_t format,
                  std::uint32_t type, const void* data);
  /// Tightly packed rows whatever the unpack alignment: one upload when the
  /// row length is a multiple of it, else row by row.
  void TexImage2D(std::uint32_t id, std::uint32_t target, std::int32_t level, std::uint32_t internalFormat,
                  std::int32_t width, std::int32_t height, std::int32_t border, std::uint32_t format,
                  std::uint32_t type, const void* data, std::int32_t bytesPerPixel);
  void deleteTextures(std::int32_t count, const std::uint32_t* ids);
  void enableTexture(const qzTexture* texture, const std::uint32_t& unit) override;
  void disableTexture() override;
  bool releaseTexture(qzBindable* bindable) override;

  /// Bytes one level of the format needs (S3TC: the images' own block
  /// storage, qzImage::DxtByteSize); 0 for a format that cannot be uploaded
  /// (compressed files, unknown values).
  static std::uint64_t LevelByteSize(qzImage::FormatMode mode, std::int32_t width, std::int32_t height,
                                     std::int32_t depth = 1);
  static bool IsCompressedMode(std::int32_t mode) { return mode >= qzImage::IT_DXT1 && mode <= qzImage::IT_DXT5; }

  // Vertex attributes and drawing.
  void enableVBufferStatesOnly(const qzAttributes& attributes, const qzShader* shader, std::uint32_t divisor);
  void disableVBufferStatesOnly(const qzAttributes& attributes, const qzShader* shader);
  static void drawGlElements(std::uint32_t mode, std::uint32_t indexType, std::int32_t count, const void* offset,
                             std::uint32_t instances);
  /// The worker of every indexed draw: vertex colours when asked, the draw,
  /// and the triangle statistics at level 3.
  void drawGeometry(std::uint32_t mode, qzVertexBuffer* vertices, qzIndexBuffer* indices,
                    std::uint32_t instances);
  void drawGeometry(qzBaseGeometry* geometry, std::uint32_t instances) override;
  /// Loads and binds both buffers, draws once with the mode, unbinds.
  void drawGeometry(qzPointer<qzVertexBuffer>& vertices, qzPointer<qzIndexBuffer>& indices,
                    std::uint32_t mode) override;
  /// Loads and binds the geometry's buffers, draws the index ranges
  /// (`offsets`: byte offsets into its index buffer, `counts`: their index
  /// counts, as many of each) in one multi-draw with the geometry's type,
  /// unbinds; vertex colours and statistics as every indexed draw.
  void drawGeometryRanges(qzGeometry* geometry, const std::vector<const void*>& offsets,
                          const std::vector<std::int32_t>& counts);
  /// The main index buffer as the geometry's type, the second (quads of a
  /// generic geometry) as GL_QUADS and every further one as GL_QUAD_STRIP.
  void drawGenericGeometryImplementation(qzOpenGLPassRenderingContext* context, qzGeometry* geometry,
                                         std::uint32_t& counter, tDrawCallback before, tDrawCallback after,
                                         qzBatchData* batch) override;
  virtual void setVertexColorDiffuse(bool on) { mVertexColorDiffuse = on; }

  void forceGlColorMask(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  void setGlColorMask(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  void forceGlViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  void setGlViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  void getGlViewport(std::int32_t viewport[4]) const;

  void renderCylinder() override;
  void renderCone() override;
  void renderSphere() override;
  void renderHalfSphere() override;
  void drawQuad(qzOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1, float z) override;
  void drawFullScreenQuad(qzOpenGLPassRenderingContext* context) override;
  void drawSubScreenQuad(qzOpenGLPassRenderingContext* context, tVector2i size, tVector2i origin,
                         tVector2i total) override;
  void drawTexturedQuad(qzOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                        bool normalized) override;
  void drawFullScreenTextureQuad(qzOpenGLPassRenderingContext* context) override;
  /// Runs `quad` (the draw of a full-screen or sub-screen quad) so that it
  /// covers only the pixels where something was drawn: put on the far plane,
  /// it passes where the bound target's depth is nearer, and writes no
  /// depth. The rasteriser drops the other pixels before their program
  /// runs. Depth test, function, range and writes are as before afterwards.
  static void DrawOnDrawnPixels(const std::function<void()>& quad);
  /// The same on the other pixels: those where the bound target's depth is
  /// the far plane (nothing drawn).
  static void DrawOnEmptyPixels(const std::function<void()>& quad);
  void drawFullScreenSubTextureQuad(qzOpenGLPassRenderingContext* context, tVector2i size, tVector2i origin,
                                    tVector2i total) override;
  void drawSubScreenTextureQuad(qzOpenGLPassRenderingContext* context, const tVector2i& size,
                                const tVector2i& origin, const tVector2i& total) override;
  void drawScreenRectangle(qzOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1, float u0,
                           float u1, float v0, float v1) override;
  void drawScreenRectangle(qzOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                           bool normalized) override;
  void drawScreenRectangle(qzShaderMgr* shaders, float x0, float x1, float y0, float y1, int width, int height,
                           bool normalized) override;
  /// The image's viewport part over the viewport with "FinalPass", into the
  /// bound frame buffer. False without a shader manager, a texture or the
  /// shader.
  bool renderToScreenBuffer(qzOpenGLPassRenderingContext* context, const TextureReference& image);
  /// Positions rebuilt from the depth texture with "computePosition", into
  /// the bound frame buffer.
  void computeWorldPositions(qzOpenGLPassRenderingContext* context, const TextureReference& depth);

  // Uniforms.
  static const char* GetGlobalTextureTypeName(std::int32_t baseType);
  static std::string SendSubMapAmount(const qzTexture* texture, std::int32_t baseType, const qzShader* shader);
  static void SendTextureToShader(const qzTexture* texture, std::uint32_t unit, const qzShader* shader);
  static void SendMixTextureToshader(const qzMixTexture* texture, const qzShader* shader);
  static void SendFalloffTextureToshader(const qzFalloffTexture* texture, const qzShader* shader);
  using tTextureFilter = bool (*)(std::int32_t baseType);
  static void SetTexturesToRenderer(const qzTextureState* state, std::uint32_t& unit, tTextureFilter filter);
  static bool ShouldEnableTexture(std::int32_t baseType);
  static void EnableTextures(const qzTextureState* state, std::uint32_t& unit);
  static void SetMaterialToRenderer(qzShaderMgr* shaders, const qzMaterialState* material);
  static void SetDiffuseToRenderer(qzShaderMgr* shaders, const qzMaterialState* material);
  static void SendTransMatrix(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                              qzShaderMgr* shaders);
  static void SendMatricesAndColorToShader(qzOpenGLPassRenderingContext* context, qzShaderMgr* shaders,
                                           qzRenderableSpatial* renderable);
  // Per-item callbacks of the batch drawers.
  static void PreBasicPass(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                           std::uint32_t& unit, qzBatchData* batch);
  static void PreClassicPass(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                             std::uint32_t& unit, qzBatchData* batch);
  static void PreClassicPassInstanced(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                                      std::uint32_t& unit, qzBatchData* batch);
  static void UberSiPass(qzOpenGLPassRenderingContext* context, qzRenderableSpatial* renderable,
                         std::uint32_t& unit, qzBatchData* batch);
  static void SendLightDataToTransparentShaderUber(qzOpenGLPassRenderingContext* context,
                                                   qzRenderableSpatial* renderable, std::uint32_t& unit,
                                                   qzBatchData* batch);
  static void SendLightDataToTransparentShaderUberNoOpacity(qzOpenGLPassRenderingContext* context,
                                                            qzRenderableSpatial* renderable, std::uint32_t& unit,
                                                            qzBatchData* batch);
  static void SubSendLightDataToTransparentShaderUber(qzOpenGLPassRenderingContext* context,
                                                      qzRenderableSpatial* renderable, std::uint32_t& unit,
                                                      qzBatchData* batch);
  static void SetValidCutPlanesMask(unsigned mask) { sValidCutPlanesMask = mask; }
  /// The enabled planes in list order at indices 0, 1, ... and
  /// "CutPlaneQty" = their count; at most 16 are sent (a DEBUG line names
  /// the number left out).
  void sendCutPlaneUniforms(qzShaderMgr* shaders, const std::vector<qzCutPlane*>& planes, bool sendGroupIds) const;
  /// Packs lights from first on (at most 10; a shadow-casting point light
  /// ends the batch, so do 8 shadow-casting lights of other types), draws
  /// them with drawUberLight and returns how many were packed; -1 for an
  /// empty list.
  int drawLightBatch(const std::vector<qzLight*>& lights, std::size_t first, qzOpenGLPassRenderingContext* context,
                     const qzBatchContexts& opaque, const qzBatchContexts& transparent, std::uint32_t spotShader,
                     std::uint32_t directionalShader, std::uint32_t pointShader, bool drawOpaque);
  void drawUberLight(std::int32_t lightType, UberLightDataPackage& package, qzOpenGLPassRenderingContext* context,
                     const qzBatchContexts& opaque, const qzBatchContexts& transparent, std::uint32_t spotShader,
                     std::uint32_t directionalShader, std::uint32_t pointShader, bool drawOpaque);
  /// Fills the package from the lights at [first, first + count) with the
  /// camera's view matrix; drawLightBatch's packing, without drawing.
  static int PackLights(const std::vector<qzLight*>& lights, std::size_t first, const qzCamera* camera,
                        UberLightDataPackage& package);

  const std::string& getCutPlaneUniformName(int table, int index) const;

protected:
  void enableVertexColor(bool on);

private:
  /// Whether an indexed draw of these vertices takes its diffuse colour
  /// from their first colour channel.
  bool usesVertexColors(const qzVertexBuffer* vertices) const;
  /// The triangle statistics (info level 3) of `count` indices drawn with
  /// `mode`.
  void countDrawn(std::uint32_t mode, std::int32_t count);
  bool uploadImageWithoutMipMap(qzImage::FormatMode mode, const void* data, const std::int32_t size[3],
                                std::uint32_t target, std::uint32_t id);
  bool uploadImageWithAutomaticMipMap(qzImage::FormatMode mode, const void* data, const std::int32_t size[3],
                                      std::uint32_t target, std::uint32_t id);
  void uploadImageWithManualMipMap(qzImage::FormatMode mode, const LevelData* levels, std::int32_t count,
                                   std::uint32_t target, std::uint32_t id);
  bool onLoad2DTexture(bool automaticMipMaps, std::uint32_t& id, qzImage::FormatMode mode, const void* data,
                       std::size_t bytes, const std::int32_t size[3], std::int32_t dimension, std::int32_t maxMipLevel,
                       float anisotropy, const Wm4::ColorRGBA& border, const qzTexture::WrapType wrap[3],
                       qzTexture::FilterType filter);
  void setWrapModes(std::uint32_t target, std::int32_t dimension, const qzTexture::WrapType wrap[3]);
  bool onLoadBuffer(std::uint32_t bufferTarget, std::uint32_t& id, const void* data, std::size_t total,
                    std::size_t offset, std::size_t length);

  std::unique_ptr<qzShaderMgr> mShaderMgr;
  std::unique_ptr<TextureManager> mTextureManager;
  std::unique_ptr<qzGLMemoryObserver> mMemoryObserver;
  qzGLConfiguration mConfiguration;
  std::uint32_t mColorMask = 0xFFFFFFFFu;
  std::int32_t mViewport[4] = {0, 0, 0, 0};
  std::unique_ptr<std::array<std::array<std::string, kCutPlaneNames>, 3>> mCutPlaneUniformNames;
  qzGLPrimitives mPrimitives;
  bool mVertexColorDiffuse = false;
};

} // namespace qz
