#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Vector2.h>

#include <cstdint>

namespace qz {
class qzCamera;
} // namespace qz

namespace sr {

class srDrawBuffer;
struct tContouringFunctor;

/// Paints one-pixel feature lines over the lit image, in screen space only:
/// every pixel is compared with its four direct neighbours and one pixel of
/// each pair that shows a feature takes the feature colour. Mode 0 draws
/// identifier boundaries (object outlines on the background pixels that
/// touch them, boundaries between objects on the smaller identifier); mode
/// 1 adds creases (both normals turn by more than the crease angle) and
/// depth steps. Reads the depth, identifier, normal and face normal
/// channels (mode 1 needs the face normal channel) and writes only the
/// colour buffer, so the result does not depend on tile order.
///
/// The camera and draw buffer are the caller's. One thread calls every
/// member; `computeContouring` runs the tiles on its pool and returns when
/// all are done. Nothing is reported.
class QZSOFTWARERENDERER_EXPORT srGeometryContouring {
public:
  enum tContouringMode : std::int32_t { IDENTIFIERS_ONLY = 0, FULL = 1 };
  struct QZSOFTWARERENDERER_NO_EXPORT tContouringData;

  srGeometryContouring();
  ~srGeometryContouring();
  srGeometryContouring(const srGeometryContouring&) = delete;
  srGeometryContouring& operator=(const srGeometryContouring&) = delete;

  /// Values other than 0 and 1 draw nothing.
  void setContouringMode(tContouringMode mode);
  tContouringMode getContouringMode() const;
  void setCreaseAngleThresholdInDegrees(float angle);
  /// Black by default; components are clamped to [0, 1].
  void setFeaturesColor(const Wm4::ColorRGB& color);
  void setSubPixelOffset(const Wm4::Vector2<float>& offset);
  void setCamera(const qz::qzCamera* camera);
  /// May be null; scratch follows the buffer's tile size.
  void setDrawBuffer(srDrawBuffer* drawBuffer);
  /// 0 leaves no worker: nothing is painted then.
  void setNoThreads(std::uint32_t count);

  void computeContouring();

private:
  friend struct tContouringFunctor;
  tContouringData* data;
};

} // namespace sr
