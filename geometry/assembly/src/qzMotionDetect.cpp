/*
 * Finds directions in which two touching parts can slide or be pulled apart, from weighted contact
 * points whose vertices come in pairs. The order of calls is clearSystems, pushContactPoints for
 * each buffer, then centerSystems, which condenses the points into fixed-size sums. Scores over
 * those sums cost the same however many points there are, so many directions can be compared
 * cheaply. The few winners are then validated against the vertices themselves, so the buffers must
 * stay alive until the searches are done. The removal search also draws on the direction samples,
 * which clearSystems keeps.
 */
#include <qzInverseKinematicsLib/qzMotionDetect.h>

#include "qzMotionGeometry.h"

#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Eigen.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using V3d = Wm4::Vector3<double>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
/// sin 10 degrees: a face normal further than that from the tangent plane
/// of a motion objects to it.
const double kSlideSine = std::sin(0.17453292519444444);

/// The face normal of vertex j of buffer i, as stored.
V3d faceNormal(const qz::qzVertexBuffer& buffer, int j) { return qzToDouble(buffer.TCoord3(0, j)); }

/// Sign of the normals of vertex j of buffer i: outward of the first part.
double outward(std::size_t i, int j) { return (i + std::size_t(j)) % 2 == 1 ? -1.0 : 1.0; }

} // namespace

qzMotionDetect::qzMotionDetect()
    : mPositionSum(0.0, 0.0, 0.0), mCenter(0.0, 0.0, 0.0), mSmoothRotation(), mFaceRotation(), mTranslation(),
      mValidTranslations(0), mTranslationComputed(false), mUnmountAxis(), mVertexCount(0), mTotalWeight(0.0),
      mRadius(1.0), mSmallSampleCount(10), mLargeSampleCount(10000), mSmallFraction(0.1), mLargeFraction(0.01) {
  for (V3d& v : mTranslationAxes) v = V3d(0.0, 0.0, 0.0);
}

// ------------------------------------------------------------ direction samples

void qzMotionDetect::GenerateDirections(unsigned int n, std::vector<V3d>& directions) {
  // The golden ratio: with it the twelve points below are the corners of a regular icosahedron.
  const double phi = 1.618033988749895;
  const V3d ico[12] = {V3d(phi, 1, 0),  V3d(-phi, 1, 0),  V3d(phi, -1, 0), V3d(-phi, -1, 0),
                       V3d(1, 0, phi),  V3d(1, 0, -phi),  V3d(-1, 0, phi), V3d(-1, 0, -phi),
                       V3d(0, phi, 1),  V3d(0, -phi, 1),  V3d(0, phi, -1), V3d(0, -phi, -1)};
  const int faces[20][3] = {{0, 8, 4},  {0, 5, 10}, {2, 4, 9},  {2, 11, 5}, {1, 6, 8},  {1, 10, 7}, {3, 9, 6},
                            {3, 7, 11}, {0, 10, 8}, {1, 8, 10}, {2, 9, 11}, {3, 11, 9}, {4, 2, 0},  {5, 0, 2},
                            {6, 1, 3},  {7, 3, 1},  {8, 6, 4},  {9, 4, 6},  {10, 5, 7}, {11, 7, 5}};
  directions.clear();
  // 3 axes and 12 corners, n points on each of 30 edges and n(n - 1)/2 inside each of 20 faces; n
  // = 2 gives 15 + 60 + 20 = 95.
  directions.reserve(15 + 30 * std::size_t(n) + 10 * std::size_t(n) * (n > 0 ? n - 1 : 0));
  directions.push_back(V3d(1, 0, 0));
  directions.push_back(V3d(0, 1, 0));
  directions.push_back(V3d(0, 0, 1));
  directions.insert(directions.end(), std::begin(ico), std::end(ico));
  // n inner points cut an edge into n + 1 steps, so n = 3 gives 0.25.
  const double s = double(1.0f / float(n + 1));
  for (const auto& face : faces) {
    const V3d& a = ico[face[0]];
    const V3d& b = ico[face[1]];
    const V3d& c = ico[face[2]];
    // Each edge is met twice, once each way: the way whose component of
    // largest magnitude is positive contributes its points.
    for (const auto& [p, q] : {std::pair(a, b), std::pair(b, c), std::pair(c, a)}) {
      const V3d e = q - p;
      if (std::max({e[0], e[1], e[2]}) != std::max({std::fabs(e[0]), std::fabs(e[1]), std::fabs(e[2])})) continue;
      for (unsigned int k = 1; k <= n; ++k) directions.push_back(p + (double(k) * s) * e);
    }
    // Written as l + 1 <= n because n - 1 would wrap around for n = 0.
    for (unsigned int l = 1; l + 1 <= n; ++l)
      for (unsigned int j = 1; j <= n - l; ++j)
        directions.push_back((double(l) * s) * a + (double(j) * s) * b + (1.0 - double(l) * s - double(j) * s) * c);
  }
  // The scores mix powers of the direction's length, so samples are comparable only at unit
  // length.
  for (V3d& d : directions) d = d / d.Length();
}

void qzMotionDetect::generateDirectionSamples(unsigned int n) { GenerateDirections(n, mDirections); }

void qzMotionDetect::copyDirectionSamples(const qzMotionDetect& other) { mDirections = other.mDirections; }

// ------------------------------------------------------------ sums

void qzMotionDetect::clearSystems() {
  mRadius = 1.0;
  mBuffers.clear();
  mVertexCount = 0;
  mTotalWeight = 0.0;
  mPositionSum = V3d(0.0, 0.0, 0.0);
  mCenter = V3d(0.0, 0.0, 0.0);
  for (tSingleRotAxisSystem* system : {&mSmoothRotation, &mFaceRotation}) {
    std::fill(std::begin(system->mQuartic), std::end(system->mQuartic), 0.0);
    std::fill(std::begin(system->mCubic), std::end(system->mCubic), 0.0);
    std::fill(std::begin(system->mQuadratic), std::end(system->mQuadratic), 0.0);
    system->mComputed = false;
  }
  std::fill(std::begin(mTranslation), std::end(mTranslation), 0.0);
  std::fill(std::begin(mUnmountAxis), std::end(mUnmountAxis), 0.0);
  mTranslationComputed = false;
}

// Keeps only the pointer. The position in the list matters: odd buffers have their normals read
// with the opposite sign.
void qzMotionDetect::pushContactPoints(const qz::qzVertexBuffer* points) { mBuffers.push_back(points); }

// Takes two passes, as the weighted centre must be known before positions can be taken relative to
// it. It adds to the sums, so run it once after each clearSystems and its pushes; the total weight
// must not be zero.
void qzMotionDetect::centerSystems() {
  for (const qz::qzVertexBuffer* buffer : mBuffers) {
    for (int j = 0; j < buffer->GetVertexQuantity(); ++j) {
      const double w = double(buffer->PSize1(j));
      mPositionSum += w * qzToDouble(buffer->Position3(j));
      mTotalWeight += w;
    }
    mVertexCount += std::uint32_t(buffer->GetVertexQuantity());
  }
  mCenter = mPositionSum * (1.0 / mTotalWeight);

  double largest = 0.0;
  for (std::size_t i = 0; i < mBuffers.size(); ++i) {
    const qz::qzVertexBuffer& buffer = *mBuffers[i];
    for (int j = 0; j < buffer.GetVertexQuantity(); ++j) {
      // The sign turns both normals of a pair to the same side. Products of two normals do not
      // notice it, but sums with an odd power of the normal would cancel without it.
      const double sign = outward(i, j), w = double(buffer.PSize1(j));
      const V3d n = sign * qzToDouble(buffer.Normal3(j)), t = sign * faceNormal(buffer, j);
      const V3d r = qzToDouble(buffer.Position3(j)) - mCenter;
      pushPointToSingleRotationSystem(r, n, w, mSmoothRotation);
      pushPointToSingleRotationSystem(r, t, w, mFaceRotation);
      pushPointToSingleTranslationSystem(r, t, w);
      pushPointToSingleUnmountAxisSystem(t, w);
      largest = std::max(largest, r.SquaredLength());
    }
  }
  mRadius = std::sqrt(largest);

  // Only the rotation sums are scaled here. With weight 10 and radius 2 the factors are 0.1, 0.05
  // and 0.025. The translation sums stay raw, as getSingleTranslationScore divides by the weight
  // itself.
  const double quartic = 1.0 / mTotalWeight, cubic = 1.0 / (mTotalWeight * mRadius),
               quadratic = 1.0 / (mTotalWeight * mRadius * mRadius);
  for (tSingleRotAxisSystem* system : {&mSmoothRotation, &mFaceRotation}) {
    for (double& e : system->mQuartic) e *= quartic;
    for (double& e : system->mCubic) e *= cubic;
    for (double& e : system->mQuadratic) e *= quadratic;
    system->mComputed = false;
  }
  mTranslationComputed = false;
}

// Entries 0 to 5 hold the upper triangle of the weighted sum of t t^T in the order xx, xy, xz, yy,
// yz, zz; 6 to 8 hold the weighted sum of t, and 9 the weight.
void qzMotionDetect::pushPointToSingleTranslationSystem(const V3d& /*position*/, const V3d& t, double w) {
  int at = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c) mTranslation[at++] += w * t[r] * t[c];
  for (int k = 0; k < 3; ++k) mTranslation[6 + k] += w * t[k];
  mTranslation[9] += w;
}

// Prepares the fourth, third and second powers of t.d for a direction d not yet known. The six
// squares q span all products of two components of t, so (t.d)^2 can later be rebuilt from them.
// Entries 0 to 35 hold q times t t^T, 36 to 53 hold q times t, and 54 to 59 hold t t^T alone.
void qzMotionDetect::pushPointToSingleUnmountAxisSystem(const V3d& t, double w) {
  const double x = t[0], y = t[1], z = t[2];
  const double q[6] = {x * x, y * y, z * z, (x + y) * (x + y), (x + z) * (x + z), (y + z) * (y + z)};
  double outer[6];
  int at = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c) outer[at++] = t[r] * t[c];
  for (int k = 0; k < 6; ++k) {
    for (int e = 0; e < 6; ++e) mUnmountAxis[6 * k + e] += w * q[k] * outer[e];
    for (int e = 0; e < 3; ++e) mUnmountAxis[36 + 3 * k + e] += w * q[k] * t[e];
  }
  for (int e = 0; e < 6; ++e) mUnmountAxis[54 + e] += w * outer[e];
}

void qzMotionDetect::PushTensorProduct(Wm4::Matrix3<double>& m, const V3d& a, const V3d& b, double weight) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) += weight * a[i] * b[j];
}

// ------------------------------------------------------------ scores and tests

namespace {

/// d^T M d for a symmetric matrix held as its upper triangle.
double quadraticForm(const double* m, const V3d& d) {
  // Off-diagonal entries are stored once but occur twice in the product, hence the factor 2.
  return m[0] * d[0] * d[0] + m[3] * d[1] * d[1] + m[5] * d[2] * d[2] +
         2.0 * (m[1] * d[0] * d[1] + m[2] * d[0] * d[2] + m[4] * d[1] * d[2]);
}

} // namespace

// Evaluates the weighted sum of (t.d)^2 (1 + t.d)^2 from the stored sums, expanded into its
// fourth, third and second powers. A face that d slides along (t.d = 0) or leaves squarely (t.d =
// -1) costs nothing, one it pushes into squarely (t.d = 1) costs 4 times its weight. Unlike the
// translation score, it differs between d and -d.
double qzMotionDetect::getSingleDisassemblyDirectionScore(const V3d& d) const {
  const double x = d[0], y = d[1], z = d[2];
  // sum_k e_k q_k(t) = (t.d)^2 for every t.
  const double e[6] = {x * x - x * y - x * z, y * y - x * y - y * z, z * z - x * z - y * z, x * y, x * z, y * z};
  double a[6] = {0, 0, 0, 0, 0, 0};
  V3d b(0.0, 0.0, 0.0);
  for (int k = 0; k < 6; ++k) {
    for (int i = 0; i < 6; ++i) a[i] += e[k] * mUnmountAxis[6 * k + i];
    for (int i = 0; i < 3; ++i) b[i] += e[k] * mUnmountAxis[36 + 3 * k + i];
  }
  return quadraticForm(a, d) + 2.0 * b.Dot(d) + quadraticForm(mUnmountAxis + 54, d);
}

// The weighted mean of (t.d)^2: 0 if d slides along every face, and the same for d and -d.
double qzMotionDetect::getSingleTranslationScore(const V3d& d) const {
  return quadraticForm(mTranslation, d) / mTotalWeight;
}

// The number of objecting pairs at which a direction fails. The allowed fraction falls linearly in
// log n between the two sample counts: with the constructor's settings 10 pairs give 1, 100 give 7
// (fraction 0.07) and 10000 give 100. The result is at least 1, so no pairs at all means no
// objection.
unsigned int qzMotionDetect::getValidSampleBound(unsigned int n) const {
  double f;
  if (n <= mSmallSampleCount)
    f = mSmallFraction;
  else if (n >= mLargeSampleCount)
    f = mLargeFraction;
  else
    f = mSmallFraction + (std::log(double(n)) - std::log(double(mSmallSampleCount))) /
                             (std::log(double(mLargeSampleCount)) - std::log(double(mSmallSampleCount))) *
                             (mLargeFraction - mSmallFraction);
  return std::max(1u, unsigned(f * double(n) + 0.5));
}

// Tests d as a sliding axis, so d and -d get the same answer. A pair objects only if both its
// normals lean more than 10 degrees out of the tangent plane. d must have unit length.
bool qzMotionDetect::validateTranslation(const V3d& d) const {
  unsigned int pairs = 0, objecting = 0;
  for (const qz::qzVertexBuffer* buffer : mBuffers)
    for (int k = 0; k + 1 < buffer->GetVertexQuantity(); k += 2) {
      ++pairs;
      if (std::min(std::fabs(faceNormal(*buffer, k).Dot(d)), std::fabs(faceNormal(*buffer, k + 1).Dot(d))) >
          kSlideSine)
        ++objecting;
    }
  return objecting < getValidSampleBound(pairs);
}

bool qzMotionDetect::validateTranslation(const V3d& d, double& score) const {
  unsigned int pairs = 0, objecting = 0;
  double sum = 0.0;
  for (std::size_t i = 0; i < mBuffers.size(); ++i) {
    const qz::qzVertexBuffer& buffer = *mBuffers[i];
    // Flipping d for odd buffers and negating the second normal below applies the same signs as
    // outward does.
    const V3d dir = i % 2 == 0 ? d : -d;
    for (int k = 0; k + 1 < buffer.GetVertexQuantity(); k += 2) {
      ++pairs;
      // The smaller push of the two counts, so both faces must oppose the motion for the pair to
      // object; faces that d moves away from give a negative value and never do.
      const double m = std::min(faceNormal(buffer, k).Dot(dir), -faceNormal(buffer, k + 1).Dot(dir));
      if (m > kSlideSine) ++objecting;
      // Full cost from sliding upwards, less the more directly the faces part: m = 0 or more gives
      // 1, m = -0.5 gives 0.25 after squaring, m = -1 gives 0.
      const double share = std::min(1.0, m + 1.0);
      sum += share * share * double(buffer.PSize1(k));
    }
  }
  score = sum;
  return objecting < getValidSampleBound(pairs);
}

// ------------------------------------------------------------ searches

unsigned int qzMotionDetect::getBestTranslationParameters(V3d* directions) {
  if (!mTranslationComputed) {
    // Scales the trace to 3, so the eigenvalues average 1; their order and the eigenvectors are
    // unaffected.
    const double scale = 3.0 / (mTranslation[0] + mTranslation[3] + mTranslation[5]);
    const double* s = mTranslation;
    Wm4::Eigen<double> eigen(Wm4::Matrix3<double>(s[0] * scale, s[1] * scale, s[2] * scale, s[1] * scale,
                                                  s[3] * scale, s[4] * scale, s[2] * scale, s[4] * scale,
                                                  s[5] * scale));
    eigen.EigenStuff3();
    double values[3];
    V3d vectors[3];
    for (int i = 0; i < 3; ++i) {
      values[i] = eigen.GetEigenvalue(i);
      vectors[i] = eigen.GetEigenvector3(i);
    }
    const auto order = [&](int a, int b) {
      if (values[a] > values[b]) {
        std::swap(values[a], values[b]);
        std::swap(vectors[a], vectors[b]);
      }
    };
    // Three compare-and-swap steps sort three values, here ascending, so the axis with the least
    // motion across the faces comes first.
    order(1, 2);
    order(0, 1);
    order(1, 2);
    int front = 0, back = 2;
    // Valid axes fill the array from the front in order, invalid ones from the back. If only the
    // middle axis fails, the result is first, third, middle, with a count of 2.
    for (const V3d& v : vectors) mTranslationAxes[validateTranslation(v) ? front++ : back--] = v;
    mValidTranslations = std::uint32_t(front);
    mTranslationComputed = true;
  }
  // All three axes are written, so directions needs room for three; only the returned number of
  // leading ones is valid.
  for (int i = 0; i < 3; ++i) directions[i] = mTranslationAxes[i];
  return mValidTranslations;
}

// Tries three perpendicular axes in both senses and writes up to three directions, best score
// first, with bothSenses telling whether the reverse is valid too. Both arrays need room for three
// entries.
unsigned int qzMotionDetect::computeRemovalDirection(V3d* directions, bool* bothSenses) {
  V3d axes[3];
  // Stays the choice when there are no samples.
  axes[0] = V3d(1.0, 0.0, 0.0);
  double best = kInfinity;
  for (const V3d& d : mDirections)
    if (const double score = getSingleDisassemblyDirectionScore(d); score < best) {
      best = score;
      axes[0] = d;
    }

  const unsigned int m = qzGreatCircleCount(mDirections.size());
  axes[1] = V3d(0.0, 1.0, 0.0);
  if (m > 0) {
    V3d u, v;
    qzPerpendicularBasis(axes[0], u, v);
    best = kInfinity;
    for (unsigned int i = 0; i < m; ++i) {
      // Goes round the full circle, since opposite directions score differently.
      const double angle = kMotionTwoPi * double(i) / double(m);
      const V3d d = std::cos(angle) * u + std::sin(angle) * v;
      if (const double score = getSingleDisassemblyDirectionScore(d); score < best) {
        best = score;
        axes[1] = d;
      }
    }
  }
  axes[2] = axes[0].Cross(axes[1]);

  struct tRecord {
    V3d direction;
    double score;
    bool valid;
    bool oppositeValid;
  };
  tRecord records[3];
  for (int j = 0; j < 3; ++j) {
    double plus = kInfinity, minus = kInfinity;
    const bool plusValid = validateTranslation(axes[j], plus);
    const bool minusValid = validateTranslation(-axes[j], minus);
    // Keeps the sense with the lower score and remembers whether the other one passed.
    if (minus < plus)
      records[j] = {-axes[j], minus, minusValid, plusValid};
    else
      records[j] = {axes[j], plus, plusValid, minusValid};
  }
  const auto order = [&records](int a, int b) {
    if (records[a].score > records[b].score) std::swap(records[a], records[b]);
  };
  order(1, 2);
  order(0, 1);
  order(1, 2);

  unsigned int written = 0;
  for (const tRecord& r : records) {
    if (r.valid) {
      directions[written] = r.direction;
      bothSenses[written++] = r.oppositeValid;
    } else if (r.oppositeValid) {
      directions[written] = -r.direction;
      bothSenses[written++] = false;
    }
  }
  return written;
}
