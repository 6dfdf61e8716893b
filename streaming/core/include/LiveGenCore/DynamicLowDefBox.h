#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

namespace of::DynamicLowDef {

/// An oriented box in ten floats: the third axis is rebuilt as the
/// normalised cross product of the first two.
struct LIVEGENCORE_EXPORT Box {
  Box();
  explicit Box(const Wm4::Box3<float>& box);

  void fromBox(const Wm4::Box3<float>& box);
  void clearData();
  void computeVertices(Wm4::Vector3<float> corners[8]) const;
  void computeNormals(Wm4::Vector3<float> normals[6]) const;
  float computeSquaredRadius() const;
  float computeRadius() const;
  float computeVolume() const;

  Wm4::Vector3<float> mCenter;
  float mExtent2 = 0;
  Wm4::Vector3<float> mScaledAxis0;
  Wm4::Vector3<float> mScaledAxis1;
};

} // namespace of::DynamicLowDef
