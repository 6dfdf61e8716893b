// The order of the stack-bound subtree walk, which the scene's collecting
// walks rely on to keep the order their recursions had.

#include "QzTestScenes.h"

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using qz::qzNode;
using qz::qzPointer;
using qz::qzSpatial;
using qz::qzSubtreeWalk;
using qz::qzWalkOrder;

// The node comes back without an owner, so the caller has to put it in a parent's slot or a
// qzPointer.
qzNode* named(const std::string& name) {
  auto* node = new qzNode();
  node->SetName(name);
  return node;
}

/// r(a(a1, <empty>, a2), <empty>, b(b1(b11)), c): empty slots in the root
/// and in a.
struct Tree {
  Tree() {
    // Slots 0, 2 and 3 get filled and slot 1 stays empty, so the walk meets a gap between a and b.
    root->setNbChildren(4);
    a = named("a");
    root->setChild(0, a);
    b = named("b");
    root->setChild(2, b);
    root->setChild(3, named("c"));
    a->setNbChildren(3);
    a->setChild(0, named("a1"));
    a->setChild(2, named("a2"));
    auto* b1 = named("b1");
    b->attachChild(b1);
    b1->attachChild(named("b11"));
  }
  // Initialised before the constructor body runs, which fills its slots. It owns the whole tree; a
  // and b only point into it.
  qzPointer<qzNode> root{named("r")};
  qzNode* a = nullptr;
  qzNode* b = nullptr;
};

std::string names(const std::vector<qzSpatial*>& spatials) {
  std::string out;
  for (const qzSpatial* s : spatials) out += (out.empty() ? "" : " ") + s->GetName();
  return out;
}

TEST(SubtreeWalk, VisitsInTheOrderOfARecursion) {
  Tree tree;
  // Each case steers the walk at some spatials and gives the names visited.
  const struct {
    const char* what;
    qzWalkOrder order;
    // Runs after a spatial has been handed out and before the next one is asked for; null leaves
    // the walk alone.
    void (*steer)(qzSubtreeWalk<qzSpatial>&, qzSpatial*, Tree&);
    const char* expected;
  } cases[] = {
      {"pre-order, empty slots left out", qzWalkOrder::FIRST_CHILD_FIRST, nullptr, "r a a1 a2 b b1 b11 c"},
      {"last child first", qzWalkOrder::LAST_CHILD_FIRST, nullptr, "r c b b1 b11 a a2 a1"},
      {"a subtree skipped",
       qzWalkOrder::FIRST_CHILD_FIRST,
       [](qzSubtreeWalk<qzSpatial>& walk, qzSpatial* s, Tree&) {
         if (s->GetName() == "a") walk.skipChildren();
       },
       "r a b b1 b11 c"},
      {"the first slots only, an empty one counted",
       qzWalkOrder::FIRST_CHILD_FIRST,
       [](qzSubtreeWalk<qzSpatial>& walk, qzSpatial* s, Tree&) {
         // The limit counts slots, not children: slot 0 holds a and slot 1 is empty, so b in slot
         // 2 is already out of reach. The children of a are not limited.
         if (s->GetName() == "r") walk.limitChildren(2);
       },
       "r a a1 a2"},
      {"into one child only, then on with the siblings",
       qzWalkOrder::FIRST_CHILD_FIRST,
       [](qzSubtreeWalk<qzSpatial>& walk, qzSpatial* s, Tree& t) {
         if (s == t.a) walk.onlyInto(t.a->getChild(2));
       },
       "r a a2 b b1 b11 c"},
      {"stopped",
       qzWalkOrder::FIRST_CHILD_FIRST,
       [](qzSubtreeWalk<qzSpatial>& walk, qzSpatial* s, Tree&) {
         if (s->GetName() == "b1") walk.stop();
       },
       "r a a1 a2 b b1"},
      {"children the visit adds are gone into",
       qzWalkOrder::FIRST_CHILD_FIRST,
       [](qzSubtreeWalk<qzSpatial>&, qzSpatial* s, Tree&) {
         // The tree is shared by the cases and not rebuilt, so c1 is still there in the next case,
         // whose expected names end in "c c1". The order of the cases matters.
         if (s->GetName() == "c") static_cast<qzNode*>(s)->attachChild(named("c1"));
       },
       "r a a1 a2 b b1 b11 c c1"},
      {"children the visit removes are not",
       qzWalkOrder::FIRST_CHILD_FIRST,
       [](qzSubtreeWalk<qzSpatial>&, qzSpatial* s, Tree& t) {
         if (s == t.b) t.b->removeAllChildren();
       },
       "r a a1 a2 b c c1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<qzSpatial*> visited;
    for (qzSubtreeWalk walk(static_cast<qzSpatial*>(tree.root.get()), c.order); qzSpatial* s = walk.next();) {
      // Recorded before steering, so a spatial that stops the walk is still listed, as b1 is in
      // the "stopped" case.
      visited.push_back(s);
      if (c.steer) c.steer(walk, s, tree);
    }
    EXPECT_EQ(names(visited), c.expected);
  }
  qzSubtreeWalk none(static_cast<qzSpatial*>(nullptr));
  EXPECT_EQ(none.next(), nullptr);
}

TEST(SubtreeWalk, ListsChildrenBeforeTheirParentInSlotOrder) {
  Tree tree;
  // The generic second parameter takes whatever walk type is passed, and the const pointer lets
  // the same lambda serve both the const and the non-const listing below.
  const auto all = [](const qzSpatial*, auto&) { return true; };
  EXPECT_EQ(names(qz::listChildrenFirst(static_cast<qzSpatial*>(tree.root.get()), all)), "a1 a2 a b11 b1 b c r");
  // Left out with its subtree, or gone into as far as the limit.
  const auto steered = [&tree](qzSpatial* s, auto& walk) {
    // With one slot allowed, a keeps a1 and loses a2. Refusing b drops b1 and b11 along with it,
    // which leaves "a1 a c r".
    if (s == tree.a) walk.limitChildren(1);
    return s != tree.b;
  };
  EXPECT_EQ(names(qz::listChildrenFirst(static_cast<qzSpatial*>(tree.root.get()), steered)), "a1 a c r");
  // A chain far deeper than a recursion could go, in a loop.
  qzPointer<qzNode> top = named("top");
  qztest::appendChain(top, qztest::kDeepChainLevels)->attachChild(named("bottom"));
  const auto order = qz::listChildrenFirst(static_cast<const qzSpatial*>(top.get()), all);
  // The two extra entries are top and bottom, which sit at either end of the appended levels.
  ASSERT_EQ(order.size(), std::size_t(qztest::kDeepChainLevels) + 2);
  EXPECT_EQ(order.front()->GetName(), "bottom");
  EXPECT_EQ(order.back(), top.get());
}

} // namespace
