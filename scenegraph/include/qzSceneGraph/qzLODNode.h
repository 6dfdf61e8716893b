#pragma once

#include <qzSceneGraph/qzBaseLODPolicy.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

namespace qz {

class qzCamera;
class qzLODPolicy;

/// Alternative versions of the same content, one per slot from the most
/// detailed (level 0) to the coarsest; a policy picks the one that is drawn.
/// Children enter only through attachLODChild. The current selection is a
/// plain pointer that is compared, never followed. Record: the node's, and
/// before 6.6 an empty obsolete list (an int32 count). Used by the thread
/// that owns the scene.
class QZSCENEGRAPH_EXPORT qzLODNode : public qzNode {
public:
  static const qzRtti TYPE;

  qzLODNode();
  ~qzLODNode() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  /// The node part; the selection is not copied.
  bool Clone(qzRttiInterface*& target) const override;

  /// Draws only the child the culler's policy selects (nothing without a
  /// policy).
  void GetVisibleSet(qzCuller& culler, bool noCull, bool flag) override;
  /// Refused (-1, with a message on the standard error stream): levels go
  /// through attachLODChild.
  int attachChild(qzSpatial* child) override;

  /// Puts the child in the slot of its level, growing the slots to level + 1
  /// when needed; the node's refusals (a child with a parent, a negative
  /// level) are silent.
  void attachLODChild(int level, qzSpatial* child);
  /// Empties the slot (it stays) and returns its former child.
  qzPointer<qzSpatial> removeLODChild(int level);
  /// The policy's choice for the camera becomes the selection; nothing is
  /// drawn.
  void computeVisibleLOD(const qzCamera& camera, const qzLODPolicy& policy, qzSpatial*& item);
  const qzSpatial* getSelectedItem() const { return mSelected; }

  /// The built-in distance policy, alive as long as the library.
  static qzBaseLODPolicy* GetBasePolicy();

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  /// A new choice becomes the selection and is marked dirty, so that its
  /// subtree and the ancestors see the switch.
  void select(qzSpatial* item);

  qzSpatial* mSelected = nullptr;
  static qzBaseLODPolicy mBasePolicy;
};

} // namespace qz
