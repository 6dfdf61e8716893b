#pragma once

#include <qzClashComputationLib/ConflictData.h>
#include <qzClashComputationLib/qzClashComputationLibExport.h>
#include <qzClashComputationLib/qzGeometryData.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <list>
#include <vector>

class qzBBox;

namespace qz {
class qzProgressNotifierInterface;
}

namespace clash {

class InstanceDBInterface;
class SrcGeometryLoaderInterface;

/// The entry points of the clash library.
class QZCLASHCOMPUTATIONLIB_EXPORT ClashTesting {
public:
  struct tClashParameters {
    /// In world units; 0 asks for touching or intersecting triangles.
    float clearance;
    /// Worker threads testing geometry pairs; 0 runs one.
    std::uint32_t noWorkers;
    /// Triangle budget of one batch of group A.
    std::uint32_t maxNoTrianglesPerBatch;
    /// Triangle budget of the group B geometry held at one time.
    std::uint32_t maxNoTrianglesInCache;
  };

  ClashTesting() = delete;

  /// clearance 0, 4 workers, 6,000,000 triangles a batch, 1,000,000 in the
  /// cache.
  static tClashParameters MakeDefaultClashParameters();

  /// The Euclidean distance between two boxes: 0 when they touch or overlap.
  static float BBoxDistance(const qzBBox& a, const qzBBox& b);

  /// Every pair (a, b), a of groupA and b of groupB, whose surfaces come
  /// closer than the clearance, with the distance and the nearest points.
  /// Blocks the calling thread while the library's own threads run; the
  /// database, the loader and the notifier are called from those threads at
  /// once (the notifier through a thread-safe proxy) and must outlive the
  /// call.
  ///
  /// True: the list's old contents are replaced by the pairs found, in an
  /// order that differs between runs with several workers; an instance in
  /// both groups is never paired with itself and two such instances are
  /// paired once. A computation cancelled through the notifier also answers
  /// true, with what it found until then; an empty group answers true with
  /// an empty list. False, leaving the list as it was: a geometry could not
  /// be loaded (the notifier's cancelJob is then called) or a group names an
  /// instance the database does not have (logged).
  static bool ComputeConflictsBetweenGroups(const InstanceDBInterface& instances,
                                            SrcGeometryLoaderInterface& loader,
                                            const std::vector<std::uint32_t>& groupA,
                                            const std::vector<std::uint32_t>& groupB,
                                            const tClashParameters& parameters,
                                            std::list<ConflictData>& conflicts,
                                            qz::qzProgressNotifierInterface* notifier);

  /// Whether some triangle of a and some triangle of b are closer than the
  /// clearance (0 is taken as the smallest positive float, so that only the
  /// distance 0 passes). When true, writes the smallest distance found with
  /// the nearest points on a and on b; when false, writes nothing. A
  /// geometry without triangles or hierarchy has no conflict; one whose
  /// placement is still to be made is placed first (SharedBVH::place).
  /// Reads the two views only: any thread, any number at once.
  static bool TestInstances(const qzGeometryData& a, const qzGeometryData& b, Wm4::Vector3<float>& pointA,
                            Wm4::Vector3<float>& pointB, float& distance, float clearance);
};

} // namespace clash
