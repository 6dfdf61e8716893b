/*
 * Converts between a camera's three axes and a quaternion with a location. The constructor reads
 * R, D and U as the rows of a rotation matrix and getCamVectors rebuilds the same rows, so
 * orthonormal axes with R x D = U come back unchanged.
 */
#include <qzSceneGraph/qzCoreCameraFrame.h>
#include <qzSceneGraph/qzCamera.h>

#include <cmath>

namespace qz {

using V3 = Wm4::Vector3<float>;

qzCoreCameraFrame::qzCoreCameraFrame() : mLocation(0.0f, 0.0f, 0.0f), mRotation(1.0f, 0.0f, 0.0f, 0.0f) {}

qzCoreCameraFrame::qzCoreCameraFrame(const qzCamera& camera) : mLocation(camera.GetLocation()) {
  const V3 rows[3] = {camera.GetRVector(), camera.GetDVector(), camera.GetUVector()};
  auto m = [&rows](int row, int column) { return rows[row][column]; };
  // The vector part by index: x, y, z.
  float q[3];
  float w;
  const float trace = m(0, 0) + m(1, 1) + m(2, 2);
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f);
    w = s / 2.0f;
    const float f = 0.5f / s;
    q[0] = (m(2, 1) - m(1, 2)) * f;
    q[1] = (m(0, 2) - m(2, 0)) * f;
    q[2] = (m(1, 0) - m(0, 1)) * f;
  } else {
    // The largest diagonal entry picks the component to divide by, which keeps the root away from
    // zero. A half turn about x has the diagonal 1, -1, -1: i is 0, s is 2, q is (1, 0, 0) and w
    // is 0.
    int i = m(0, 0) >= m(1, 1) ? 0 : 1;
    if (m(2, 2) > m(i, i)) i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float s = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
    q[i] = s / 2.0f;
    const float f = 0.5f / s;
    w = (m(k, j) - m(j, k)) * f;
    q[j] = (m(j, i) + m(i, j)) * f;
    q[k] = (m(k, i) + m(i, k)) * f;
  }
  mRotation = Wm4::Quaternion<float>(w, q[0], q[1], q[2]);
}

qzCoreCameraFrame::~qzCoreCameraFrame() = default;

void qzCoreCameraFrame::getCamVectors(V3& d, V3& u, V3& r) const {
  const float w = mRotation.W(), x = mRotation.X(), y = mRotation.Y(), z = mRotation.Z();
  r = V3(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y));
  d = V3(2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x));
  u = V3(2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y));
}

} // namespace qz
