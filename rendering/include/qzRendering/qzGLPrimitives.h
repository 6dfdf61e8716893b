#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <cstdint>
#include <memory>

namespace qz {

/// Fixed shapes that render passes draw again and again: screen and texture
/// quads and the unit disk, cylinder (standing on z = 0, reaching z = 1),
/// sphere, half sphere and cone (apex at the origin, base at z = 1). Each
/// shape's vertex and index buffers are made in the current context at its
/// first draw and kept; the quads keep their corners so that a call with the
/// same corners uploads nothing. Owned by the GL renderer; GL thread only.
/// The GL buffer objects are not deleted by the destructor (the context may
/// be gone by then).
class QZRENDERING_EXPORT qzGLPrimitives {
public:
  qzGLPrimitives();
  ~qzGLPrimitives();
  qzGLPrimitives(const qzGLPrimitives&) = delete;
  qzGLPrimitives& operator=(const qzGLPrimitives&) = delete;

  /// An attribute index of -1 draws through the fixed-function vertex array.
  void drawUnitQuad(std::int32_t vertexAttribute);
  void drawQuad(std::int32_t vertexAttribute, float x0, float x1, float y0, float y1, float z);
  /// An attribute index of -1 leaves that attribute alone.
  void drawTexturedQuad(std::int32_t positionAttribute, std::int32_t texCoordAttribute, float x0, float x1,
                        float y0, float y1, float s0, float s1, float t0, float t1);
  /// The whole screen in normalised device coordinates with the whole texture.
  void drawTexturedQuad(std::int32_t positionAttribute, std::int32_t texCoordAttribute);
  void drawUnitDisk();
  void drawUnitCylinder();
  void drawUnitSphere();
  void drawUnitHalfSphere();
  void drawUnitCone();

  struct Private;

private:
  friend struct qzGLPrimitivesAccess;
  std::unique_ptr<Private> mPrivate;
};

} // namespace qz
