#pragma once

#include <qzGLText/AnnotationRenderMetrics.h>
#include <qzGLText/qzGLTextExport.h>

#include <qzRendering/TextureManager.h>

#include <qzSceneGraph/qzAnnotationRendererInterface.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz {

class qzOpenGLPassRenderingContext;
class qzTexture;

namespace annotation {
class FontLoader;
}

/// One of the three textures the annotations are drawn into, shared by name
/// with the render pipeline. A plain value.
struct QZGLTEXT_EXPORT AnnotationTextureSource {
  AnnotationTextureSource() = default;
  AnnotationTextureSource(const std::string& name, TextureMode mode, bool takeOverExisting)
      : mName(name), mMode(mode), mTakeOverExisting(takeOverExisting) {}

  std::string mName;
  TextureMode mMode = TM_DYNAMIC;
  /// The attachment uses the existing texture of that name, a pipeline
  /// texture that follows the context's size.
  bool mTakeOverExisting = false;
};

namespace impl {
struct AnnotationRendererData;
struct AnnotationRendererAccess;
}

/// The OpenGL annotation renderer: every annotation view placed in the scene
/// is laid out once (frames, glyph placements, one glyph pack per view),
/// kept in per-instance point buffers that are refilled only when an
/// instance moves, and its states travel through a one-byte-per-id state
/// texture uploaded once per changed frame. Annotation ids index that
/// texture: ids from kMaxAnnotationId on are refused with a CRITICAL line
/// and not drawn.
///
/// GL thread only, with the context current from construction to
/// destruction; the host installs the font callback and the system fonts
/// through editFontLoader, hands over the three texture sources and calls
/// renderAnnotations each frame. Owns its data.
class QZGLTEXT_EXPORT qzGLAnnotationRenderer : public qzAnnotationRendererInterface {
public:
  /// The size of the state texture, in ids.
  static constexpr std::uint32_t kMaxAnnotationId = 262144;

  qzGLAnnotationRenderer(const qzPointer<qzNode>& root, const annotation::AnnotationRenderMetrics& metrics);
  ~qzGLAnnotationRenderer() override;

  annotation::FontLoader& editFontLoader();
  /// Multiplies every billboard size and the leader line width.
  void setAnnotationScaleFactor(float factor);
  float getAnnotationScaleFactor() const;
  void setTextureSources(const AnnotationTextureSource& color, const AnnotationTextureSource& id,
                         const AnnotationTextureSource& depth);
  /// The raster's texture from the catalog, made from the raster data under
  /// its name when missing. Owned by the catalog.
  qzTexture* getTexture(const std::string& rasterName);
  /// Draws one frame; visible becomes true when some instance shows an
  /// annotation.
  void renderAnnotations(qzOpenGLPassRenderingContext* context, bool& visible);

  /// Writes the state byte of an annotation id (user: the renderer data).
  static void UpdateTextureBufferCallback(std::uint32_t annotationId, std::uint8_t state, void* user);

protected:
  std::uint32_t createSubClassData(const ViewInstance& instance) override;
  bool updateSubClassDataPositions(std::uint32_t data, const ViewInstance& instance) override;
  void releaseSubClassData(std::uint32_t data) override;
  void prepareFbo();

private:
  friend struct impl::AnnotationRendererAccess;
  std::unique_ptr<impl::AnnotationRendererData> mData;
};

} // namespace qz
