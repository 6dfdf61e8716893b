#include "SolverFilterFlattener.h"

#include <KevraneDBAdapter/FilterImplementationKevrane.h>

#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>

#include <algorithm>
#include <memory>

namespace kv::kvimpl::filtermgrprivate {

using kv::client::Filter;
using kv::client::FilterSet;

namespace {

// A leaf holds a filter; a set node holds an operator and children. The
// tree is built first so that an inverted set can be rewritten as
// "all minus the set" without touching the client objects.
struct Node {
  const Filter* filter = nullptr;
  std::uint32_t op = Filter::Union;
  const Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;

  bool isLeaf() const { return filter != nullptr; }
  Node* addChild() {
    children.push_back(std::make_unique<Node>());
    children.back()->parent = this;
    return children.back().get();
  }
};

bool IsSet(const Filter& filter) { return filter.getFilterType().mType == Filter::SetFilter; }

bool AnyImplementedInside(const Filter& filter) {
  const auto* set = dynamic_cast<const FilterSet*>(&filter);
  if (!set) return false;
  std::vector<const FilterSet*> stack{set};
  while (!stack.empty()) {
    const FilterSet* current = stack.back();
    stack.pop_back();
    for (const Filter* child : current->getFilters()) {
      if (SolverFilterFlattener::ImplementationOf(*child)) return true;
      if (const auto* childSet = dynamic_cast<const FilterSet*>(child)) stack.push_back(childSet);
    }
  }
  return false;
}

class Flattening {
public:
  Flattening(const Filter* allFilter, SolverFilterFlattener::tFilterPairs& pairs, std::string& error)
      : mAll(allFilter), mPairs(pairs), mError(error) {}

  // Sets deeper than the flattening accepts are refused here already, so
  // that a stored tree thousands of levels deep never recurses that far.
  bool build(const Filter& filter, Node& node, std::size_t depth) {
    if (SolverFilterFlattener::ImplementationOf(filter)) {
      node.filter = &filter;
      return true;
    }
    if (depth > SolverFilterFlattener::kMaxSetDepth + 2) {
      mError = "Reach max filter set depth";
      return false;
    }
    node.op = filter.getFilterOperator();
    Node* content = &node;
    if (filter.isInverted()) {
      if (!mAll || mAll->getFilterOperator() != Filter::Union || mAll->isInverted()) {
        mError = "Invalid 'All' filter, could not process not operator on filter set";
        return false;
      }
      node.addChild()->filter = mAll;
      content = node.addChild();
      content->op = Filter::Exclusion;
    }
    const auto* set = dynamic_cast<const FilterSet*>(&filter);
    if (!set) return true;
    for (const Filter* child : set->getFilters()) {
      if (!child->isFilterActive()) continue;
      Node* childNode = content->addChild();
      if (IsSet(*child)) {
        if (!build(*child, *childNode, depth + 1)) return false;
      } else {
        childNode->filter = child;
      }
    }
    return true;
  }

  // Takes out of `set` what stands for no instance, so that every set the
  // flattening meets yields a pair: a set without pair would leave its
  // pending operation to a later sibling, or open its level on the next
  // leaf with that leaf's operation. An empty set is the empty set of
  // instances: united or excluded it changes nothing, intersected it
  // empties what comes before it, and as the first child it is the empty
  // start that only a union brings back. False when nothing is left.
  static bool prune(Node& set) {
    std::vector<std::unique_ptr<Node>> kept;
    bool nothingYet = false; // what came before is the empty set
    bool first = true;
    for (auto& childPtr : set.children) {
      Node& child = *childPtr;
      const std::uint32_t op = child.isLeaf() ? child.filter->getFilterOperator() : child.op;
      const bool empty = !child.isLeaf() && !prune(child);
      if (empty) {
        if (first || op == Filter::Intersection) {
          kept.clear();
          nothingYet = true;
        }
      } else if (!nothingYet || op == Filter::Union) {
        nothingYet = false;
        kept.push_back(std::move(childPtr));
      }
      first = false;
    }
    set.children = std::move(kept);
    return !set.children.empty();
  }

  bool flatten(const Node& set) {
    for (const auto& childPtr : set.children) {
      const Node& child = *childPtr;
      if (!child.isLeaf()) {
        if (mCurrent.size() > SolverFilterFlattener::kMaxSetDepth) {
          mError = "Reach max filter set depth";
          return false;
        }
        bool opened = false;
        if (mPendingOp == 0) {
          mPendingOp = SolverFilterFlattener::OperationOf(child.op);
          opened = true;
        } else if (child.op != Filter::Union && !mPairs.empty()) {
          mError = "Unexpected operation on filter set";
          return false;
        }
        mCurrent.push_back(&child);
        if (!flatten(child)) return false;
        mCurrent.pop_back();
        if (opened) mPendingOp = 0;
        continue;
      }
      const Filter& filter = *child.filter;
      if (!filter.isFilterActive()) continue;
      FilterImplementationKevrane* implementation = SolverFilterFlattener::ImplementationOf(filter);
      if (!implementation) {
        // Solving the list cut here would answer a different question.
        mError = "A filter is missing";
        return false;
      }
      if (IsSet(filter) && AnyImplementedInside(filter)) {
        mError = "Sub filter implemented";
        return false;
      }
      std::uint16_t code;
      if (&child == set.children.front().get()) {
        if (mPendingOp == 0) {
          mError = "invalid pending filter op";
          return false;
        }
        code = mPendingOp;
        mPendingOp = 0;
      } else {
        code = SolverFilterFlattener::OperationOf(filter.getFilterOperator());
      }
      if (mPrevious.back() != &set) {
        const std::size_t common =
            std::mismatch(mPrevious.begin(), mPrevious.end(), mCurrent.begin(), mCurrent.end()).first -
            mPrevious.begin();
        code = std::uint16_t(code + ((mPrevious.size() - common) << 2) + ((mCurrent.size() - common) << 9));
      }
      mPairs.emplace_back(implementation, code);
      mPrevious = mCurrent;
    }
    return true;
  }

  void start(const Node& root) {
    mPendingOp = 1;
    mPrevious = mCurrent = {&root};
  }

private:
  const Filter* mAll;
  SolverFilterFlattener::tFilterPairs& mPairs;
  std::string& mError;
  std::uint16_t mPendingOp = 0;
  std::vector<const Node*> mPrevious;
  std::vector<const Node*> mCurrent;
};

} // namespace

std::uint16_t SolverFilterFlattener::OperationOf(std::uint32_t filterOperator) {
  switch (filterOperator) {
  case Filter::Union: return 1;
  case Filter::Intersection: return 2;
  case Filter::Exclusion: return 3;
  default: return 0;
  }
}

FilterImplementationKevrane* SolverFilterFlattener::ImplementationOf(const Filter& filter) {
  for (kv::client::FilterImplementation* implementation : filter.getImplementations())
    if (auto* adapter = dynamic_cast<FilterImplementationKevrane*>(implementation)) return adapter;
  return nullptr;
}

bool SolverFilterFlattener::Flatten(const FilterSet& root, const Filter* allFilter, tFilterPairs& pairs,
                                    std::string& error) {
  pairs.clear();
  error.clear();
  if (root.getFilterOperator() != Filter::Union) {
    error = "Operation on root filter set should be union";
    return false;
  }
  Flattening flattening(allFilter, pairs, error);
  Node tree;
  bool ok = flattening.build(root, tree, 0);
  if (ok && !tree.isLeaf()) Flattening::prune(tree);
  if (ok) {
    flattening.start(tree);
    ok = flattening.flatten(tree);
  }
  if (!ok) pairs.clear();
  return ok;
}

} // namespace kv::kvimpl::filtermgrprivate
