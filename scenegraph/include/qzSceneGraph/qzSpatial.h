#pragma once

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzMetadataInterface.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzRttiInterface.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzController;
class qzControllerList;
class qzCuller;
class qzGlobalState;
class qzLegacyBoundingVolume;
namespace impl {
class qzSpatialWalk;
}

/// A spatial's scratch record in a stream older than 6.6: the legacy bound
/// its record refers to and the global-state count read.
class QZSCENEGRAPH_EXPORT qzRttiCustomSpatialInformation : public qzRttiCustomInformation {
public:
  ~qzRttiCustomSpatialInformation() override;
  qzPointer<qzLegacyBoundingVolume> mLegacyBound;
  std::int32_t mGlobalStateQuantity = 0;
};

/// Everything with a place in the scene hierarchy: local and world
/// transformations, the world bound, a culling mode, the dirty flags through
/// which changes travel to the root, and metadata records sorted by type id.
/// Abstract: nodes and geometry supply the visible set, the world bound and
/// the downward dirty step.
///
/// Dirty bits read here: 0x1 world data, 0x40 world bound only; 0x10000,
/// 0x20000, 0x40000 the culling mode became 1, 0, 2. Others are stored and
/// propagated. Used by the thread that owns the scene.
///
/// The passes over a subtree (marking, updates, cleaning, culling,
/// registration for a save, the searches by name and id) recurse through the first levels of a tree and
/// run the levels below on a stack of their own, so a hierarchy of any
/// depth needs bounded stack.
///
/// A downward marking with down set (the one that attaching and detaching
/// run) remembers that it went through the whole subtree; until a flag in
/// that subtree is cleared (Clean_Flags, the flagged update), the next such
/// marking passes over it, since it would add nothing: setDirtyDown only
/// adds flags, and flags added outside a marking go up through setDirty.
/// So detaching what a chain of dying nodes held, or building a chain from
/// the bottom, costs each subtree once.
class QZSCENEGRAPH_EXPORT qzSpatial : public qzObject {
public:
  enum CullingMode : std::uint32_t { CULL_DYNAMIC = 0, CULL_ALWAYS = 1, CULL_NEVER = 2 };
  enum SpatialFlagsEnum : std::uint32_t {
    SF_NONE = 0,
    SF_WORLD_DATA = 0x1,
    SF_CAMERA = 0x10,
    SF_WORLD_BOUND = 0x40,
    SF_CONTROLLER = 0x100,
    SF_RENDER_STATE = 0x1000,
    SF_CULL_ALWAYS = 0x10000,
    SF_CULL_DYNAMIC = 0x20000,
    SF_CULL_NEVER = 0x40000
  };

  static const qzRtti TYPE;
  /// What a metadata lookup that finds nothing returns.
  static const qzPointer<qzMetadataInterface> msNullInterface;

  ~qzSpatial() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;

  virtual void Clean_Flags();
  virtual void GetVisibleSet(qzCuller& culler, bool noCull, bool flag) = 0;
  /// Marks this spatial (and a node's subtree); answers the dirty flags.
  virtual std::uint32_t setDirtyDown(bool down);
  virtual void UpdateWorldData();
  virtual void UpdateWorldData_Flags();
  virtual void UpdateWorldBound() = 0;
  /// Ignored here; classes that keep global states override it.
  virtual void setGlobalState(qzGlobalState* state);
  virtual qzGlobalState* getGlobalState(int index) const;
  virtual int getGlobalStateQuantity() const;

  const qzGenericTransformation<float>& getLocalTransform() const { return mLocal; }
  const qzGenericTransformation<float>& getWorldTransform() const { return mWorld; }
  /// With markDirty: setDirtyDown(false), then the flags go up.
  qzGenericTransformation<float>& editLocalTransform(bool markDirty);
  qzGenericTransformation<float>& editWorldTransform(bool markDirty);
  const qzBoundingVolume& getWorldBound() const { return mWorldBound; }
  qzBoundingVolume& editWorldBound() { return mWorldBound; }

  const qzSpatial* getParent() const { return mParent; }
  qzSpatial* editParent() { return mParent; }
  /// Stores the pointer only (no reference).
  void setParent(qzSpatial* parent) { mParent = parent; }

  CullingMode getCullingMode() const { return CullingMode(mState & kCullingBits); }
  void setCullingMode(CullingMode mode);
  bool isIgnored() const { return (mState & kIgnoredBit) != 0; }
  void forceIgnore(bool ignore, bool propagate, bool down);
  bool isSpatialControlled() const { return (mState & kControlledBit) != 0; }
  void setSpatialControlled(bool controlled);
  /// The flag the world bound's stream reader returned.
  bool getBoundReadFlag() const { return (mState & kBoundFlagBit) != 0; }

  std::uint32_t getDirtinessFlags() const { return mDirtyFlags; }
  std::uint32_t getPendingFlags() const { return mPendingFlags; }
  /// With down, setDirtyDown(downArgument) first; then the bits are added
  /// and the result travels to every ancestor.
  void setDirty(std::uint32_t bits, bool down, bool downArgument);
  /// Adds the bits to this spatial and to every ancestor. The walk stops
  /// at an ancestor that holds the bits already and whose flags are known to
  /// be held all the way up (an upward marking went through it and no flag
  /// anywhere was cleared since), so building a chain from the top marks
  /// one level per attach, not the whole chain.
  void setDirtyUp(std::uint32_t bits);

  void UpdateGS(bool initiator);
  void UpdateBS();
  void UpdateGS_Flags();
  void OnGetVisibleSet(qzCuller& culler, bool noCull, bool flag);

  /// One record per type id, sorted by id: a record of an id held already
  /// replaces it. Null does nothing.
  void setMetadata(qzMetadataInterface* metadata);
  void clearAllMetadatas();
  void copyMdPtrToSpatial(qzSpatial* target, bool clearFirst) const;
  std::uint32_t getMetadataQuantity() const { return std::uint32_t(mMetadata.size()); }
  /// Null past the end.
  qzMetadataInterface* getMetadataAt(std::uint32_t index) const;
  /// The record of that id, or msNullInterface.
  const qzPointer<qzMetadataInterface>& getMetadata(std::int32_t typeId) const;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzSpatial();
  void PropagateBoundToRoot();
  /// The dirty flags themselves, for the downward steps of nodes and
  /// geometry.
  void addOwnFlags(std::uint32_t bits) {
    // New bits are not yet held above.
    if (!holds(bits, bits)) mMarkedUpAt = 0;
    mDirtyFlags |= bits;
    mPendingFlags |= bits;
  }
  void clearOwnFlags();
  /// The attach step of spatials with a controller list: false for null or
  /// when this spatial is itself a controller; true without change when the
  /// controller is attached already; otherwise it is attached and 0x100
  /// goes to this spatial and its ancestors.
  bool attachControllerTo(qzControllerList& list, qzController* controller);
  /// Geometry keeps its model bound's reader flag in the same bit.
  void setBoundReadFlag(bool flag) { mState = flag ? (mState | kBoundFlagBit) : (mState & ~kBoundFlagBit); }
  /// Whether the last downward marking with down set went through the whole
  /// subtree and no flag in it was cleared since.
  bool markedDown() const { return (mState & kMarkedDownBit) != 0; }

private:
  friend class impl::qzSpatialWalk;

  // The halves of UpdateGS_Flags and of OnGetVisibleSet, which a walk runs
  // with the children's passes in between. beginUpdateFlags answers the
  // pending bits that chose the steps; beginVisibleSet whether the pass
  // entered this spatial (and so must restore the culler's plane state).
  std::uint32_t beginUpdateFlags();
  void endUpdateFlags(std::uint32_t steps);
  bool beginVisibleSet(qzCuller& culler, bool noCull, bool flag, std::uint32_t& planeState);

  // A marked spatial's children are marked, so forgetting stops at the
  // first ancestor that is not.
  void setMarkedDown() { mState |= kMarkedDownBit; }
  void forgetMarkedDown();
  // Voids every record of a completed upward marking: for the stream's
  // linking, which gives children parents without marking them.
  static void forgetMarkedUp();
  bool holds(std::uint32_t dirty, std::uint32_t pending) const {
    return (dirty & ~mDirtyFlags) == 0 && (pending & ~mPendingFlags) == 0;
  }

  static constexpr std::uint32_t kCullingBits = 0x3;
  static constexpr std::uint32_t kIgnoredBit = 0x4;
  static constexpr std::uint32_t kControlledBit = 0x8;
  static constexpr std::uint32_t kBoundFlagBit = 0x10;
  static constexpr std::uint32_t kMarkedDownBit = 0x20;

  qzRttiCustomSpatialInformation* scratchRecord(qzBaseStream& stream) const;

  qzSpatial* mParent = nullptr;
  std::vector<qzPointer<qzMetadataInterface>> mMetadata;
  qzBoundingVolume mWorldBound;
  qzGenericTransformation<float> mLocal;
  qzGenericTransformation<float> mWorld;
  std::uint32_t mDirtyFlags = SF_WORLD_DATA;
  std::uint32_t mPendingFlags = SF_WORLD_DATA;
  std::uint32_t mState = 0;
  // The count of flag clearings (qzSpatial.cpp) at which every ancestor was
  // last known to hold every flag this spatial holds; 0 for not known.
  std::uint64_t mMarkedUpAt = 0;
};

} // namespace qz
