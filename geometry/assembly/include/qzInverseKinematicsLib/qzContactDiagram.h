#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
} // namespace qz

class qzMeshGroups;

/// Which parts of an assembly touch and how each pair can come apart: one
/// contact per pair of meshes of different groups with contact faces and
/// matched contact samples, with the free removal directions of its first
/// mesh relative to its second (unit vectors, at most six: three analysed
/// directions, each followed by its negation when both senses are free) and
/// one contact point in world coordinates (the mean of the samples, or the
/// centre of the contact seen along a direction when it is clearly a
/// circle). computeDirectionSet then merges all directions into a small
/// set and labels every contact direction 2 k + s: member k of the set,
/// s = 1 when the direction points the opposite way.
///
/// The analysis runs on copies of the meshes placed by their world
/// transformations (as last computed) and scaled into the cube from -1 to
/// 1, so its tolerances follow the assembly's size; the meshes themselves
/// are not changed. The mesh groups are borrowed and must outlive the
/// diagram.
///
/// Threads: the computing constructor reads the meshes on the caller's
/// thread, then runs one pair per job on its own threads and blocks the
/// caller until all are joined. Those threads create scene-graph objects, so
/// with more than one thread the caller must have installed the scene
/// graph's object mutex (qz::qzObject::setMutexLockFunctions, after the
/// scene graph's initialisation has created it). The notifier, when given,
/// receives the pair count as step maximum and 1 per analysed pair; the
/// diagram wraps it in a qz::qzProgressNotifierThreadSafeProxy, so a plain
/// notifier will do, and its cancel flag is not read. A finished diagram is only read by its
/// getters and may be read from several threads; pushContactEdge and
/// computeDirectionSet are for its owner. No getter checks its index and
/// nothing is reported.
class QZINVERSEKINEMATICSLIB_EXPORT qzContactDiagram {
public:
  /// One contact: the two mesh ids and their (different) group ids.
  struct tContactEdge {
    std::uint32_t mFirstMeshId;
    std::uint32_t mSecondMeshId;
    std::uint32_t mFirstGroupId;
    std::uint32_t mSecondGroupId;
  };

  /// Finds every contact, on max(1, noThreads) threads; the direction set
  /// stays empty until computeDirectionSet. Each thread holds its own copy
  /// of the 906,015 direction samples (about 22 MB) while this runs.
  qzContactDiagram(const qzMeshGroups& groups, std::uint32_t noThreads,
                   qz::qzProgressNotifierInterface* notifier);
  /// An empty diagram with room for capacity contacts, to be filled by
  /// pushContactEdge; the first argument is not used.
  qzContactDiagram(std::uint32_t unused, std::uint32_t capacity, const qzMeshGroups& groups);
  qzContactDiagram(const qzContactDiagram&) = default;
  qzContactDiagram& operator=(const qzContactDiagram&) = default;
  ~qzContactDiagram();

  /// Appends a contact between two meshes with noDirections directions
  /// (directions may be null when there are none), ids 0, unless both
  /// meshes belong to one group.
  void pushContactEdge(std::uint32_t firstMeshId, std::uint32_t secondMeshId,
                       const Wm4::Vector3<double>* directions, std::uint32_t noDirections,
                       const Wm4::Vector3<float>& contactPoint);
  /// Merges every contact direction that lies within angleTolerance
  /// degrees of a member, in either sense, into a set of unit directions
  /// (in the order their first direction appears in the contacts) and
  /// rewrites every direction id; replaces the previous set and ids.
  void computeDirectionSet(float angleTolerance);

  std::uint32_t getNoContacts() const { return std::uint32_t(mEdges.size()); }
  const tContactEdge& getEdgeData(std::uint32_t contact) const { return mEdges[contact]; }
  const std::vector<Wm4::Vector3<double>>& getDisassemblyDirections(std::uint32_t contact) const {
    return mDirections[contact];
  }
  const std::vector<std::uint32_t>& getDisassemblyDirectionIds(std::uint32_t contact) const {
    return mDirectionIds[contact];
  }
  const Wm4::Vector3<float>& getContactPoint(std::uint32_t contact) const {
    return mContactPoints[contact];
  }
  std::uint32_t getNoDirections() const { return std::uint32_t(mDirectionSet.size()); }
  /// Member k of the set (a direction id shifted right by one).
  const Wm4::Vector3<double>& getDirectionFromId(std::uint32_t k) const { return mDirectionSet[k]; }
  /// Degrees; 0 before the first computeDirectionSet.
  float getAngleTolerance() const { return mAngleTolerance; }

private:
  const qzMeshGroups* mGroups;
  float mAngleTolerance = 0.0f;
  std::vector<std::vector<Wm4::Vector3<double>>> mDirections;
  std::vector<std::vector<std::uint32_t>> mDirectionIds;
  std::vector<tContactEdge> mEdges;
  std::vector<Wm4::Vector3<float>> mContactPoints;
  std::vector<Wm4::Vector3<double>> mDirectionSet;
};
