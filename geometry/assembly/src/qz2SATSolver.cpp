/*
 * Searches for the cheapest true/false assignment by branch and bound over a matrix of doubly
 * linked nodes. Row 2v means variable v is true, row 2v + 1 that it is false, and an active,
 * selectable column needs exactly one of its two rows chosen. Constraints are written into column
 * headers, bakeSystem links a range of columns, and solve searches it, leaving mBestCost and
 * mBestAssignment. The search undoes its link and cost changes, so a baked range can be solved
 * again under new flags or penalties. splitSystem and reorderColumns move headers, so a range must
 * be baked anew afterwards.
 */
#include <qzInverseKinematicsLib/qz2SATSolver.h>

#include <qzInverseKinematicsLib/qzGroupsClustering.h>

#include "qz2SATCost.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint32_t kNoLink = qzDLXNode::kNoLink;

/// 2V + 2C - 1 columns. A node packs rows, column indices and constraint
/// ids into 20 bits each (0xFFFFF meaning no constraint), so larger
/// problems would be solved wrong without a sign: they are refused.
std::uint32_t columnCount(std::uint32_t noVars, std::uint32_t noConstraints) {
  // For 3 variables and 2 constraints the total is 5 and the matrix gets 9 columns: 3 for
  // variables, 4 for constraints and 2 spare ones for the cluster chains of bakeSystem.
  const std::uint64_t total = std::uint64_t(noVars) + noConstraints;
  // With 2^19 variables the last row is 2^20 - 1, which still fits. The limit on constraints
  // protects the ids: constraint 524287 would number its second column 2 * 524287 + 1 = 0xFFFFF,
  // the value for no constraint.
  if (total > std::uint64_t(1) << 19 || noConstraints > qzDLXNode::kNoConstraint / 2)
    throw std::length_error("qz2SATSolver: " + std::to_string(noVars) + " variables and " +
                            std::to_string(noConstraints) +
                            " constraints exceed the 20-bit fields of the matrix nodes (at most "
                            "524288 together, 524287 constraints)");
  return total == 0 ? 0 : std::uint32_t(2 * total - 1);
}

} // namespace

// mSizeBits is wide enough for a count of all variables, so the size term stays below the released
// penalties: 5 variables take 3 bits, and a released penalty of 2 adds 2 << 3 = 16.
qz2SATSolver::qz2SATSolver(std::uint32_t noVars, std::uint32_t noConstraints)
    : mNoVars(noVars), mNoConstraints(noConstraints),
      mNoColumns(columnCount(noVars, noConstraints)),
      mSizeBits(std::uint32_t(std::bit_width(noVars))), mNodes(3 * std::size_t(mNoColumns) + 1),
      mPenalties(mNoColumns, 0), mRowCosts(2 * std::size_t(noVars), 0),
      mRowNodes(2 * std::size_t(noVars), kNoLink), mConstraintColumns(noConstraints, kNoLink),
      mBestAssignment(std::make_unique<qz2SATState>(noVars)),
      mCurrentAssignment(std::make_unique<qz2SATState>(noVars)),
      mSubProblemVars(std::make_unique<qz2SATState>(noVars)) {
  mNodes[kRoot] = qzDLXNode(qzDLXNode::kRoot);
  for (std::uint32_t k = 0; k < mNoColumns; ++k) {
    qzDLXNode& header = mNodes[getNodeIdFromColumnId(k)];
    header = qzDLXNode(qzDLXNode::kColumnHeader);
    header.setConstraintId(qzDLXNode::kNoConstraint);
  }
  for (std::uint32_t v = 0; v < noVars; ++v) {
    qzDLXNode& header = mNodes[getNodeIdFromColumnId(v)];
    header.setRow0(2 * v);
    header.setRow1(2 * v + 1);
    header.setActive(true);
    header.setSelectable(true);
  }
  mSoftStack.reserve(2 * std::size_t(noConstraints));
  mRedundant.reserve(noConstraints);
}

qz2SATSolver::~qz2SATSolver() = default;

qz2SATSolver& qz2SATSolver::operator=(const qz2SATSolver& other) {
  if (this == &other) return *this;
  mNoVars = other.mNoVars;
  mNoConstraints = other.mNoConstraints;
  mNoColumns = other.mNoColumns;
  mSizeBits = other.mSizeBits;
  mNodes = other.mNodes;
  mPenalties = other.mPenalties;
  mRowCosts = other.mRowCosts;
  mRowNodes = other.mRowNodes;
  mSoftStack = other.mSoftStack;
  mSoftStack.reserve(other.mSoftStack.capacity());
  mConstraintColumns = other.mConstraintColumns;
  mRedundant = other.mRedundant;
  mRedundant.reserve(other.mRedundant.capacity());
  mBestCost = other.mBestCost;
  // The links are node indices, so the copy refers to its own nodes.
  mBestAssignment = qz2sat::copyOf(*other.mBestAssignment, mNoVars);
  mCurrentAssignment = qz2sat::copyOf(*other.mCurrentAssignment, mNoVars);
  mSubProblemVars = qz2sat::copyOf(*other.mSubProblemVars, mNoVars);
  mBakedRoot = other.mBakedRoot;
  return *this;
}

qz2SATSolver& qz2SATSolver::operator=(qz2SATSolver&& other) = default;

// The two columns together state x == y. With 4 variables, c = 1, x = 0 and y = 2, column 6 gets
// rows {0, 5} and column 7 rows {1, 4}; exactly one of "0 true" and "2 false" holds only when both
// agree. The constraint goes to its initial slot, so call this before columns are moved, and bake
// afterwards.
void qz2SATSolver::addNewConstraint(std::uint32_t c, std::uint32_t x, std::uint32_t y, bool active) {
  const std::uint32_t first = mNoVars + 2 * c;
  const std::uint32_t rows[2][2] = {{2 * x, 2 * y + 1}, {2 * x + 1, 2 * y}};
  for (std::uint32_t i = 0; i < 2; ++i) {
    qzDLXNode& header = mNodes[getNodeIdFromColumnId(first + i)];
    header.setRow0(std::min(rows[i][0], rows[i][1]));
    header.setRow1(std::max(rows[i][0], rows[i][1]));
    header.setConstraintId(2 * c + i);
    header.setActive(active);
    header.setSelectable(active);
    mPenalties[first + i] = 0;
  }
  mConstraintColumns[c] = first;
}

// The first column forbids x true with y false, the second x false with y true, so releasing only
// the second leaves "x implies y". Links are not touched and a baked range stays usable, but
// nothing may change during a solve, since uncoverColumn reads the same flags and penalties to
// undo coverColumn.
void qz2SATSolver::desactivateConstraint(std::uint32_t c, bool releaseFirst, bool releaseSecond,
                                         std::uint32_t firstPenalty, std::uint32_t secondPenalty,
                                         bool soft) {
  const std::uint32_t first = mConstraintColumns[c];
  const bool released[2] = {releaseFirst, releaseSecond};
  const std::uint32_t penalties[2] = {firstPenalty, secondPenalty};
  for (std::uint32_t i = 0; i < 2; ++i) {
    qzDLXNode& header = mNodes[getNodeIdFromColumnId(first + i)];
    if (!released[i]) {
      header.setActive(true);
      // With its partner released, the column is enforced but never branched on: choosing one of
      // its rows removes the other, while choosing neither is allowed.
      header.setSelectable(!released[1 - i]);
      mPenalties[first + i] = 0;
    } else {
      header.setActive(false);
      header.setSoftConstraint(soft && penalties[i] != 0);
      mPenalties[first + i] = penalties[i];
    }
  }
}

// Appends the header at the right end of the root's list and each body node at the end of its
// row's circular list. A row's first node links to itself and becomes the entry in mRowNodes,
// which must have been reset or nodes of an earlier bake would be joined.
void qz2SATSolver::linkColumn(std::uint32_t column) {
  const std::uint32_t headerId = getNodeIdFromColumnId(column);
  qzDLXNode& header = mNodes[headerId];
  qzDLXNode& root = mNodes[kRoot];
  header.mLeft = root.mLeft;
  header.mRight = kRoot;
  mNodes[root.mLeft].mRight = headerId;
  root.mLeft = headerId;

  const std::uint32_t rows[2] = {header.getRow0(), header.getRow1()};
  const std::uint32_t body[2] = {getChildNodesIdFromColumnId(column, 0),
                                 getChildNodesIdFromColumnId(column, 1)};
  header.mDown = body[0];
  header.mUp = body[1];
  for (std::uint32_t i = 0; i < 2; ++i) {
    qzDLXNode& node = mNodes[body[i]];
    node.setCoordinates(rows[i], column);
    node.mUp = i == 0 ? headerId : body[0];
    node.mDown = i == 0 ? body[1] : headerId;
    std::uint32_t& rowNode = mRowNodes[rows[i]];
    if (rowNode == kNoLink) {
      rowNode = body[i];
      node.mLeft = node.mRight = body[i];
    } else {
      node.mLeft = mNodes[rowNode].mLeft;
      node.mRight = rowNode;
      mNodes[node.mLeft].mRight = body[i];
      mNodes[rowNode].mLeft = body[i];
    }
  }
}

// Inactive columns are linked too, because coverColumn needs them to charge their penalties. The
// root's list and the row entries start afresh, so only the range baked last can be solved.
void qz2SATSolver::bakeSystem(const qz2SATSystemRoot& root, qzGroupsClustering* clustering,
                              bool includeSmaller) {
  mBakedRoot = root;
  mSubProblemVars->clear(false);
  for (std::uint32_t k = root.mFirstColumn; k < root.mFirstColumn + root.mNoColumns; ++k) {
    const qzDLXNode& header = mNodes[getNodeIdFromColumnId(k)];
    for (std::uint32_t row : {header.getRow0(), header.getRow1()}) {
      mRowNodes[row] = kNoLink;
      mSubProblemVars->setTrue(row >> 1);
    }
  }

  std::uint32_t nextFree = mNoVars + 2 * mNoConstraints;
  if (clustering) {
    for (std::uint32_t id = clustering->getNextClusterId(includeSmaller, *mSubProblemVars,
                                                         qzGroupsClustering::kNone);
         id != qzGroupsClustering::kNone;
         id = clustering->getNextClusterId(includeSmaller, *mSubProblemVars, id)) {
      // Neighbouring members are tied in a chain: {1, 4, 6} gives columns with rows {3, 8} and {9,
      // 12}, each demanding equal values of its two variables. mCurrentAssignment is only scratch
      // space here.
      clustering->getCluster(id, *mCurrentAssignment);
      std::uint32_t previous = kNoLink;
      for (std::uint32_t v = 0; v < mNoVars; ++v) {
        if (!mCurrentAssignment->getVar(v)) continue;
        if (previous != kNoLink) {
          qzDLXNode& header = mNodes[getNodeIdFromColumnId(nextFree++)];
          header.setRow0(2 * previous + 1);
          header.setRow1(2 * v);
          header.setActive(true);
          header.setSelectable(true);
        }
        previous = v;
      }
    }
    mCurrentAssignment->clear(false);
  }

  qzDLXNode& rootNode = mNodes[kRoot];
  rootNode.mUp = rootNode.mDown = kNoLink;
  rootNode.mLeft = rootNode.mRight = kRoot;
  for (std::uint32_t k = root.mFirstColumn; k < root.mFirstColumn + root.mNoColumns; ++k)
    linkColumn(k);
  for (std::uint32_t k = mNoVars + 2 * mNoConstraints; k < nextFree; ++k) linkColumn(k);
}

// An active column leaves the header list and its rows are unlinked from all other columns, while
// its own vertical list stays intact for iterateSolve to walk. An inactive column excludes
// nothing: covering the selected column has already unlinked the chosen row from it, so a row
// still found here is the partner, which now costs the penalty.
void qz2SATSolver::coverColumn(std::uint32_t column) {
  const std::uint32_t headerId = getNodeIdFromColumnId(column);
  qzDLXNode& header = mNodes[headerId];
  if (header.isActive()) {
    mNodes[header.mLeft].mRight = header.mRight;
    mNodes[header.mRight].mLeft = header.mLeft;
    for (std::uint32_t i = header.mDown; i != headerId; i = mNodes[i].mDown)
      for (std::uint32_t j = mNodes[i].mRight; j != i; j = mNodes[j].mRight) {
        mNodes[mNodes[j].mUp].mDown = mNodes[j].mDown;
        mNodes[mNodes[j].mDown].mUp = mNodes[j].mUp;
      }
    return;
  }
  // The partner was chosen or ruled out earlier, so there is nothing to charge.
  if (header.mDown == headerId) return;
  qz2sat::addPenalty(mRowCosts[mNodes[header.mDown].getRowId()], mPenalties[column],
                     header.isSoftConstraint(), mSizeBits, mSoftStack);
}

// Walks up and left where coverColumn went down and right. Calls must come in exact reverse order,
// for the links and because a soft penalty pops the high word pushed last.
void qz2SATSolver::uncoverColumn(std::uint32_t column) {
  const std::uint32_t headerId = getNodeIdFromColumnId(column);
  qzDLXNode& header = mNodes[headerId];
  if (header.isActive()) {
    for (std::uint32_t i = header.mUp; i != headerId; i = mNodes[i].mUp)
      for (std::uint32_t j = mNodes[i].mLeft; j != i; j = mNodes[j].mLeft) {
        mNodes[mNodes[j].mUp].mDown = j;
        mNodes[mNodes[j].mDown].mUp = j;
      }
    mNodes[header.mLeft].mRight = headerId;
    mNodes[header.mRight].mLeft = headerId;
    return;
  }
  if (header.mUp == headerId) return;
  qz2sat::subtractPenalty(mRowCosts[mNodes[header.mUp].getRowId()], mPenalties[column],
                          header.isSoftConstraint(), mSizeBits, mSoftStack);
}

// An empty column ends the branch, and a column with one row left is taken at once because it is
// forced. Otherwise the column whose cheaper row costs most wins, then the one whose dearer row
// does, so that costs rise early and the bound cuts sooner.
std::uint32_t qz2SATSolver::selectColumn(std::uint32_t root) const {
  std::uint32_t best = kComplete;
  std::uint64_t bestPrimary = 0;
  std::uint64_t bestSecondary = 0;
  for (std::uint32_t h = mNodes[root].mRight; h != root; h = mNodes[h].mRight) {
    const qzDLXNode& header = mNodes[h];
    if (!header.isActive() || !header.isSelectable()) continue;
    if (header.mDown == h) return kDeadEnd;
    const std::uint32_t second = mNodes[header.mDown].mDown;
    if (second == h) return getColumnIdFromNodeId(h);
    const std::uint64_t c1 = mRowCosts[mNodes[header.mDown].getRowId()];
    const std::uint64_t c2 = mRowCosts[mNodes[second].getRowId()];
    // Complementing makes the largest cost the smallest key. The shift drops 3 bits, so cheaper
    // costs of 16 and 23 tie and the dearer rows decide, while 24 beats both.
    const std::uint64_t primary = ((~std::min(c1, c2)) >> 3) | (std::uint64_t(1) << 62);
    const std::uint64_t secondary = ~std::max(c1, c2);
    if (best == kComplete || primary < bestPrimary ||
        (primary == bestPrimary && secondary < bestSecondary)) {
      best = getColumnIdFromNodeId(h);
      bestPrimary = primary;
      bestSecondary = secondary;
    }
  }
  return best;
}

// cost holds penalties only. The size term is worked out anew at each step, since it switches from
// min to max once a released penalty is paid.
std::uint64_t qz2SATSolver::iterateSolve(std::uint32_t root, std::uint32_t depth,
                                         std::uint64_t cost, std::uint32_t& noTrue,
                                         std::uint32_t& noFalse) {
  const std::uint32_t column = selectColumn(root);
  if (column == kDeadEnd) return kUnsolvable;
  if (column == kComplete) {
    const std::uint64_t total = qz2sat::completeCost(cost, mSizeBits, noTrue, noFalse);
    // The first of equally cheap assignments is kept. A one-sided one costs kOneSided, just below
    // kUnsolvable, so it is stored only while nothing better is known.
    if (total < mBestCost) {
      mBestCost = total;
      *mBestAssignment = *mCurrentAssignment;
    }
    return mBestCost;
  }

  coverColumn(column);
  const std::uint32_t headerId = getNodeIdFromColumnId(column);
  std::uint32_t rows[2];
  std::uint64_t costs[2];
  std::uint64_t estimates[2];
  std::uint32_t noRows = 0;
  for (std::uint32_t i = mNodes[headerId].mDown; i != headerId && noRows < 2;
       i = mNodes[i].mDown, ++noRows) {
    rows[noRows] = i;
    const std::uint32_t row = mNodes[i].getRowId();
    costs[noRows] = qz2sat::combineCosts(cost, mRowCosts[row]);
    const bool isTrue = (row & 1u) == 0;
    estimates[noRows] = costs[noRows] + qz2sat::sizeTerm(costs[noRows], mSizeBits,
                                                         noTrue + (isTrue ? 1 : 0),
                                                         noFalse + (isTrue ? 0 : 1));
  }
  if (noRows == 2 && estimates[1] < estimates[0]) {
    std::swap(rows[0], rows[1]);
    std::swap(costs[0], costs[1]);
    std::swap(estimates[0], estimates[1]);
  }
  for (std::uint32_t r = 0; r < noRows; ++r) {
    // Counts and penalties only grow further down, so this row cannot lead to a cheaper result.
    // The test stands inside the loop because the first row's search may have lowered mBestCost.
    if (estimates[r] >= mBestCost) continue;
    const std::uint32_t node = rows[r];
    const std::uint32_t row = mNodes[node].getRowId();
    // This rules out what contradicts the row. After x true in a column {x true, y false}, y false
    // is gone, so y's variable column has one row left and is forced.
    for (std::uint32_t j = mNodes[node].mRight; j != node; j = mNodes[j].mRight)
      coverColumn(mNodes[j].getColumnId());
    const bool isTrue = (row & 1u) == 0;
    if (isTrue) {
      ++noTrue;
      mCurrentAssignment->setTrue(row >> 1);
    } else {
      ++noFalse;
    }
    iterateSolve(root, depth + 1, costs[r], noTrue, noFalse);
    if (isTrue) {
      --noTrue;
      mCurrentAssignment->setFalse(row >> 1);
    } else {
      --noFalse;
    }
    for (std::uint32_t j = mNodes[node].mLeft; j != node; j = mNodes[j].mLeft)
      uncoverColumn(mNodes[j].getColumnId());
  }
  uncoverColumn(column);
  return mBestCost;
}

// Needs a baked range. If no assignment is found, mBestCost stays kUnsolvable and mBestAssignment
// all false. The removed columns go back at the end, leaving the links as bakeSystem made them.
void qz2SATSolver::solve() {
  mCurrentAssignment->clear(false);
  mBestAssignment->clear(false);
  removeRedundantConstraints(kRoot);
  mBestCost = kUnsolvable;
  std::uint32_t noTrue = 0;
  std::uint32_t noFalse = 0;
  iterateSolve(kRoot, 0, 0, noTrue, noFalse);
  pushBackRedundantConstraints(kRoot);
}

void qz2SATSolver::unlinkFromRow(std::uint32_t node) {
  qzDLXNode& n = mNodes[node];
  mNodes[n.mLeft].mRight = n.mRight;
  mNodes[n.mRight].mLeft = n.mLeft;
}

void qz2SATSolver::relinkIntoRow(std::uint32_t node) {
  qzDLXNode& n = mNodes[node];
  mNodes[n.mLeft].mRight = node;
  mNodes[n.mRight].mLeft = node;
}

// While both columns of a constraint are active and selectable, either one alone demands x == y,
// so the second is taken out to save covering work. Only neighbours in the header list are
// compared, so a constraint's columns must stay adjacent, first before second.
void qz2SATSolver::removeRedundantConstraints(std::uint32_t root) {
  mRedundant.clear();
  std::uint32_t a = mNodes[root].mRight;
  std::uint32_t b = mNodes[a].mRight;
  while (a != root && b != root) {
    const qzDLXNode& ha = mNodes[a];
    const qzDLXNode& hb = mNodes[b];
    const bool equalPair = ha.getConstraintId() != qzDLXNode::kNoConstraint &&
                           hb.getConstraintId() == ha.getConstraintId() + 1 && ha.isActive() &&
                           ha.isSelectable() && hb.isActive() && hb.isSelectable();
    if (!equalPair) {
      a = b;
      b = mNodes[b].mRight;
      continue;
    }
    mNodes[hb.mLeft].mRight = hb.mRight;
    mNodes[hb.mRight].mLeft = hb.mLeft;
    unlinkFromRow(hb.mDown);
    unlinkFromRow(mNodes[hb.mDown].mDown);
    mRedundant.push_back(b);
    a = mNodes[a].mRight;
    b = mNodes[a].mRight;
  }
}

// The column removed last returns first, because each removed node still points at the neighbours
// it had at that moment.
void qz2SATSolver::pushBackRedundantConstraints(std::uint32_t) {
  for (auto it = mRedundant.rbegin(); it != mRedundant.rend(); ++it) {
    const qzDLXNode& header = mNodes[*it];
    relinkIntoRow(mNodes[header.mDown].mDown);
    relinkIntoRow(header.mDown);
    mNodes[header.mLeft].mRight = *it;
    mNodes[header.mRight].mLeft = *it;
  }
  mRedundant.clear();
}

// Headers are copied out first because the same slots are read and overwritten. Only even ids
// update mConstraintColumns, as the second column is taken to follow directly. Moved headers carry
// stale links until the next bakeSystem.
void qz2SATSolver::writeColumnOrder(const qz2SATSystemRoot& root,
                                    const std::vector<std::uint32_t>& order) {
  std::vector<qzDLXNode> headers(order.size());
  std::vector<std::uint32_t> penalties(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    headers[i] = mNodes[getNodeIdFromColumnId(order[i])];
    penalties[i] = mPenalties[order[i]];
  }
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    const std::uint32_t column = root.mFirstColumn + i;
    mNodes[getNodeIdFromColumnId(column)] = headers[i];
    mPenalties[column] = penalties[i];
    const std::uint32_t id = headers[i].getConstraintId();
    if (id < 2 * mNoConstraints && (id & 1u) == 0) mConstraintColumns[id >> 1] = column;
  }
}

void qz2SATSolver::reorderColumns(const qz2SATSystemRoot& root) {
  std::vector<std::uint32_t> order(root.mNoColumns);
  for (std::uint32_t i = 0; i < root.mNoColumns; ++i) order[i] = root.mFirstColumn + i;
  // Variable columns carry no constraint id (the largest), so a stable
  // sort that puts them first keeps them in their order.
  std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ia = mNodes[getNodeIdFromColumnId(a)].getConstraintId();
    const std::uint32_t ib = mNodes[getNodeIdFromColumnId(b)].getConstraintId();
    const bool va = ia == qzDLXNode::kNoConstraint;
    const bool vb = ib == qzDLXNode::kNoConstraint;
    if (va != vb) return va;
    return !va && ia < ib;
  });
  writeColumnOrder(root, order);
}

// A variable column names one variable twice, so it always follows that variable's side. Both
// columns of a constraint name the same variables and order is kept within a side, so pairs stay
// adjacent.
void qz2SATSolver::splitSystem(const qz2SATSystemRoot& root, const qz2SATState& assignment,
                               qz2SATSystemRoot& falseRoot, qz2SATSystemRoot& trueRoot) {
  std::vector<std::uint32_t> sides[3];
  for (std::uint32_t k = root.mFirstColumn; k < root.mFirstColumn + root.mNoColumns; ++k) {
    const qzDLXNode& header = mNodes[getNodeIdFromColumnId(k)];
    const std::uint32_t a = assignment.getVar(header.getRow0() >> 1);
    const std::uint32_t b = assignment.getVar(header.getRow1() >> 1);
    sides[a != b ? 0 : 1 + a].push_back(k);
  }
  std::vector<std::uint32_t> order;
  order.reserve(root.mNoColumns);
  for (const auto& side : sides) order.insert(order.end(), side.begin(), side.end());
  writeColumnOrder(root, order);
  // With 2 mixed, 3 false and 5 true columns from 0 on, falseRoot is {2, 3} and trueRoot {5, 5};
  // the mixed columns in front belong to neither.
  falseRoot = {root.mFirstColumn + std::uint32_t(sides[0].size()), std::uint32_t(sides[1].size())};
  trueRoot = {falseRoot.mFirstColumn + falseRoot.mNoColumns, std::uint32_t(sides[2].size())};
}
