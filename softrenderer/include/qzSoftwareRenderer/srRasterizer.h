#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector4.h>

#include <cstdint>

namespace qz {
class qzCamera;
} // namespace qz

namespace sr {

class srDrawBuffer;
class srSceneHierarchy;

/// Draws the triangles of a flat scene into a tiled draw buffer: depth,
/// identifier, surface colour, normal and, when the buffer has it, face
/// normal channels. Each frame first builds one object-to-screen transform
/// record per instance, then draws every tile as one job: the scene's
/// hierarchy and, below its leaves, the source models' hierarchies are
/// walked front to back, nodes hidden behind what the tile already holds
/// (its depth pyramid) or removed by a clip group are skipped, and the
/// triangles of the leaves reached go to the triangle kernels.
///
/// Owns its worker pools, per-thread scratch and transform records; the
/// camera, scene, draw buffer and clip arrays are the caller's and must stay
/// valid and unchanged during `renderScene`. One thread calls every member;
/// `renderScene` spreads the work over the pools and returns when all of it
/// is done. Nothing is reported: a frame whose inputs are missing does
/// nothing.
class QZSOFTWARERENDERER_EXPORT srRasterizer {
public:
  // Private records of the rasteriser's stages (not part of its face).
  struct QZSOFTWARERENDERER_NO_EXPORT tInstanceTransform;
  struct QZSOFTWARERENDERER_NO_EXPORT tTriangleTileContext;
  struct QZSOFTWARERENDERER_NO_EXPORT tTraversalEntry;
  struct QZSOFTWARERENDERER_NO_EXPORT tRasterizerData;

  srRasterizer();
  virtual ~srRasterizer();
  srRasterizer(const srRasterizer&) = delete;
  srRasterizer& operator=(const srRasterizer&) = delete;

  void setCamera(const qz::qzCamera* camera);
  void setSceneHierarchy(const srSceneHierarchy* scene);
  void setDrawBuffer(srDrawBuffer* drawBuffer);
  /// World-space planes (nx, ny, nz, d), the planes of a group one after
  /// another; a group removes the points where every plane that applies is
  /// >= 0. A plane applies to an instance when its mask shares no bit with
  /// the instance's excluded cut plane flags. The arrays are not copied.
  void setClipPlanes(const Wm4::Vector4<float>* planes, const std::uint32_t* planeMasks,
                     const std::uint32_t* groupSizes, std::uint32_t noPlanes, std::uint32_t noGroups);
  void setBackFaceCullingState(bool cullBackFaces);
  /// n < 2 counts as 1. Before the first call the rasteriser draws nothing.
  void setNoThreads(std::uint32_t n);
  /// Added to the viewport translation; (0.5, 0.5) by default.
  void setSubPixelOffset(const Wm4::Vector2<float>& offset);

  void renderScene();

private:
  tRasterizerData* data;
};

} // namespace sr
