#pragma once

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSpatial.h>

#include <algorithm>
#include <climits>
#include <type_traits>
#include <vector>

namespace qz {

/// The order in which a walk takes the children of a spatial.
enum class qzWalkOrder { FIRST_CHILD_FIRST, LAST_CHILD_FIRST };

/// The spatials of a subtree in depth-first pre-order (a spatial before its
/// descendants, children in slot order, empty slots left out), one per call
/// of next(), on a stack of its own: a chain of any depth costs a list of
/// what is left to visit, never a level of the call stack.
///
///   for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();)
///     if (leaveOut(spatial)) walk.skipChildren();
///
/// The children of the spatial next() returned are taken when next() is
/// called again, so the visit may still change them or, with skipChildren()
/// or limitChildren(), keep the walk out of them. Nothing else of the subtree
/// may lose a spatial while the walk runs: the walk holds no references.
/// One walk belongs to the thread that uses it. `Spatial` is qzSpatial or
/// const qzSpatial; the walk of a node or a constant root deduces it. With
/// LAST_CHILD_FIRST the children of each spatial come in reverse slot order.
template <class Spatial> class qzSubtreeWalk {
  static_assert(std::is_same_v<std::remove_const_t<Spatial>, qzSpatial>);
  using tNode = std::conditional_t<std::is_const_v<Spatial>, const qzNode, qzNode>;

public:
  /// A null root walks nothing.
  explicit qzSubtreeWalk(std::type_identity_t<Spatial>* root,
                         qzWalkOrder order = qzWalkOrder::FIRST_CHILD_FIRST)
      : mOrder(order) {
    if (root) mPending.push_back(root);
  }

  /// The next spatial, or null once the subtree is done.
  Spatial* next() {
    takeChildren();
    if (mPending.empty()) return nullptr;
    mCurrent = mPending.back();
    mPending.pop_back();
    mChildLimit = INT_MAX;
    return mCurrent;
  }

  /// The walk leaves out the descendants of the spatial next() returned.
  void skipChildren() { mCurrent = nullptr; }
  /// The walk goes into the first `count` slots of that spatial only.
  void limitChildren(int count) { mChildLimit = count; }
  /// The walk goes into `child` alone (nothing for null) in place of the
  /// children of that spatial.
  void onlyInto(Spatial* child) {
    mCurrent = nullptr;
    if (child) mPending.push_back(child);
  }
  /// Nothing more is visited.
  void stop() {
    mCurrent = nullptr;
    mPending.clear();
  }

private:
  void takeChildren() {
    Spatial* const spatial = mCurrent;
    mCurrent = nullptr;
    if (!spatial || !spatial->IsDerived(qzNode::TYPE)) return;
    auto* node = static_cast<tNode*>(spatial);
    const int count = node->getNbChildren() < mChildLimit ? node->getNbChildren() : mChildLimit;
    // The child to come first goes on top.
    if (mOrder == qzWalkOrder::LAST_CHILD_FIRST) {
      for (int i = 0; i < count; ++i)
        if (Spatial* child = node->getChild(i)) mPending.push_back(child);
    } else {
      for (int i = count; i-- > 0;)
        if (Spatial* child = node->getChild(i)) mPending.push_back(child);
    }
  }

  qzWalkOrder mOrder;
  std::vector<Spatial*> mPending;
  Spatial* mCurrent = nullptr;
  int mChildLimit = INT_MAX;
};

qzSubtreeWalk(qzSpatial*) -> qzSubtreeWalk<qzSpatial>;
qzSubtreeWalk(const qzSpatial*) -> qzSubtreeWalk<const qzSpatial>;
qzSubtreeWalk(qzSpatial*, qzWalkOrder) -> qzSubtreeWalk<qzSpatial>;
qzSubtreeWalk(const qzSpatial*, qzWalkOrder) -> qzSubtreeWalk<const qzSpatial>;

/// The spatials of the subtree of `root`, each after all of its descendants
/// and children in slot order: the order of a recursion that handles a
/// spatial once its children are done, as a list (no recursion).
/// `keep(spatial, walk)` is asked before a spatial's subtree is gone into:
/// false leaves the spatial out with its subtree; it may also limit the
/// children gone into (walk.limitChildren).
template <class Root, class Keep> auto listChildrenFirst(Root* root, Keep&& keep) {
  qzSubtreeWalk walk(root, qzWalkOrder::LAST_CHILD_FIRST);
  using tSpatial = std::remove_pointer_t<decltype(walk.next())>;
  std::vector<tSpatial*> order;
  while (tSpatial* spatial = walk.next()) {
    if (keep(spatial, walk))
      order.push_back(spatial);
    else
      walk.skipChildren();
  }
  // A spatial, then its children's subtrees from the last: reversed, each
  // child's subtree from the first, then the spatial.
  std::reverse(order.begin(), order.end());
  return order;
}

} // namespace qz
