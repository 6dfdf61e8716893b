#include <qzSceneGraph/qzMathUtils.h>

#include <Wm4/Math.h>

#include <cmath>

namespace qz::qzMathUtils {

namespace {

float density(float sigma, float offset) {
  const float normalisation = std::sqrt(2.0f * Wm4::Math<float>::PI) * sigma;
  return std::exp(-(offset * offset) / (2.0f * sigma * sigma)) / normalisation;
}

} // namespace

float GaussianValue(float sigma, float x, float mean) { return density(sigma, x - mean); }

void ComputeGaussianArray(float sigma, int count, float extent, float* values, float center) {
  if (count <= 0) return;
  // One sample is the whole (normalised) kernel.
  if (count == 1) {
    values[0] = 1.0f;
    return;
  }
  // count - 1 even steps from -extent to +extent, so that the samples are
  // symmetric about 0 for every count, even or odd.
  const float step = 2.0f * extent / float(count - 1);
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float position = step * float(i) - extent;
    values[i] = density(sigma, position - center);
    sum += values[i];
  }
  for (int i = 0; i < count; ++i) values[i] /= sum;
}

Wm4::Vector2<double> ConvertToDouble(const Wm4::Vector2<float>& v) {
  return Wm4::Vector2<double>(v[0], v[1]);
}

Wm4::Vector3<double> ConvertToDouble(const Wm4::Vector3<float>& v) {
  return Wm4::Vector3<double>(v[0], v[1], v[2]);
}

Wm4::Vector2<float> ConvertToFloat(const Wm4::Vector2<double>& v) {
  return Wm4::Vector2<float>(float(v[0]), float(v[1]));
}

Wm4::Vector3<float> ConvertToFloat(const Wm4::Vector3<double>& v) {
  return Wm4::Vector3<float>(float(v[0]), float(v[1]), float(v[2]));
}

Wm4::Vector3<float> ConvertToVector3(const Wm4::Vector4<float>& v) {
  return Wm4::Vector3<float>(v[0], v[1], v[2]);
}

Wm4::Vector4<float> ConvertToVector4(const Wm4::Vector3<float>& v) {
  return Wm4::Vector4<float>(v[0], v[1], v[2], 1.0f);
}

Wm4::Vector3<float> Multiply(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b) {
  return Wm4::Vector3<float>(a[0] * b[0], a[1] * b[1], a[2] * b[2]);
}

} // namespace qz::qzMathUtils
