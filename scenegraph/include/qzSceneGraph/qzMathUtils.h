#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

/// Free functions of scene math: Gaussian kernels and conversions between the
/// math layer's vector types. All are pure (no state, no allocation) and may
/// be called from any thread.
namespace qz::qzMathUtils {

/// The normal density with this sigma and mean at x, in float.
QZSCENEGRAPH_EXPORT float GaussianValue(float sigma, float x, float mean);

/// Fills values[0 .. count-1] with Gaussian weights that add up to 1: the
/// density of a Gaussian of this sigma centred at center, sampled at count
/// positions spaced evenly from -extent to +extent (2 * extent / (count - 1)
/// apart). A count of 1 gives the single weight 1; a count of 0 or less
/// writes nothing. The caller provides count entries.
QZSCENEGRAPH_EXPORT void ComputeGaussianArray(float sigma, int count, float extent, float* values,
                                              float center);

/// Each component widened to double.
QZSCENEGRAPH_EXPORT Wm4::Vector2<double> ConvertToDouble(const Wm4::Vector2<float>& v);
QZSCENEGRAPH_EXPORT Wm4::Vector3<double> ConvertToDouble(const Wm4::Vector3<float>& v);
/// Each component rounded to float (beyond the float range: +-infinity).
QZSCENEGRAPH_EXPORT Wm4::Vector2<float> ConvertToFloat(const Wm4::Vector2<double>& v);
QZSCENEGRAPH_EXPORT Wm4::Vector3<float> ConvertToFloat(const Wm4::Vector3<double>& v);
/// (x, y, z) of (x, y, z, w): w is dropped, not divided by.
QZSCENEGRAPH_EXPORT Wm4::Vector3<float> ConvertToVector3(const Wm4::Vector4<float>& v);
/// (x, y, z, 1).
QZSCENEGRAPH_EXPORT Wm4::Vector4<float> ConvertToVector4(const Wm4::Vector3<float>& v);
/// The component-wise product (a.x b.x, a.y b.y, a.z b.z).
QZSCENEGRAPH_EXPORT Wm4::Vector3<float> Multiply(const Wm4::Vector3<float>& a,
                                                 const Wm4::Vector3<float>& b);

} // namespace qz::qzMathUtils
