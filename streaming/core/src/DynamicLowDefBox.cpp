/*
 * Computes the corners, face normals, radius and volume of a box held as a centre, two axes scaled
 * by half extents and a third half extent. The third direction is rebuilt from the cross product
 * whenever it is needed.
 */
#include <LiveGenCore/DynamicLowDefBox.h>

#include <cmath>

namespace of::DynamicLowDef {

namespace {

using Vec = Wm4::Vector3<float>;

// Takes its argument by value because Normalize works in place and returns the former length.
Vec unit(Vec v) {
  v.Normalize();
  return v;
}

} // namespace

Box::Box() { clearData(); }

Box::Box(const Wm4::Box3<float>& box) { fromBox(box); }

void Box::fromBox(const Wm4::Box3<float>& box) {
  mCenter = box.Center;
  mExtent2 = box.Extent[2];
  mScaledAxis0 = box.Axis[0] * box.Extent[0];
  mScaledAxis1 = box.Axis[1] * box.Extent[1];
}

void Box::clearData() {
  mCenter = Vec::ZERO;
  mExtent2 = 0;
  mScaledAxis0 = Vec::ZERO;
  mScaledAxis1 = Vec::ZERO;
}

void Box::computeVertices(Vec corners[8]) const {
  const Vec& a = mScaledAxis0;
  const Vec& b = mScaledAxis1;
  const Vec w = a.UnitCross(b) * mExtent2;
  const Vec& c = mCenter;
  corners[0] = c - a - b - w;
  corners[1] = c + a - b - w;
  corners[2] = c + a + b - w;
  corners[3] = c - a + b - w;
  corners[4] = c - a - b + w;
  corners[5] = c + a - b + w;
  corners[6] = c + a + b + w;
  corners[7] = c - a + b + w;
}

// The order is -n, +a, -a, +n, +b, -b, not pairs of opposites throughout; code that indexes the
// faces depends on it.
void Box::computeNormals(Vec normals[6]) const {
  const Vec n = mScaledAxis0.UnitCross(mScaledAxis1);
  const Vec a = unit(mScaledAxis0);
  const Vec b = unit(mScaledAxis1);
  normals[0] = -n;
  normals[1] = a;
  normals[2] = -a;
  normals[3] = n;
  normals[4] = b;
  normals[5] = -b;
}

float Box::computeSquaredRadius() const {
  const float a = mScaledAxis0.Length();
  const float b = mScaledAxis1.Length();
  return a * a + b * b + mExtent2 * mExtent2;
}

float Box::computeRadius() const { return std::sqrt(computeSquaredRadius()); }

float Box::computeVolume() const { return 8.0f * mScaledAxis0.Length() * mScaledAxis1.Length() * mExtent2; }

} // namespace of::DynamicLowDef
