#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Matrix4.h>
#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

/// Free functions of scene math: Gaussian kernels, conversions between the
/// math layer's vector types, and window projection. All are pure (no state, no allocation) and may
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

/// Window position of a point seen through the view matrix V then the
/// projection P (row vectors: (x, y, z, 1) times V times P), for a viewport
/// (0, 0, width, height). y is counted from the top edge, or from the bottom
/// with yUp. True when the point lies between the near and the far plane;
/// the position is written either way, except when the clip w is 0: then
/// false and (-1, -1).
QZSCENEGRAPH_EXPORT bool ProjectToScreen(const Wm4::Vector3<float>& point, const Wm4::Matrix4<float>& view,
                                         const Wm4::Matrix4<float>& projection, int width, int height,
                                         Wm4::Vector2<float>& screen, bool yUp);

/// The point at window (x, y) (y from the bottom edge) and depth in [0, 1];
/// false and (0, 0, 0) when V times P cannot be inverted, the result's w
/// is 0 or the viewport is empty.
QZSCENEGRAPH_EXPORT bool UnprojectFromScreen(const Wm4::Vector3<float>& window, const Wm4::Matrix4<float>& view,
                                             const Wm4::Matrix4<float>& projection, int width, int height,
                                             Wm4::Vector3<float>& point);

/// Inverse of a 4 x 4 matrix stored as 16 floats, by Gauss-Jordan
/// elimination with partial pivoting; `out` is written only on success.
/// False for a zero pivot.
QZSCENEGRAPH_EXPORT bool InvertMatrix4(const float matrix[16], float out[16]);

} // namespace qz::qzMathUtils
