#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <Wm4/Vector2.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzCamera;
class qzLight;
} // namespace qz

namespace sr {

class srDrawBuffer;
struct tLightingFunctor;

/// The deferred shading stage: turns the surface channels the triangle
/// kernels left in a draw buffer (depth, surface colour, normal) into the
/// lit colour of every covered pixel. Ambient, directional, point and spot
/// lights are summed with a diffuse and an approximate specular term, times
/// the surface colour, plus a 4 x 4 ordered dither; uncovered pixels keep
/// the colour they had.
///
/// Holds one counted reference per light of its list; the camera and draw
/// buffer are the caller's. One thread calls every member; `computeLighting`
/// shades the tiles on its worker pool and returns when all are done.
/// Nothing is reported: without a camera or a draw buffer nothing happens.
class QZSOFTWARERENDERER_EXPORT srLightingComputation {
public:
  struct QZSOFTWARERENDERER_NO_EXPORT tLightingData;

  srLightingComputation();
  virtual ~srLightingComputation();
  srLightingComputation(const srLightingComputation&) = delete;
  srLightingComputation& operator=(const srLightingComputation&) = delete;

  /// The list becomes `lights`, position by position (null entries allowed;
  /// they, lights that are off and unknown kinds give no light).
  void setLights(const std::vector<const qz::qzLight*>& lights);
  std::uint32_t getNoLights() const;
  void setCamera(const qz::qzCamera* camera);
  const qz::qzCamera* getCamera() const;
  void setDrawBuffer(srDrawBuffer* drawBuffer);
  /// The pool's worker count; an equal count keeps the threads.
  void setNoThreads(std::uint32_t count);
  std::uint32_t getNoThreads() const;
  /// The frame's sample position inside a pixel, as given to the rasteriser.
  void setSubPixelOffset(const Wm4::Vector2<float>& offset);

  /// Light records are rebuilt from the list and the camera on every call,
  /// so moving lights and cameras need no new setLights.
  virtual void computeLighting();

  /// Records built by the last computeLighting, per kind (ambient,
  /// directional, point, spot).
  std::uint32_t getNoRecords(std::uint32_t kind) const;

private:
  friend struct tLightingFunctor;
  tLightingData* data;
};

} // namespace sr
