#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzSpatial;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

/// Which ways the first of two parts in contact can move away from the
/// second: translations (removal directions, translation axes) and
/// rotations (axes with a point and an angular tolerance), from the matched
/// contact samples of qzContactPoints, plus the circle test of a contact
/// seen along a direction and display meshes of the results.
///
/// The samples are condensed into fixed-size moment sums, so a candidate
/// direction or axis is scored at a cost independent of the number of
/// samples; a dense set of direction samples on the sphere is searched and
/// the best candidates are checked against the individual samples, of which
/// a few (getValidSampleBound) may object.
///
/// Input buffers hold pairs: vertex 2k a sample on one part, 2k + 1 the
/// facing point on the other, with position, smooth normal, face normal
/// (texture unit 0, three channels) and weight (point size). Normal j of
/// buffer i (numbered in push order) is read negated when i + j is odd, so
/// that every normal read is an outward normal of the first part; every
/// result is a motion of the first part relative to the second. The buffers
/// are borrowed and must stay alive and unchanged until the last query.
///
/// Calling order: clearSystems, pushContactPoints per buffer, centerSystems
/// once, then the queries. An object is used by one thread at a time (one
/// per thread; copy the direction samples with copyDirectionSamples).
/// ComputeCircleBasedCentroid, ComputeAxisMesh and computeMaxAngleDeviation
/// keep no state. The display meshes are new scene-graph objects, and the
/// removal markers share the parts' material states: threads making them at
/// once need the scene graph's object mutex installed
/// (qz::qzObject::setMutexLockFunctions) and parts of their own. Nothing is
/// checked or reported.
class QZINVERSEKINEMATICSLIB_EXPORT qzMotionDetect {
public:
  /// The least-squares system of rotations about a free axis: for an axis
  /// a, the quartic part holds A(a) = sum w (n x a)(n x a)^T as six blocks
  /// (monomials x^2, y^2, z^2, xy, xz, yz of a; each the upper triangle xx,
  /// xy, xz, yy, yz, zz), the cubic part nine 3-vectors (row-major (i, j):
  /// sum w K(n)_ij (n x r)), the quadratic part sum w (n x r)(n x r)^T;
  /// then the cached result of getBestRotationParameters.
  struct tSingleRotAxisSystem {
    double mQuartic[36];
    double mCubic[27];
    double mQuadratic[6];
    Wm4::Vector3<double> mAxes[3];
    Wm4::Vector3<double> mPoints[3];
    std::uint32_t mValidAxes;
    bool mComputed;
  };

  /// No direction samples, no buffers; the sums are zero.
  qzMotionDetect();
  qzMotionDetect(const qzMotionDetect&) = default;
  qzMotionDetect(qzMotionDetect&&) = default;
  qzMotionDetect& operator=(const qzMotionDetect&) = default;
  qzMotionDetect& operator=(qzMotionDetect&&) = default;
  ~qzMotionDetect() = default;

  // ---- direction samples
  /// Replaces directions with the unit directions of subdivision n: the
  /// three axes, the twelve icosahedron vertices, n points on each edge and
  /// the interior points of each face; 15 + 30 n + 10 n (n - 1) in all.
  static void GenerateDirections(unsigned int n, std::vector<Wm4::Vector3<double>>& directions);
  void generateDirectionSamples(unsigned int n);
  void copyDirectionSamples(const qzMotionDetect& other);
  const std::vector<Wm4::Vector3<double>>& getDirectionSamples() const { return mDirections; }

  // ---- analysis
  /// Forgets the buffers and zeroes every sum; the samples stay.
  void clearSystems();
  /// Appends a buffer, not null (not read before centerSystems).
  void pushContactPoints(const qz::qzVertexBuffer* points);
  /// Reads the pushed buffers once and fills every system; once per
  /// clearSystems.
  void centerSystems();
  /// Up to three removal directions, best first, each with whether the
  /// opposite sense is free too; returns how many were written.
  unsigned int computeRemovalDirection(Wm4::Vector3<double>* directions, bool* bothSenses);
  /// Three translation axes (eigenvectors of the face-normal moments, most
  /// tangent first), the valid ones first; returns how many are valid.
  /// Cached until the next centerSystems.
  unsigned int getBestTranslationParameters(Wm4::Vector3<double>* directions);

  // ---- scores and tests (after centerSystems)
  /// sum w (t.d)^2 (1 + t.d)^2 over the contact vertices: 0 for a direction
  /// tangent to every sample or pulling straight away from it.
  double getSingleDisassemblyDirectionScore(const Wm4::Vector3<double>& direction) const;
  /// The weighted mean of (t.d)^2.
  double getSingleTranslationScore(const Wm4::Vector3<double>& direction) const;
  /// Whether both senses of the axis slide: too few pairs have both face
  /// normals more than 10 degrees off the tangent plane.
  bool validateTranslation(const Wm4::Vector3<double>& direction) const;
  /// Whether the sense d is free (too few pairs push into the other part),
  /// with its score: sum w min(1, m + 1)^2, 0 when d pulls straight away.
  bool validateTranslation(const Wm4::Vector3<double>& direction, double& score) const;
  /// How many of n samples may object before a motion is refused: at least
  /// 1, 10 % at up to 10 samples, 1 % from 10000, blended logarithmically.
  unsigned int getValidSampleBound(unsigned int n) const;

  void pushPointToSingleTranslationSystem(const Wm4::Vector3<double>& position, const Wm4::Vector3<double>& normal,
                                          double weight);
  void pushPointToSingleUnmountAxisSystem(const Wm4::Vector3<double>& normal, double weight);
  /// m[i][j] += weight a_i b_j.
  static void PushTensorProduct(Wm4::Matrix3<double>& m, const Wm4::Vector3<double>& a,
                                const Wm4::Vector3<double>& b, double weight);

  // ---- rotations
  /// Adds one sample (position relative to the centre) to a system.
  void pushPointToSingleRotationSystem(const Wm4::Vector3<double>& position, const Wm4::Vector3<double>& normal,
                                       double weight, tSingleRotAxisSystem& system) const;
  /// The mean squared normal speed of the best rotation about a line of
  /// direction axis, and a point of that line (world coordinates).
  double getSingleRotationScore(const Wm4::Vector3<double>& axis, Wm4::Vector3<double>& point,
                                const tSingleRotAxisSystem& system) const;
  /// Up to three valid rotation axes with points, written first; returns
  /// their number. Cached until the next centerSystems.
  unsigned int getBestRotationParameters(Wm4::Vector3<double>* axes, Wm4::Vector3<double>* points);
  /// The angular tolerance (radians, 0 to pi/18) of an axis through point:
  /// 10 degrees through the middle of a round contact, less for an
  /// elongated one or an axis far outside the contact.
  double computeMaxAngleDeviation(const Wm4::Vector3<double>& axis, const Wm4::Vector3<double>& point) const;
  /// Whether too few pairs have smooth normals more than angle off the
  /// turning motion; true without buffers.
  bool validateRotation(const Wm4::Vector3<double>& axis, const Wm4::Vector3<double>& point, double angle) const;
  /// The centre of the best circle through the outline of the points seen
  /// along direction (null buffers skipped), at mid-depth, and in score how
  /// circular the outline is (about 1 for half a circle or more). When the
  /// points span nothing across the direction (none, one, or all on one
  /// line of sight), centre and score are not a number, so that no
  /// threshold on the score passes.
  static Wm4::Vector3<float> ComputeCircleBasedCentroid(const Wm4::Vector3<float>& direction,
                                                        std::vector<qz::qzVertexBuffer*> buffers, float& score);

  // ---- display meshes (new objects, reference counted, owned by the caller)
  /// A node with two arrowheads along direction beyond the overlap of the
  /// two parts' boxes: A's pointing along +d at the far end, B's along -d
  /// at the near end (double cones with the flag), named
  /// "Unmount_<A>/<B>" and "Unmount_<B>/<A>", sharing A's and B's
  /// material states.
  qz::qzSpatial* computeDisassemblyDirectionMesh(const Wm4::Vector3<double>& direction, bool doubleCone,
                                                 qz::qzTriMesh* meshA, qz::qzTriMesh* meshB) const;
  /// Two outward arrowheads at the ends of the span of the parts along the
  /// direction, with the parts' averaged material.
  qz::qzTriMesh* computeTranslationMesh(const Wm4::Vector3<double>& direction, const qz::qzTriMesh* meshA,
                                        const qz::qzTriMesh* meshB) const;
  /// A thin cylinder along the axis over the parts' extent along it, with
  /// the parts' averaged material.
  static qz::qzTriMesh* ComputeAxisMesh(const Wm4::Vector3<double>& axis, const Wm4::Vector3<double>& point,
                                        const qz::qzTriMesh* meshA, const qz::qzTriMesh* meshB);

  const Wm4::Vector3<double>& getCenter() const { return mCenter; }
  /// The rotation systems of the smooth and of the face normals.
  const tSingleRotAxisSystem& getSmoothRotationSystem() const { return mSmoothRotation; }
  const tSingleRotAxisSystem& getFaceRotationSystem() const { return mFaceRotation; }

private:
  std::vector<Wm4::Vector3<double>> mDirections;
  std::vector<const qz::qzVertexBuffer*> mBuffers;
  Wm4::Vector3<double> mPositionSum;
  Wm4::Vector3<double> mCenter;
  tSingleRotAxisSystem mSmoothRotation;
  tSingleRotAxisSystem mFaceRotation;
  /// sum w t t^T (xx, xy, xz, yy, yz, zz), sum w t, sum w.
  double mTranslation[10];
  Wm4::Vector3<double> mTranslationAxes[3];
  std::uint32_t mValidTranslations;
  bool mTranslationComputed;
  /// Six quartic blocks of six, six cubic blocks of three, the quadratic part.
  double mUnmountAxis[60];
  std::uint32_t mVertexCount;
  double mTotalWeight;
  double mRadius;
  std::uint32_t mSmallSampleCount;
  std::uint32_t mLargeSampleCount;
  double mSmallFraction;
  double mLargeFraction;
};
