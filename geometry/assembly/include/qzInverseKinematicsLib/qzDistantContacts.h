#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
class qzVertexBuffer;
} // namespace qz
class qzContactDiagram;
class qzDisassemblyHierarchyBuilder;
class qzMeshGroups;
class qzQBVH;
struct qzIntersectionTester;

/// Finds the obstacles a group meets when it slides out along a direction
/// its contacts allow without touching them: for every group and every such
/// direction, samples of each mesh's leading surface are cast along the
/// direction and its opposite into the meshes of the other groups, and
/// every pair of groups that would meet becomes a distant constraint of the
/// builder, one penalty per signed direction id (index of the diagram's
/// set, bit 31 for the opposite sense; bit 31 clear means the smaller group
/// meets the larger moving along +d).
///
/// A penalty with bit 31 set is a blocking hit: bits 0 to 29 the closeness
/// (1 - distance / scene diagonal) * 2^30, bit 30 set when the hit lies
/// within the travel the group needs to leave its contacts. Bit 31 clear:
/// the fraction of samples that hit, times 2^31.
///
/// Construction builds a four-wide hierarchy per mesh; copies share them.
/// computeDistantContacts reads every builder edge as a contact, so it runs
/// once per builder, before initSolver. It runs its jobs on its own threads
/// and joins them before it returns; those threads create system thread
/// objects, so a caller with more than one thread must have installed the
/// scene graph's object mutex. The builder, its diagram and its meshes are
/// borrowed, must outlive the object and stay unchanged. Nothing is
/// reported.
class QZINVERSEKINEMATICSLIB_EXPORT qzDistantContacts {
public:
  /// Direction index k (bit 31 clear) and a vector along it.
  struct tDirectionEntry {
    std::uint32_t mIndex;
    Wm4::Vector3<float> mDirection;
  };
  /// Pair key (smaller group in the upper half) and constraint word
  /// (signed direction id in the upper half, penalty in the lower).
  struct tResultEntry {
    std::uint64_t mPairKey;
    std::uint64_t mConstraint;
  };
  /// What every job of the search reads.
  struct tJobsData {
    std::vector<std::list<tDirectionEntry>>* mDirections;
    std::vector<std::list<tResultEntry>>* mResults;
    qzDistantContacts* mContacts;
    float mDuplicateCosine;
  };

  explicit qzDistantContacts(qzDisassemblyHierarchyBuilder& builder);
  qzDistantContacts(const qzDistantContacts&) = default;
  qzDistantContacts& operator=(const qzDistantContacts&) = delete;
  ~qzDistantContacts();

  /// The whole search on noThreads threads; pushes the constraints into the
  /// builder. The notifier (may be null) gets the group count as step
  /// maximum and 1 per group, from the worker threads through a
  /// thread-safe proxy.
  void computeDistantContacts(unsigned noThreads, qz::qzProgressNotifierInterface* notifier);

private:
  friend struct qzIntersectionTester;
  friend struct qzDistantContactsTestAccess;

  void initQBVH();
  void computeBoundingPlanes();
  /// The samples of mesh's leading surface seen along direction, into
  /// samples (a new buffer; normals all equal to direction).
  void sampleMesh(unsigned mesh, unsigned directionId, const Wm4::Vector3<float>& direction,
                  qz::qzPointer<qz::qzVertexBuffer>& samples) const;
  void testGroup(std::uint32_t group, std::uint32_t thread, const tJobsData& jobs);
  /// The penalty of hits counting hits of samples, the nearest at distance
  /// nearest, the group needing clearance to leave its contacts.
  std::uint32_t computePenalty(std::uint32_t hits, std::uint32_t samples, float nearest, float clearance) const;
  /// (other group << 32 | penalty) per group that mesh meets moving along
  /// direction, ascending.
  void testMesh(std::uint32_t mesh, std::uint32_t group, const Wm4::Vector3<float>& direction,
                std::uint32_t signedId, std::uint32_t thread, std::vector<std::uint64_t>& out);

  qzDisassemblyHierarchyBuilder& mBuilder;
  const qzContactDiagram* mDiagram;
  const qzMeshGroups* mGroups;
  /// Per mesh m and direction k at m * D + k.
  std::vector<float> mExtents;
  std::vector<float> mRectangles;
  std::vector<float> mClearances;
  std::vector<std::vector<Wm4::Vector3<float>>> mTriangleNormals;
  std::vector<std::shared_ptr<const qzQBVH>> mHierarchies;
  /// Per thread, per group: the smallest penalty so far and whether any.
  std::vector<std::vector<std::uint32_t>> mScratch;
  std::vector<std::vector<std::uint8_t>> mScratchSet;
  float mFacingAngle = 20.0f;
  float mBlockingFraction = 0.33333f;
  float mSceneDiagonal = 0.0f;
  std::uint32_t mTargetSamples = 500;
};
