#pragma once

#include <qzSceneGraph/qzLine.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzCamera;

/// An endless-looking reference grid on the local plane x = 0: from the
/// camera's height above the plane it chooses a stack of levels whose
/// spacings differ by the base (level 0 the coarsest), centres a square of
/// each level under the camera's foot point, fades every line towards the
/// border of its square, and rewrites its buffers only when the set of
/// segments changed (growing them with a quarter of headroom, never
/// shrinking). Built in code; persistence is the line's. Used by the thread
/// that owns the scene.
class QZSCENEGRAPH_EXPORT qzDynamic2DGrid : public qzLine {
public:
  /// One level: its offsets from the camera's foot point, spacing, the half
  /// size of its square and the fade (extent over the level's reach).
  struct Level {
    float offsetX = 0.0f, offsetY = 0.0f, spacing = 0.0f, extent = 0.0f, fade = 0.0f;
  };
  /// One segment in plane coordinates relative to the foot point, with the
  /// alphas of its two ends.
  struct Segment {
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f, alpha1 = 0.0f, alpha2 = 0.0f;
    bool operator==(const Segment& other) const = default;
  };

  static const qzRtti TYPE;

  /// A base below 3 is 2; at least one level.
  explicit qzDynamic2DGrid(unsigned base = 2, unsigned levelCount = 8);
  ~qzDynamic2DGrid() override;
  const qzRtti& GetType() const override;

  /// Recomputes levels and segments for the camera (nothing for null or a
  /// camera in the grid's plane) and rewrites the buffers when the segments
  /// changed.
  void refreshGeometry(const qzCamera* camera);

  const std::vector<Level>& getLevels() const { return mLevels; }
  const std::vector<Segment>& getSegments() const { return mSegments; }
  unsigned getBase() const { return mBase; }
  float getScale() const { return mScale; }

private:
  /// v = (foot x, foot y, height) in the grid's plane.
  void computeLevelOffsets(const Wm4::Vector3<double>& v);
  /// Whether any segment changed.
  bool buildLines();
  void initGeometryBuffers(const Wm4::Vector3<double>& v);

  std::vector<Level> mLevels;
  std::vector<Segment> mSegments;
  unsigned mBase;
  float mScale = 0.1f;
};

} // namespace qz
