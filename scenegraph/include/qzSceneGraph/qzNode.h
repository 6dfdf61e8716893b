#pragma once

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzControllerList.h>

#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzController;
namespace impl {
class qzSpatialWalk;
}

/// The grouping spatial: an ordered set of child slots (one counted
/// reference each, a slot may be empty), a name and a controller list. The
/// slot index is the order of every traversal. World data goes down in
/// pre-order and bounds come back up in post-order.
///
/// attachChild grows the slot array geometrically, so building n children
/// one by one is linear; a removal moves the slots behind it down.
/// setNbChildren and a shrinking removeNullChildren size it exactly, and the
/// record holds the slots in use only.
///
/// A spatial is a child of at most one node, and no node is its own
/// descendant: attaching the node itself or one of its ancestors is refused.
/// Destroying a node lets go of its subtree in a loop, whatever its depth.
///
/// Record after the spatial's part: the slot count (32-bit) and one key per
/// slot, empty slots as null keys.
class QZSCENEGRAPH_EXPORT qzNode : public qzSpatial {
public:
  static const qzRtti TYPE;

  qzNode();
  ~qzNode() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  /// Nothing: the spatial's post-link step is not run for nodes.
  bool PostLink() override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The spatial parts and the child counts; children are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// The target gets as many empty slots as this node has.
  bool Clone(qzRttiInterface*& target) const override;

  qzObject* GetObjectByName(const std::string& name) override;
  void GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) override;
  qzObject* GetObjectByID(std::uint64_t id) override;

  int GetControllerQuantity() const override;
  qzController* GetController(int index) const override;
  void SetControllerQuantity(int quantity) override;
  bool SetController(int index, qzController* controller) override;
  bool AttachController(qzController* controller) override;
  bool DetachController(qzController* controller) override;
  void DetachAllControllers() override;
  void SetName(const std::string& name) override { mName = name; }
  const std::string& GetName() const override { return mName; }

  void Clean_Flags() override;
  void GetVisibleSet(qzCuller& culler, bool noCull, bool flag) override;
  std::uint32_t setDirtyDown(bool down) override;
  void UpdateWorldData() override;
  void UpdateWorldData_Flags() override;
  void UpdateWorldBound() override;

  /// The index of the new last slot; -1 for null, a child with a parent,
  /// this node or one of its ancestors.
  virtual int attachChild(qzSpatial* child);
  /// Null outside 0 .. count-1 and for an empty slot.
  virtual qzSpatial* getChild(int index) const;

  int getNbChildren() const { return mCount; }
  /// The first slot holding exactly `child` (null: the first empty slot).
  int getChildIndex(const qzSpatial* child) const;
  bool removeChild(qzSpatial* child);
  qzPointer<qzSpatial> removeChildAt(int index);
  bool replaceChild(qzSpatial* oldChild, qzSpatial* newChild);
  bool replaceChildAt(int index, qzSpatial* newChild);
  /// The previous occupant; null when refused.
  qzPointer<qzSpatial> setChild(int index, qzSpatial* newChild);
  void removeAllChildren();
  /// Compacts the non-empty slots to the front; the number of empty slots
  /// removed (in the whole subtree when recursive).
  int removeNullChildren(bool recursive, bool shrink);
  /// Exactly that many slots (a negative count counts as 0); children beyond
  /// it are dropped.
  void setNbChildren(int count);

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  /// The children's steps of the update and of the visible set, for nodes
  /// that override their own step: through these the pass keeps within
  /// bounded stack on deep hierarchies.
  void updateChildren();
  void visibleChild(qzSpatial* child, qzCuller& culler, bool noCull, bool flag);

private:
  friend class impl::qzSpatialWalk;
  using tSlots = std::unique_ptr<qzPointer<qzSpatial>[]>;

  /// Whether `child` may enter a slot: not this node nor an ancestor of it,
  /// and without a parent.
  bool acceptsChild(const qzSpatial* child) const;
  bool hasChildren() const;
  void detach(qzSpatial* child, std::uint32_t bits);
  void releaseChildren();
  /// The stream's cut of a loop a damaged file made: the slot is emptied and
  /// nothing is marked.
  void dropLinkedChild(qzSpatial* child);
  void removeSlot(int index);
  /// removeNullChildren of this node alone.
  int compactChildren(bool shrink);
  bool putInSlot(int index, qzSpatial* newChild, std::uint32_t bits);

  tSlots mChildren;
  qzControllerList mControllers;
  std::string mName;
  std::int32_t mCount = 0;
  // The array's length; the slots above the count are empty.
  std::int32_t mCapacity = 0;
};

} // namespace qz
