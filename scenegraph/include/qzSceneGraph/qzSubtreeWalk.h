#pragma once

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSpatial.h>

#include <climits>
#include <type_traits>
#include <vector>

namespace qz {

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
/// const qzSpatial; the walk of a node or a constant root deduces it.
template <class Spatial> class qzSubtreeWalk {
  static_assert(std::is_same_v<std::remove_const_t<Spatial>, qzSpatial>);
  using tNode = std::conditional_t<std::is_const_v<Spatial>, const qzNode, qzNode>;

public:
  /// A null root walks nothing.
  explicit qzSubtreeWalk(std::type_identity_t<Spatial>* root) {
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
    // The first child on top.
    for (int i = count; i-- > 0;)
      if (Spatial* child = node->getChild(i)) mPending.push_back(child);
  }

  std::vector<Spatial*> mPending;
  Spatial* mCurrent = nullptr;
  int mChildLimit = INT_MAX;
};

qzSubtreeWalk(qzSpatial*) -> qzSubtreeWalk<qzSpatial>;
qzSubtreeWalk(const qzSpatial*) -> qzSubtreeWalk<const qzSpatial>;

} // namespace qz
