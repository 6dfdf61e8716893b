#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>

#include <vector>

namespace kv::client {

class CalloutArea;

/// Where the call-outs of a frame go: the squared distances from the camera
/// to every target, the targets sorted by them (a stable sort: equal
/// distances keep the target order), and the screen positions of the
/// nearest 64. A position over the call-out area, off the screen or behind
/// the camera is moved to the nearest edge of the area and marked out of
/// area. Holds the distance buffers from frame to frame: they only grow
/// (placing no target frees them). Not copyable; GUI thread (one frame at
/// a time).
class LUMERISPLUGIN_EXPORT CalloutPlacement {
public:
  static constexpr int kMaxCallouts = 64;

  struct Callout {
    /// The target's index in the list given to place.
    int target;
    float x, y;
    bool outOfArea;
    /// (64 - rank) / 64: the nearest on top.
    float z;
  };

  CalloutPlacement() = default;
  ~CalloutPlacement();
  CalloutPlacement(const CalloutPlacement&) = delete;
  CalloutPlacement& operator=(const CalloutPlacement&) = delete;

  /// The call-outs of `targets` (world points) seen from `camera` through
  /// `viewProjection` (row vectors) on a width x height viewport, nearest
  /// first; empty when there is no target or the buffers cannot be had.
  std::vector<Callout> place(const std::vector<Wm4::Vector3<float>>& targets,
                             const Wm4::Vector3<float>& camera,
                             const Wm4::Matrix4<float>& viewProjection, int width, int height,
                             const CalloutArea& area);
  /// How many targets the buffers hold room for.
  int getCapacity() const { return mCapacity; }
  /// Frees the buffers (capacity 0).
  void release();

private:
  bool reserve(int count);

  int mCapacity = 0;
  // Aligned buffers of the vector primitives (QzIppLib).
  float* mPosition[3] = {nullptr, nullptr, nullptr};
  float* mDifference[3] = {nullptr, nullptr, nullptr};
  int* mOrder = nullptr;
  unsigned char* mSortBuffer = nullptr;
};

} // namespace kv::client
