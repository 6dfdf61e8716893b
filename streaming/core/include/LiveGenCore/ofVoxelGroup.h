#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <Wm4/Vector3.h>

#include <vector>

namespace ofVisibler {

/// Boxes sharing one orientation and size, one centre each.
struct LIVEGENCORE_EXPORT VoxelGroup {
  void toByteArray(std::vector<char>& out) const;
  bool fromByteArray(const std::vector<char>& bytes);
  void clearVoxelGroup();

  Wm4::Vector3<float> mAxes[3];
  float mExtents[3] = {0, 0, 0};
  std::vector<Wm4::Vector3<float>> mCenters;
};

} // namespace ofVisibler
