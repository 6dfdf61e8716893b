/*
 * Gaussian weights, vector conversions, and the mapping between world points and window pixels.
 * Matrices are 16 floats used with row vectors, so a point goes through view first and projection
 * second. ProjectToScreen runs that chain forwards, while UnprojectFromScreen multiplies the two
 * matrices together, inverts the product with InvertMatrix4 and runs it backwards. The functions
 * share no state; those that can fail report it through their bool result.
 */
#include <qzSceneGraph/qzMathUtils.h>

#include <Wm4/Math.h>

#include <cmath>
#include <utility>

namespace qz::qzMathUtils {

namespace {

// Normal density at a signed distance from the mean. It divides by sigma, so sigma must not be
// zero. With sigma 1 and offset 0 the result is 1 / sqrt(2 * pi), about 0.399.
float density(float sigma, float offset) {
  const float normalisation = std::sqrt(2.0f * Wm4::Math<float>::PI) * sigma;
  return std::exp(-(offset * offset) / (2.0f * sigma * sigma)) / normalisation;
}

} // namespace

float GaussianValue(float sigma, float x, float mean) { return density(sigma, x - mean); }

// Samples sit at fixed positions and center only moves the peak among them. With count 5 and
// extent 2 the step is 1 and the positions are -2, -1, 0, 1, 2. The caller provides room for count
// floats.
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
  // Dividing by the sum makes the weights add up to 1 even though the tails beyond extent are cut
  // off.
  for (int i = 0; i < count; ++i) values[i] /= sum;
}

Wm4::Vector2<double> ConvertToDouble(const Wm4::Vector2<float>& v) {
  return Wm4::Vector2<double>(v[0], v[1]);
}

Wm4::Vector3<double> ConvertToDouble(const Wm4::Vector3<float>& v) {
  return Wm4::Vector3<double>(v[0], v[1], v[2]);
}

// Narrowing to float loses precision, so a round trip through ConvertToDouble restores a float but
// not every double.
Wm4::Vector2<float> ConvertToFloat(const Wm4::Vector2<double>& v) {
  return Wm4::Vector2<float>(float(v[0]), float(v[1]));
}

Wm4::Vector3<float> ConvertToFloat(const Wm4::Vector3<double>& v) {
  return Wm4::Vector3<float>(float(v[0]), float(v[1]), float(v[2]));
}

// Drops the fourth component without dividing by it; a projected vector needs its divide
// beforehand.
Wm4::Vector3<float> ConvertToVector3(const Wm4::Vector4<float>& v) {
  return Wm4::Vector3<float>(v[0], v[1], v[2]);
}

// The fourth component of 1 makes a matrix translation apply to the result.
Wm4::Vector4<float> ConvertToVector4(const Wm4::Vector3<float>& v) {
  return Wm4::Vector4<float>(v[0], v[1], v[2], 1.0f);
}

Wm4::Vector3<float> Multiply(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b) {
  return Wm4::Vector3<float>(a[0] * b[0], a[1] * b[1], a[2] * b[2]);
}

} // namespace qz::qzMathUtils

// ------------------------------------------------------------------ window projection

namespace qz::qzMathUtils {

namespace {

// The row vector v times the 16 floats of m (element [r][c] at 4r + c).
void rowTimes(const float v[4], const float* m, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
}

} // namespace

// A false result does not mean screen is unset: a point outside the depth range still gets its
// pixel position, and only a zero w leaves (-1, -1). Points beyond the window's sides are not
// rejected.
bool ProjectToScreen(const Wm4::Vector3<float>& point, const Wm4::Matrix4<float>& view,
                     const Wm4::Matrix4<float>& projection, int width, int height, Wm4::Vector2<float>& screen,
                     bool yUp) {
  screen = Wm4::Vector2<float>(-1.0f, -1.0f);
  const float p[4] = {point[0], point[1], point[2], 1.0f};
  float eye[4], clip[4];
  rowTimes(p, view, eye);
  rowTimes(eye, projection, clip);
  if (clip[3] == 0.0f) return false;
  const float inverseW = 1.0f / clip[3];
  const float n[3] = {clip[0] * inverseW, clip[1] * inverseW, clip[2] * inverseW};
  const bool inDepth = !(n[2] < -1.0f || n[2] > 1.0f);
  const float h = float(height);
  screen[0] = (n[0] * 0.5f + 0.5f) * float(width);
  // Maps -1..1 to 0..height. For a height of 600 and n[1] = 0.5 this is 450 from the bottom, so
  // screen[1] is 150, or 450 again with yUp.
  const float fromBottom = (n[1] * 0.5f + 0.5f) * h;
  screen[1] = h - fromBottom;
  if (yUp) screen[1] = h - screen[1];
  return inDepth;
}

// Expects window y counted from the bottom, as ProjectToScreen gives it with yUp, and window z in
// 0..1. On failure point is the origin.
bool UnprojectFromScreen(const Wm4::Vector3<float>& window, const Wm4::Matrix4<float>& view,
                         const Wm4::Matrix4<float>& projection, int width, int height, Wm4::Vector3<float>& point) {
  float combined[16];
  const float* v = view;
  const float* p = projection;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      combined[4 * i + j] = v[4 * i] * p[j] + v[4 * i + 1] * p[4 + j] + v[4 * i + 2] * p[8 + j] + v[4 * i + 3] * p[12 + j];
  float inverse[16];
  point = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  if (width <= 0 || height <= 0) return false; // no viewport to map from
  if (!InvertMatrix4(combined, inverse)) return false;
  // Undoes the viewport mapping: x = 600 in a width of 800 gives 0.5, and a depth of 0 gives -1.
  const float ndc[4] = {(window[0] - 0.0f) / float(width) * 2.0f - 1.0f,
                        (window[1] - 0.0f) / float(height) * 2.0f - 1.0f, window[2] * 2.0f - 1.0f, 1.0f};
  float out[4];
  rowTimes(ndc, inverse, out);
  if (out[3] == 0.0f) return false;
  // The inverse of a perspective matrix yields a w other than 1, so this divide is needed to get
  // back to a point.
  const float inverseW = 1.0f / out[3];
  point = Wm4::Vector3<float>(out[0] * inverseW, out[1] * inverseW, out[2] * inverseW);
  return true;
}

// Working row i holds column i of the matrix and row i of the identity, so
// reducing the rows inverts the transpose, whose rows are the columns of
// the inverse. Pivots are bubbled up pairwise from the last row.
bool InvertMatrix4(const float matrix[16], float out[16]) {
  // Working on a copy lets out be the same array as matrix, and leaves out untouched when the
  // matrix is singular.
  float rows[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      rows[i][j] = matrix[4 * j + i];
      rows[i][4 + j] = i == j ? 1.0f : 0.0f;
    }
  for (int c = 0; c < 4; ++c) {
    // One pass carries the largest absolute value of column c, from row c down, into row c; a
    // small pivot would magnify rounding errors.
    for (int k = 3; k > c; --k)
      if (std::fabs(rows[k][c]) > std::fabs(rows[k - 1][c])) std::swap(rows[k], rows[k - 1]);
    if (double(rows[c][c]) == 0.0) return false;
    for (int k = c + 1; k < 4; ++k) {
      const float factor = rows[k][c] / rows[c][c];
      // Starts right of the pivot column: the entries below the pivot are not cleared, but nothing
      // reads them again.
      for (int j = c + 1; j < 4; ++j) rows[k][j] -= factor * rows[c][j];
      for (int j = 4; j < 8; ++j)
        if (rows[c][j] != 0.0f) rows[k][j] -= factor * rows[c][j];
    }
  }
  // Back substitution from the last row up, since row i needs the finished right halves of the
  // rows below it.
  for (int i = 3; i >= 0; --i)
    for (int j = 4; j < 8; ++j) {
      float s = rows[i][j];
      for (int k = i + 1; k < 4; ++k) s -= rows[i][k] * rows[k][j];
      rows[i][j] = s / rows[i][i];
    }
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) out[4 * k + i] = rows[i][4 + k];
  return true;
}

} // namespace qz::qzMathUtils
