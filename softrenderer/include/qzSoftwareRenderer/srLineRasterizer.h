#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <Wm4/Vector2.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzCamera;
class qzIndexBuffer;
class qzVertexBuffer;
template <typename T> class qzGenericTransformation;
} // namespace qz

namespace sr {

class srDrawBuffer;

/// Draws wide lines, line strips and points into a tiled draw buffer, after
/// the triangles are shaded: a line is a screen rectangle `width` pixels
/// wide cut square at its endpoints, a point (or a line of zero screen
/// length) a square of side `width`. Lines are tested against the stored
/// depth but never write it; they replace colour only. Dashes are anchored
/// on the screen, translucency is a screen door whose 4 x 4 arrangement
/// changes with the frame index.
///
/// Keeps a copy of the line sets; the buffers they name, the camera and the
/// draw buffer are the caller's and must stay valid during `renderLines`.
/// One thread calls every member; `renderLines` draws the tiles on its
/// worker pool (one tile per job, the same image for any thread count) and
/// returns when all are done.
/// Nothing is reported: lines whose endpoint indices are beyond their vertex
/// count, sets whose buffers hold no data in memory, and lines entirely
/// behind the camera are left out.
class QZSOFTWARERENDERER_EXPORT srLineRasterizer {
public:
  /// Lines sharing a vertex buffer, transformation, width, colour and mode.
  struct tGenericLineSet {
    /// Positions; a colour set 0 of four components gives per-vertex alpha.
    const qz::qzVertexBuffer* vertexBuffer = nullptr;
    /// 32-bit endpoint indices; null: every vertex is a point.
    const qz::qzIndexBuffer* indexBuffer = nullptr;
    /// Object to world; null: positions are in world space.
    const qz::qzGenericTransformation<float>* transformation = nullptr;
    float width = 1.0f;
    /// Length of a dash and of a gap in pixels; 0 or less: solid.
    float dashLength = 0.0f;
    /// A << 24 | R << 16 | G << 8 | B.
    std::uint32_t color = 0xFFFFFFFFu;
    /// 0 visible parts solid, hidden parts dashed; 1 depth-tested; 2 always visible.
    std::int32_t mode = 1;
    /// Indices as a strip (n give n - 1 lines) rather than pairs.
    bool isStrip = false;
  };
  struct QZSOFTWARERENDERER_NO_EXPORT tLineRasterizerData;

  srLineRasterizer();
  virtual ~srLineRasterizer();
  srLineRasterizer(const srLineRasterizer&) = delete;
  srLineRasterizer& operator=(const srLineRasterizer&) = delete;

  void setCurrentLines(const std::vector<tGenericLineSet>& lines);
  const std::vector<tGenericLineSet>& getCurrentLines() const;
  void setCamera(const qz::qzCamera* camera);
  void setDrawBuffer(srDrawBuffer* drawBuffer);
  /// Worker threads (and tile contexts); n < 2 counts as 1. Needed once
  /// before the first renderLines.
  void setNoThreads(std::uint32_t n);
  void setSubPixelOffset(const Wm4::Vector2<float>& offset);
  /// Picks the screen door's arrangement.
  void setFrameIndex(std::uint32_t index);

  void renderLines();

private:
  tLineRasterizerData* data;
};

} // namespace sr
