#include <qzSceneGraph/IntrRay3CullTriangle3f.h>

#include <Wm4/Math.h>

namespace qz {

// The ray-triangle test of Moller and Trumbore in the signed form: with
// N = E1 x E2 and d = D.N, the barycentrics are sign D.(Q x E2) / |d| and
// sign D.(E1 x Q) / |d|, and T = -sign Q.N / |d|.
bool IntrRay3CullTriangle3f::Find() {
  using tVector = Wm4::Vector3<float>;
  const tVector& origin = mRay->Origin;
  const tVector& direction = mRay->Direction;
  const tVector edge1 = mTriangle->V[1] - mTriangle->V[0];
  const tVector edge2 = mTriangle->V[2] - mTriangle->V[0];
  const tVector normal = edge1.Cross(edge2);
  float d = direction.Dot(normal);
  mIntersectionType = IT_EMPTY;
  if (mCullBackfaces && d > 0.0f) return false;
  // Parallel means the cosine between the ray and the normal is below the
  // tolerance: d itself scales with the triangle's area and with the model
  // units (a small triangle, or a mesh in metres under a millimetre world,
  // gets a tiny model-space d), and against an absolute bound such
  // triangles could never be hit.
  const double parallel = Wm4::Math<double>::ZERO_TOLERANCE * double(direction.Length()) * double(normal.Length());
  float sign;
  if (double(d) > parallel) {
    sign = 1.0f;
  } else if (double(d) < -parallel) {
    sign = -1.0f;
    d = -d;
  } else {
    return false;
  }
  const tVector q = origin - mTriangle->V[0];
  const float b1 = sign * direction.Dot(q.Cross(edge2));
  if (!(b1 >= 0.0f)) return false;
  const float b2 = sign * direction.Dot(edge1.Cross(q));
  if (!(b2 >= 0.0f) || b1 + b2 > d) return false;
  const float t = -sign * q.Dot(normal);
  if (!(t >= 0.0f)) return false;
  const float inverse = 1.0f / d;
  mRayT = t * inverse;
  mTriB1 = b1 * inverse;
  mTriB2 = b2 * inverse;
  mTriB0 = 1.0f - mTriB1 - mTriB2;
  mIntersectionType = IT_POINT;
  return true;
}

} // namespace qz
