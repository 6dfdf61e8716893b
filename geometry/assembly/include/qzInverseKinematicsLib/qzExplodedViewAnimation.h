#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <qzCommonAddOns/qzBBox.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <map>
#include <vector>

class qzDisassemblyHierarchy;
class qzExplosionDiagram;
class qzMeshGroups;

/// Plays an exploded view as an animation: every split of the diagram's
/// hierarchy gets a time step (one after another, level by level, or each
/// as early as the parts it rests on and the splits it must not share a step
/// with allow), every reference group gets key frames of its translation,
/// and one key-frame controller of the scene graph is attached to every mesh
/// of the group's leaf. Playing the scene's controllers from time 0 to the
/// last key time shows the product coming apart, going back together, or
/// both, with the final pose held for the end pause. The controllers set the
/// meshes' local translations to the group's accumulated translation, so
/// the meshes are expected to sit with identity transformations.
///
/// The diagram (and through it the hierarchy and mesh groups) is borrowed
/// and must outlive the animation; its computeTranslationHierarchy must have
/// run. Each createKeyFrameControllers attaches new controllers and detaches
/// none: removing earlier ones is the caller's business. The controllers
/// and their key arrays belong to the meshes once attached. One thread, the
/// scene's owner, uses an animation. A group whose keys do not add up to its
/// final translation within 0.001 prints "error: " with the group and the
/// difference to standard output; nothing else is reported.
class QZINVERSEKINEMATICSLIB_EXPORT qzExplodedViewAnimation {
public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  enum tAnimationPolicy : std::uint32_t {
    /// One split per time step, in depth-first order.
    SEQUENTIAL = 0,
    /// The splits of one depth share a time step.
    BY_LEVEL = 1,
    /// Each split as early as its constraints allow.
    OPTIMAL = 2,
  };
  enum tAnimationPlayStyle : std::uint32_t {
    ASSEMBLE = 0,
    EXPLODE = 1,
    /// Assemble, hold, explode again, hold.
    ASSEMBLE_EXPLODE = 2,
    /// Explode, hold, assemble again, hold.
    EXPLODE_ASSEMBLE = 3,
  };

  /// time(split) >= time(parent) + bit, the bit set when the split lies in
  /// its parent's moving child.
  struct tSplitTimeGEConstraint {
    std::uint32_t mSplit;
    std::uint32_t mParent : 31;
    std::uint32_t mInMovingChild : 1;
  };
  /// The two splits (smaller node index first) take different time steps.
  struct tSplitTimeNEConstraint {
    std::uint32_t mFirst;
    std::uint32_t mSecond;
  };

  explicit qzExplodedViewAnimation(const qzExplosionDiagram& diagram);
  qzExplodedViewAnimation(const qzExplodedViewAnimation&) = default;
  qzExplodedViewAnimation& operator=(const qzExplodedViewAnimation&) = delete;
  ~qzExplodedViewAnimation();

  /// Take effect at the next createKeyFrameControllers.
  void setAnimationPolicy(tAnimationPolicy policy) { mAnimationPolicy = policy; }
  void setAnimationPlayStyle(tAnimationPlayStyle style) { mAnimationPlayStyle = style; }
  /// Time units per time step (1 by default).
  void setAnimationBaseSpeed(float speed) { mAnimationBaseSpeed = speed; }

  /// Schedules the splits, builds the keys and attaches a controller to
  /// every mesh; the global box becomes the box the meshes sweep.
  void createKeyFrameControllers();
  const qzBBox& getGlobalBBox() const { return mGlobalBBox; }

private:
  friend struct qzExplodedViewAnimationTestAccess;

  struct tKey {
    /// The group whose key at the same time step this key follows.
    std::uint32_t mReferenceGroup;
    /// The movement during that time step.
    Wm4::Vector3<float> mTranslation;
    /// The group's own split move when it falls on a step at which it also
    /// follows its support (splits of one level in different branches):
    /// part of mTranslation, added to the support's movement.
    Wm4::Vector3<float> mOwnMove;
  };
  using tKeyMap = std::map<std::uint32_t, tKey>;

  /// An internal node whose split has a contact pair; the passes treat any
  /// other node as a leaf.
  bool isSplit(std::uint32_t node) const;
  void computePerGroupReferenceSplit(std::vector<std::uint32_t>& referenceSplits) const;
  std::uint32_t computeTimeIndexPerSplit(std::uint32_t node, std::uint32_t base,
                                         std::vector<std::uint32_t>& timeIndices) const;
  void computeOptimalTimeIndex(std::vector<std::uint32_t>& timeIndices) const;
  std::uint32_t
  splitTimeConstraintsIteration(std::uint32_t node, std::uint32_t parentWord,
                                std::vector<std::vector<std::uint32_t>>& lists,
                                std::vector<std::uint32_t>& order, std::uint32_t depth,
                                std::vector<tSplitTimeNEConstraint>& notEqual,
                                std::vector<tSplitTimeGEConstraint>& greaterEqual) const;
  /// The time step of every split under the current policy.
  void computeSchedule(std::vector<std::uint32_t>& timeIndices) const;
  void createKeyFramesIteration(std::uint32_t node, std::vector<tKeyMap>& keyMaps,
                                const std::vector<std::uint32_t>& timeIndices,
                                const std::vector<std::uint32_t>& referenceSplits) const;
  void computeTranslationClamping(std::vector<tKeyMap>& keyMaps,
                                  const std::vector<std::uint32_t>& timeIndices,
                                  const std::vector<std::uint32_t>& referenceSplits) const;
  void computeTranslationClampingProcessingOrder(std::uint32_t node, std::uint32_t group,
                                                 std::vector<std::uint32_t>& order) const;
  /// The reference group of the static contact of group's reference split
  /// (the group itself without one).
  std::uint32_t supportOf(std::uint32_t group,
                          const std::vector<std::uint32_t>& referenceSplits) const;

  const qzMeshGroups* mMeshGroups;
  const qzDisassemblyHierarchy* mHierarchy;
  const qzExplosionDiagram* mExplosionDiagram;
  tAnimationPolicy mAnimationPolicy = OPTIMAL;
  tAnimationPlayStyle mAnimationPlayStyle = EXPLODE;
  float mAnimationBaseSpeed = 1.0f;
  float mEndPause = 1.0f;
  qzBBox mGlobalBBox;
};
