/*
 * Computes a node's local transformation and leaves the children to GroupParser. The handlers copy
 * numbers into arrays that init has filled with values meaning no change. From these, build
 * multiplies up one matrix, takes the translation from it, and stores the rest as separate
 * rotation and scale, or as a whole matrix when the scale has an orientation of its own.
 * GroupParser's init comes first and its build last.
 */
#include "TransformParser.h"

#include "VrmlFieldValues.h"
#include "VrmlMatrices.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

/// The unit axis of a rotation; false for a zero axis (no rotation).
bool unitAxis(const float* rotation, Wm4::Vector3<float>& axis) {
  const float length = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] +
                                 rotation[2] * rotation[2]);
  // The negated comparison also refuses a NaN length, and isfinite one whose squares overflow, as
  // with a component of 1e20. An axis of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  axis = Wm4::Vector3<float>(rotation[0] / length, rotation[1] / length, rotation[2] / length);
  return true;
}

Wm4::Matrix4<float> identity4() {
  // The argument asks for a zeroed matrix, so only the diagonal is left to fill.
  Wm4::Matrix4<float> m(true);
  for (int i = 0; i < 4; ++i) m(i, i) = 1.0f;
  return m;
}

// The offset sits in the last column, so points are column vectors and the rightmost factor of a
// product acts first.
Wm4::Matrix4<float> translation4(float x, float y, float z) {
  Wm4::Matrix4<float> m = identity4();
  m(0, 3) = x;
  m(1, 3) = y;
  m(2, 3) = z;
  return m;
}

Wm4::Matrix4<float> linear4(const Wm4::Matrix3<float>& linear) {
  Wm4::Matrix4<float> m = identity4();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = linear(i, j);
  return m;
}

Wm4::Matrix3<float> upperLeft(const Wm4::Matrix4<float>& m) {
  Wm4::Matrix3<float> out(true);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out(i, j) = m(i, j);
  return out;
}

} // namespace

TransformParser::TransformParser(VrmlReaderPrivate& reader) : GroupParser(reader) {
  // Gives the arrays, which have no initialisers, their defaults. The node is cleared again
  // because parse calls init for each one.
  TransformParser::init();
  mNode = nullptr;
  handlerFor("center") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    // Read into a local array first, so a value that cannot be read does not leave the member half
    // overwritten.
    float v[3];
    if (vrmlReadFloats(value, 3, v)) std::copy(v, v + 3, static_cast<TransformParser&>(builder).mCenter);
  };
  handlerFor("rotation") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float v[4];
    if (vrmlReadFloats(value, 4, v))
      std::copy(v, v + 4, static_cast<TransformParser&>(builder).mRotation);
  };
  handlerFor("scale") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float v[3];
    if (vrmlReadFloats(value, 3, v)) std::copy(v, v + 3, static_cast<TransformParser&>(builder).mScale);
  };
  handlerFor("scaleOrientation") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float v[4];
    if (vrmlReadFloats(value, 4, v))
      std::copy(v, v + 4, static_cast<TransformParser&>(builder).mScaleOrientation);
  };
  handlerFor("translation") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float v[3];
    if (vrmlReadFloats(value, 3, v))
      std::copy(v, v + 3, static_cast<TransformParser&>(builder).mTranslation);
  };
}

void TransformParser::init() {
  GroupParser::init();
  const float zero3[3] = {0.0f, 0.0f, 0.0f};
  const float one3[3] = {1.0f, 1.0f, 1.0f};
  // Three numbers for the axis, then the angle: a turn of 0 about z.
  const float noRotation[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  std::copy(zero3, zero3 + 3, mCenter);
  std::copy(noRotation, noRotation + 4, mRotation);
  std::copy(one3, one3 + 3, mScale);
  std::copy(noRotation, noRotation + 4, mScaleOrientation);
  std::copy(zero3, zero3 + 3, mTranslation);
}

std::unique_ptr<tNodeItem> TransformParser::build(const tVrmlLocation& location) {
  if (!mNode) return nullptr;
  // M = T × C × R × SR × S × SR⁻¹ × C⁻¹, leaving out the factors that are
  // the identity. A rotation about a zero axis is none; other axes are
  // made unit, so that R is a rotation.
  const auto isZero = [](const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; };
  const bool translate = !isZero(mTranslation);
  const bool center = !isZero(mCenter);
  Wm4::Vector3<float> axis, orientationAxis;
  // For angles up to 1e-6 unitAxis is not called and axis stays unset, so axis may be read only
  // when rotate is true.
  const bool rotate = std::fabs(mRotation[3]) > 1e-6f && unitAxis(mRotation, axis);
  const bool scale = !(mScale[0] == 1.0f && mScale[1] == 1.0f && mScale[2] == 1.0f);
  // Without a scale SR and SR⁻¹ cancel out, so the orientation counts only together with one.
  const bool orient =
      scale && std::fabs(mScaleOrientation[3]) > 1e-6f && unitAxis(mScaleOrientation, orientationAxis);

  Wm4::Matrix3<float> rotation(true);
  if (rotate) vrmlRotationMatrix(rotation, axis, mRotation[3]);
  Wm4::Matrix4<float> m = identity4();
  // Each factor is multiplied on the right, so the calls below must keep the order of the formula.
  // As m is both operand and result, vrmlMatrixProduct has to cope with that overlap.
  const auto times = [&m](const Wm4::Matrix4<float>& factor) { vrmlMatrixProduct(m, factor, m); };
  if (translate) times(translation4(mTranslation[0], mTranslation[1], mTranslation[2]));
  if (center) times(translation4(mCenter[0], mCenter[1], mCenter[2]));
  if (rotate) times(linear4(rotation));
  if (scale) {
    Wm4::Matrix3<float> orientation(true), inverse(true);
    if (orient) {
      vrmlRotationMatrix(orientation, orientationAxis, mScaleOrientation[3]);
      vrmlRotationMatrix(inverse, orientationAxis, -mScaleOrientation[3]);
      times(linear4(orientation));
    }
    Wm4::Matrix4<float> s = identity4();
    for (int i = 0; i < 3; ++i) s(i, i) = mScale[i];
    times(s);
    if (orient) times(linear4(inverse));
  }
  if (center) times(translation4(-mCenter[0], -mCenter[1], -mCenter[2]));

  // The children are attached already. Their subtree is marked through the
  // remembered downward marking that attaching ran, so that a chain of
  // transforms built from the bottom marks each level once, not once per
  // level above it.
  qzGenericTransformation<float>& local = mNode->editLocalTransform(false);
  mNode->setDirty(0, true, true);
  // Parts that equal the identity are not set below, so they have to be reset here.
  local.MakeIdentity();
  // Taken from the product because the centre adds to it: centre (1, 0, 0) with scale 2 gives 1 -
  // 2 = -1, which keeps the point (1, 0, 0) in place, as 2 - 1 = 1.
  if (translate || center) local.SetTranslate(Wm4::Vector3<float>(m(0, 3), m(1, 3), m(2, 3)));
  // A scale along turned axes is in general no rotation followed by factors for x, y and z, so it
  // cannot be split up as in the other branch.
  if (orient) {
    local.SetMatrix(upperLeft(m));
  } else {
    if (rotate) local.SetRotate(rotation);
    if (scale) {
      if (mScale[0] == mScale[1] && mScale[1] == mScale[2])
        local.SetUniformScale(mScale[0]);
      else
        local.SetScale(Wm4::Vector3<float>(mScale[0], mScale[1], mScale[2]));
    }
  }
  return GroupParser::build(location);
}

} // namespace qz
