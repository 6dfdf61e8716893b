#pragma once

#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

class qzContactDiagram;
class qzDisassemblyHierarchy;
class qzDisassemblyHierarchyBuilder;
class qzMeshGroups;

/// The exploded view of a planned disassembly hierarchy: for every split it
/// chooses which child moves, along which axis and from which point, and
/// computes a translation per split (of the node's subtree relative to its
/// parent) and a total translation per group, such that the moving parts
/// clear the parts they were taken from by a margin. Neighbouring splits of
/// one direction share an averaged axis and a common line. The translations
/// can be written into the local transformations of the groups' meshes and
/// taken out again; the explosion axes (one segment per split) are produced
/// for display.
///
/// Geometry is read from the meshes' vertex buffers as they stand, in the
/// model's length unit (the margin too): the meshes are assumed to sit with
/// identity transformations, as the contact diagram saw them. Every group
/// is enclosed per direction of the diagram's set in an octagonal prism
/// along the direction (five slabs), and every test between groups compares
/// slab intervals.
///
/// The builder, its hierarchy, contact diagram and mesh groups are borrowed,
/// read only (the meshes are changed by the bake operations alone) and must
/// outlive the diagram. One thread uses a diagram, the scene's owner for the
/// bake operations. Nothing is checked or reported: a split whose contact
/// pair cannot be chosen is left unset with its whole subtree, and the
/// translation passes and the axes skip it.
class QZINVERSEKINEMATICSLIB_EXPORT qzExplosionDiagram {
public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct tSplitData {
    /// A point on the interface between the two children.
    Wm4::Vector3<float> mSplitPoint;
    /// The second child moves along it, the first against it.
    Wm4::Vector3<float> mAxis;
    /// Bit 0 of the word: the first child moves (by the negated
    /// translation); bits 1 to 31: the contact group on the first child's
    /// side (0x7FFFFFFF unset).
    std::uint32_t mFirstChildMoves : 1;
    std::uint32_t mFirstGroup : 31;
    /// The contact group on the second child's side (kNone unset).
    std::uint32_t mSecondGroup;

    /// Point and axis zero, every group bit set.
    static tSplitData unset();
    /// The word as one value: first group x 2 + moving bit.
    std::uint32_t getWord() const { return std::uint32_t(mFirstGroup) * 2u + mFirstChildMoves; }
    bool hasContactPair() const { return mSecondGroup != kNone && getWord() < 0xFFFFFFFEu; }
    std::uint32_t getMovingGroup() const {
      return mFirstChildMoves ? std::uint32_t(mFirstGroup) : mSecondGroup;
    }
    std::uint32_t getStaticGroup() const {
      return mFirstChildMoves ? mSecondGroup : std::uint32_t(mFirstGroup);
    }
  };
  static_assert(sizeof(tSplitData) == 32, "eight words");

  struct tAxis {
    Wm4::Vector3<float> mStart;
    Wm4::Vector3<float> mEnd;
    std::uint32_t mFirstGroup;
    std::uint32_t mSecondGroup;
  };
  static_assert(sizeof(tAxis) == 32, "eight words");

  /// Member 0: a direction d of the set; members 1 to 4: unit directions
  /// perpendicular to d at 0, 45, 90 and 135 degrees.
  struct tOrthogonalDirectionSet {
    Wm4::Vector3<float> mDirections[5];
  };
  static_assert(sizeof(tOrthogonalDirectionSet) == 60, "fifteen floats");

  /// Pair k: {min, max} of the projections of a point set onto member k of
  /// an orthogonal direction set; empty is {+inf, -inf}.
  struct tBoundingPlanesMinMax {
    float mPlanes[5][2];
  };
  static_assert(sizeof(tBoundingPlanesMinMax) == 40, "ten floats");

  explicit qzExplosionDiagram(const qzDisassemblyHierarchyBuilder& builder);
  qzExplosionDiagram(const qzExplosionDiagram&) = delete;
  qzExplosionDiagram& operator=(const qzExplosionDiagram&) = delete;
  ~qzExplosionDiagram();

  /// Computes the split data and every translation afresh with this margin.
  void computeTranslationHierarchy(float margin);
  /// One axis per split with a contact pair, in slot order, from the split
  /// point moved by the final translations of its two contact groups.
  void bakeAxes();
  /// Moves every mesh of each group by the group's final translation in
  /// world space (or back): the local translation changes by
  /// M W^-1 t, M and W the linear parts of the mesh's local and world
  /// transformations. The world transformations must be up to date; a
  /// singular world matrix moves nothing. Null meshes are skipped.
  void bakeTranslations() const;
  void unbakeTranslations() const;

  const tSplitData& getSplitData(std::uint32_t node) const { return mSplitData[node]; }
  const Wm4::Vector3<float>& getPerSplitTranslation(std::uint32_t node) const {
    return mPerSplitTranslations[node];
  }
  const Wm4::Vector3<float>& getFinalPerGroupTranslation(std::uint32_t group) const {
    return mFinalPerGroupTranslations[group];
  }
  /// The group at the first ordered index of the group's leaf.
  std::uint32_t getReferenceGroup(std::uint32_t group) const { return mReferenceGroups[group]; }
  /// How far along its split direction a moving contact group's leaf must
  /// go to clear the other contact leaf by the margin; -1 for other groups.
  float getGroupMinSplitDistance(std::uint32_t group) const {
    return mGroupMinSplitDistances[group];
  }
  std::uint32_t getNoAxes() const { return std::uint32_t(mAxes.size()); }
  const tAxis& getAxis(std::uint32_t axis) const { return mAxes[axis]; }

  const qzDisassemblyHierarchy& getHierarchy() const { return *mHierarchy; }
  const qzMeshGroups& getMeshGroups() const { return *mMeshGroups; }

private:
  friend struct qzExplosionDiagramTestAccess;

  using tDirectionSets = std::vector<tOrthogonalDirectionSet>;
  using tPrisms = std::vector<tBoundingPlanesMinMax>;

  void computeReferenceGroups();
  void computeBoundingPrisms(tDirectionSets& directionSets, tPrisms& prisms) const;
  void splitHierarchyIteration(std::uint32_t node, const tDirectionSets& directionSets,
                               const tPrisms& prisms, const std::vector<float>& extents);
  void computePerSplitMovingChild();
  void fixTranslationAlignment(const tDirectionSets& directionSets, const tPrisms& prisms);
  /// The splits with a contact pair of node's subtree, children before
  /// parents (first child's subtree first).
  void listSplitsChildrenFirst(std::uint32_t node, std::vector<std::uint32_t>& splits) const;
  void translationHierarchyIterationBottomUp(std::uint32_t node,
                                             const tDirectionSets& directionSets,
                                             const tPrisms& prisms, tPrisms& moved, float margin);
  void translationHierarchyIterationTopDown(std::uint32_t node, const tDirectionSets& directionSets,
                                            const tPrisms& prisms, tPrisms& moved, float margin);
  /// Node n's groups' prisms along its direction, moved by their baked
  /// translations (filled into baked, when given) or else their final ones,
  /// and the second side by the lateral correction, which it returns.
  Wm4::Vector3<float> computeMovedPrisms(std::uint32_t node, const tDirectionSets& directionSets,
                                         const tPrisms& prisms, tPrisms& moved,
                                         std::vector<Wm4::Vector3<float>>* baked) const;
  void computeFinalTranslations(std::uint32_t node, const Wm4::Vector3<float>& accumulated);
  /// The translation of every group of node's subtree relative to node's
  /// parent, from the per-split translations on the way down.
  void computeBakedTranslations(std::uint32_t node, std::vector<Wm4::Vector3<float>>& baked) const;
  void applyTranslations(float sign) const;

  const qzDisassemblyHierarchy* mHierarchy;
  const qzDisassemblyHierarchyBuilder* mBuilder;
  const qzContactDiagram* mContactDiagram;
  const qzMeshGroups* mMeshGroups;
  float mMargin = 1.0f;
  qz2SATState mGroupSet;
  std::vector<tSplitData> mSplitData;
  std::vector<std::uint32_t> mReferenceGroups;
  std::vector<Wm4::Vector3<float>> mPerSplitTranslations;
  std::vector<Wm4::Vector3<float>> mFinalPerGroupTranslations;
  std::vector<float> mGroupMinSplitDistances;
  std::vector<tAxis> mAxes;
};
