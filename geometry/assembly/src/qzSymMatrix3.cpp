/*
 * Accumulates weighted sums of symmetric 3x3 matrices in six entries, the upper triangle row by
 * row; the push methods add to what is there, so a fresh sum needs clear() first.
 */
#include <qzInverseKinematicsLib/qzSymMatrix3.h>

void qzSymMatrix3::clear() {
  for (double& e : mEntries) e = 0.0;
}

void qzSymMatrix3::addMatrix(const qzSymMatrix3& other, double weight) {
  for (int i = 0; i < 6; ++i) mEntries[i] += weight * other.mEntries[i];
}

void qzSymMatrix3::pushSelfTensorProduct(const Wm4::Vector3<double>& v, double weight) {
  pushTensorProduct(v, v, weight);
}

void qzSymMatrix3::pushTensorProduct(const Wm4::Vector3<double>& a, const Wm4::Vector3<double>& b, double weight) {
  int at = 0;
  // Starting c at r visits (0,0), (0,1), (0,2), (1,1), (1,2), (2,2), the order in which at steps
  // through the entries.
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c) mEntries[at++] += weight * a[r] * b[c];
}

void qzSymMatrix3::pushTwinTensorProduct(const Wm4::Vector3<double>& a, const Wm4::Vector3<double>& b,
                                         double weight) {
  int at = 0;
  // Adding the swapped product makes the sum symmetric for any a and b; a diagonal entry gets 2 *
  // weight * a[r] * b[r].
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c) mEntries[at++] += weight * (a[r] * b[c] + a[c] * b[r]);
}

qzSymMatrix3& qzSymMatrix3::selfScalarProduct(const double& s) {
  for (double& e : mEntries) e *= s;
  return *this;
}

Wm4::Matrix3<double> qzSymMatrix3::toMatrix3() const {
  return Wm4::Matrix3<double>(xx(), xy(), xz(), xy(), yy(), yz(), xz(), yz(), zz());
}

Wm4::Vector3<double> qzSymMatrix3::vectorProduct(const Wm4::Vector3<double>& v) const {
  return Wm4::Vector3<double>(xx() * v[0] + xy() * v[1] + xz() * v[2], xy() * v[0] + yy() * v[1] + yz() * v[2],
                              xz() * v[0] + yz() * v[1] + zz() * v[2]);
}
