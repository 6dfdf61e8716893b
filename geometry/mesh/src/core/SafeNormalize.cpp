#include <qzMeshLib/SafeNormalize.h>

#include <cmath>
#include <limits>

float SafeNormalize(Wm4::Vector3<float>& v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length != 0.0f) {
    const float inverse = 1.0f / length;
    if (double(inverse) <= std::numeric_limits<double>::max()) {
      v[0] *= inverse;
      v[1] *= inverse;
      v[2] *= inverse;
      return length;
    }
  }
  v = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  return 0.0f;
}
