/*
 * Finds the cheapest true/false assignment by branch and bound without linked nodes: rows chosen
 * or ruled out are bits in mExcludedRows, and a heap keyed by remaining rows and their costs
 * yields the column to branch on. bakeSystem builds the table from rows to columns for one range;
 * solve fills the heap and iterateSolve descends, with maskRow applying a choice and unmaskRow
 * taking it back. Row 2v stands for variable v true, row 2v + 1 for false. splitSystem moves
 * columns, so the table must be built again afterwards.
 */
#include <qzInverseKinematicsLib/qz2SATSolverV2.h>

#include "qz2SATCost.h"

#include <algorithm>
#include <bit>

namespace {

constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;
// Marks variable columns. splitSystem relies on it not being a constraint's id, so that moving
// such a column leaves mConstraintColumns alone.
constexpr std::uint32_t kVariableId = 0x3FFFFFFFu;
constexpr std::uint64_t kRowsUnit = std::uint64_t(1) << 62;

} // namespace

qz2SATSolverV2::qz2SATSolverV2(std::uint32_t noVars, std::uint32_t noConstraints)
    : mNoVars(noVars), mNoConstraints(noConstraints),
      mSizeBits(std::uint32_t(std::bit_width(noVars))), mColumns(noVars + 2 * std::size_t(noConstraints)),
      mConstraintColumns(noConstraints), mRowCosts(2 * std::size_t(noVars), 0),
      mRowFirst(2 * std::size_t(noVars), 0), mRowCount(2 * std::size_t(noVars), 0),
      mRowTable(2 * mColumns.size(), 0), mBestAssignment(std::make_unique<qz2SATState>(noVars)),
      mSubProblemVars(std::make_unique<qz2SATState>(noVars)),
      mCurrentAssignment(std::make_unique<qz2SATState>(noVars)),
      mExcludedRows(std::make_unique<qz2SATState>(2 * noVars)),
      mRecompute(std::make_unique<qz2SATState>(std::uint32_t(mColumns.size()))),
      mExcludedStack(2 * std::size_t(noVars)), mHeapPosition(mColumns.size(), kNotInHeap),
      mKeys(mColumns.size()) {
  for (std::uint32_t v = 0; v < noVars; ++v) {
    mColumns[v].mRows[0] = 2 * v;
    mColumns[v].mRows[1] = 2 * v + 1;
    mColumns[v].setConstraintId(kVariableId);
    mColumns[v].setActive(true);
  }
  for (std::uint32_t c = 0; c < noConstraints; ++c) {
    mConstraintColumns[c] = noVars + 2 * c;
    mColumns[noVars + 2 * c].setConstraintId(2 * c);
    mColumns[noVars + 2 * c + 1].setConstraintId(2 * c + 1);
  }
  mSoftStack.reserve(2 * std::size_t(noConstraints));
  mHeap.reserve(mColumns.size());
}

qz2SATSolverV2::~qz2SATSolverV2() = default;

qz2SATSolverV2& qz2SATSolverV2::operator=(const qz2SATSolverV2& other) {
  if (this == &other) return *this;
  mNoVars = other.mNoVars;
  mNoConstraints = other.mNoConstraints;
  mSizeBits = other.mSizeBits;
  mColumns = other.mColumns;
  mConstraintColumns = other.mConstraintColumns;
  mRowCosts = other.mRowCosts;
  mRowFirst = other.mRowFirst;
  mRowCount = other.mRowCount;
  mRowTable = other.mRowTable;
  // mNoVars and mColumns are already the other's here, so the new states get sizes that match the
  // copied data.
  mBestAssignment = qz2sat::copyOf(*other.mBestAssignment, mNoVars);
  mSubProblemVars = qz2sat::copyOf(*other.mSubProblemVars, mNoVars);
  mCurrentAssignment = qz2sat::copyOf(*other.mCurrentAssignment, mNoVars);
  mExcludedRows = qz2sat::copyOf(*other.mExcludedRows, 2 * mNoVars);
  mRecompute = qz2sat::copyOf(*other.mRecompute, std::uint32_t(mColumns.size()));
  mExcludedStack = other.mExcludedStack;
  mNoExcluded = other.mNoExcluded;
  mSoftStack = other.mSoftStack;
  mSoftStack.reserve(other.mSoftStack.capacity());
  mHeap = other.mHeap;
  mHeap.reserve(other.mHeap.capacity());
  mHeapPosition = other.mHeapPosition;
  mKeys = other.mKeys;
  mBestCost = other.mBestCost;
  return *this;
}

qz2SATSolverV2& qz2SATSolverV2::operator=(qz2SATSolverV2&& other) = default;

// States x == y as two columns: x = 0 and y = 2 give rows {0, 5} and {1, 4}, with exactly one row
// of each to be chosen. Going through mConstraintColumns finds the columns even after splitSystem
// has moved them; changed rows need a new bakeSystem.
void qz2SATSolverV2::createConstraint(std::uint32_t c, std::uint32_t x, std::uint32_t y, bool) {
  const std::uint32_t first = mConstraintColumns[c];
  const std::uint32_t rows[2][2] = {{2 * x, 2 * y + 1}, {2 * x + 1, 2 * y}};
  for (std::uint32_t i = 0; i < 2; ++i) {
    qzDLXColumn& column = mColumns[first + i];
    column.mRows[0] = std::min(rows[i][0], rows[i][1]);
    column.mRows[1] = std::max(rows[i][0], rows[i][1]);
    column.setActive(true);
    column.setPenalty(0);
  }
}

// A released column no longer rules out its other row; maskRow charges that row the penalty
// instead. The row table does not depend on these settings and stays valid, but they must not
// change during a solve, since unmaskRow reads them to undo the charge.
void qz2SATSolverV2::setConstraintParameters(std::uint32_t c, bool releaseFirst, bool releaseSecond,
                                             std::uint32_t firstPenalty, std::uint32_t secondPenalty,
                                             bool soft) {
  const std::uint32_t first = mConstraintColumns[c];
  const bool released[2] = {releaseFirst, releaseSecond};
  const std::uint32_t penalties[2] = {firstPenalty, secondPenalty};
  for (std::uint32_t i = 0; i < 2; ++i) {
    qzDLXColumn& column = mColumns[first + i];
    if (!released[i]) {
      column.setActive(!released[1 - i]);
      column.setPenalty(0);
    } else {
      column.setInactive(soft && penalties[i] != 0);
      column.setPenalty(penalties[i]);
    }
  }
}

// A counting sort of the range's columns by row: count, turn the counts into start offsets, then
// fill with mRowCount as cursor, which ends as the count again. Columns {0, 1}, {2, 3}, {0, 3} and
// {1, 2} give rows 0 to 3 two places each, starting at 0, 2, 4 and 6, and row 3 lists columns 1
// and 2. Each call fills the table from 0, replacing the previous range.
void qz2SATSolverV2::bakeSystem(const tSystemRoot& root) {
  mSubProblemVars->clear(false);
  const std::uint32_t end = root.mFirstColumn + root.mNoColumns;
  for (std::uint32_t k = root.mFirstColumn; k < end; ++k)
    for (std::uint32_t row : mColumns[k].mRows) {
      if (row == kNoRow) continue;
      mRowCount[row] = 0;
      mSubProblemVars->setTrue(row >> 1);
    }
  for (std::uint32_t k = root.mFirstColumn; k < end; ++k)
    for (std::uint32_t row : mColumns[k].mRows)
      if (row != kNoRow) ++mRowCount[row];
  std::uint32_t next = 0;
  for (std::uint32_t v = 0; v < mNoVars; ++v) {
    if (!mSubProblemVars->getVar(v)) continue;
    for (std::uint32_t row : {2 * v, 2 * v + 1}) {
      mRowFirst[row] = next;
      next += mRowCount[row];
      mRowCount[row] = 0;
    }
  }
  for (std::uint32_t k = root.mFirstColumn; k < end; ++k)
    for (std::uint32_t row : mColumns[k].mRows)
      if (row != kNoRow) mRowTable[mRowFirst[row] + mRowCount[row]++] = k;
}

// The top two bits count the available rows, so the key is smallest for a column with none, then
// for a forced one. Below them the complemented costs favour the column whose cheaper row costs
// most. One row excluded and the other at cost 16 gives {2^62 + (~16 >> 2), 0}.
qz2SATSolverV2::tKey qz2SATSolverV2::computeColumnCost(std::uint32_t column) const {
  std::uint64_t costs[2];
  std::uint64_t available = 0;
  for (std::uint32_t i = 0; i < 2; ++i) {
    const std::uint32_t row = mColumns[column].mRows[i];
    const bool excluded = mExcludedRows->getVar(row) != 0;
    costs[i] = excluded ? qz2sat::kUnsolvable : mRowCosts[row];
    available += excluded ? 0 : 1;
  }
  const std::uint64_t smaller = std::min(costs[0], costs[1]);
  const std::uint64_t larger = std::max(costs[0], costs[1]);
  return {available * kRowsUnit + ((~smaller) >> 2), ~larger};
}

// mHeap and mHeapPosition are inverse to each other, so both are written together; heapRemove and
// refreshMarkedKeys find columns through the positions.
void qz2SATSolverV2::heapPlace(std::uint32_t position, std::uint32_t column) {
  mHeap[position] = column;
  mHeapPosition[column] = position;
}

void qz2SATSolverV2::siftUp(std::uint32_t position) {
  const std::uint32_t column = mHeap[position];
  while (position > 0) {
    const std::uint32_t parent = (position - 1) / 2;
    if (!heapLess(column, mHeap[parent])) break;
    heapPlace(position, mHeap[parent]);
    position = parent;
  }
  heapPlace(position, column);
}

void qz2SATSolverV2::siftDown(std::uint32_t position) {
  const std::uint32_t size = std::uint32_t(mHeap.size());
  const std::uint32_t column = mHeap[position];
  for (;;) {
    const std::uint32_t left = 2 * position + 1;
    if (left >= size) break;
    std::uint32_t child = left;
    // Between equal children the right one is taken.
    if (left + 1 < size && !heapLess(mHeap[left], mHeap[left + 1])) child = left + 1;
    if (!heapLess(mHeap[child], column)) break;
    heapPlace(position, mHeap[child]);
    position = child;
  }
  heapPlace(position, column);
}

void qz2SATSolverV2::heapInsert(std::uint32_t column) {
  mKeys[column] = computeColumnCost(column);
  mHeap.push_back(column);
  mHeapPosition[column] = std::uint32_t(mHeap.size() - 1);
  siftUp(std::uint32_t(mHeap.size() - 1));
}

// The last entry fills the hole. It may come from another branch of the heap and be smaller than
// its new parent or larger than a child, so both directions are tried.
void qz2SATSolverV2::heapRemove(std::uint32_t column) {
  const std::uint32_t position = mHeapPosition[column];
  mHeapPosition[column] = kNotInHeap;
  const std::uint32_t last = mHeap.back();
  mHeap.pop_back();
  if (last == column) return;
  heapPlace(position, last);
  siftUp(position);
  siftDown(mHeapPosition[last]);
}

void qz2SATSolverV2::applyPenalty(std::uint32_t column, std::uint32_t row) {
  qz2sat::addPenalty(mRowCosts[row], mColumns[column].getPenalty(),
                     mColumns[column].isSoftConstraint(), mSizeBits, mSoftStack);
}

void qz2SATSolverV2::removePenalty(std::uint32_t column, std::uint32_t row) {
  qz2sat::subtractPenalty(mRowCosts[row], mColumns[column].getPenalty(),
                          mColumns[column].isSoftConstraint(), mSizeBits, mSoftStack);
}

void qz2SATSolverV2::markColumnsOf(std::uint32_t row) {
  for (std::uint32_t i = mRowFirst[row]; i < mRowFirst[row] + mRowCount[row]; ++i)
    if (isPrimary(mRowTable[i])) mRecompute->setTrue(mRowTable[i]);
}

// The columns of row itself are skipped. Marks are taken lowest bit first: words[w] & (0 -
// words[w]) isolates the bit, and the multiplication and shift look up its index. Each mark is
// cleared on the way, so mRecompute ends empty, and a column marked through several rows is
// recomputed once.
void qz2SATSolverV2::refreshMarkedKeys(std::uint32_t row) {
  for (std::uint32_t i = mRowFirst[row]; i < mRowFirst[row] + mRowCount[row]; ++i)
    mRecompute->setFalse(mRowTable[i]);
  std::uint64_t* words = mRecompute->editData();
  for (std::uint32_t w = 0; w < mRecompute->getNoDataChunks(); ++w)
    for (; words[w] != 0; words[w] &= words[w] - 1) {
      const std::uint32_t column =
          64 * w + qz2SATState::msDeBruijn64[((words[w] & (0 - words[w])) *
                                              qz2SATState::msDeBruijnSequence64) >> 58];
      const std::uint32_t position = mHeapPosition[column];
      if (position == kNotInHeap) continue;
      const tKey key = computeColumnCost(column);
      if (key == mKeys[column]) continue;
      // The heap was in order under the old key, so a larger key can only move down and a smaller
      // one only up.
      const bool grew = mKeys[column] < key;
      mKeys[column] = key;
      if (grew) siftDown(position);
      else siftUp(position);
    }
}

// Choosing row 0 with active columns {0, 1} and {0, 3} takes both off the heap as satisfied and
// excludes rows 1 and 3; a column {2, 3} is then left with row 2 alone and its key drops to the
// forced class.
void qz2SATSolverV2::maskRow(std::uint32_t row) {
  mExcludedRows->setTrue(row);
  for (std::uint32_t i = mRowFirst[row]; i < mRowFirst[row] + mRowCount[row]; ++i) {
    const std::uint32_t column = mRowTable[i];
    const std::uint32_t other = otherRow(column, row);
    if (!mColumns[column].isActive()) {
      applyPenalty(column, other);
    } else {
      if (mHeapPosition[column] != kNotInHeap) heapRemove(column);
      // A row that is already excluded belongs to a choice further up and must outlast this one,
      // so only newly excluded rows are stacked for unmaskRow.
      if (!mExcludedRows->getVar(other)) {
        mExcludedRows->setTrue(other);
        mExcludedStack[mNoExcluded++] = other;
      }
    }
    markColumnsOf(other);
  }
  refreshMarkedKeys(row);
}

// noExcluded is the number of rows the matching maskRow stacked. Exclusions are lifted first, so
// that heapInsert counts those rows as available again. The columns are walked backwards because
// soft penalties must come off mSoftStack in reverse order.
void qz2SATSolverV2::unmaskRow(std::uint32_t row, std::uint32_t noExcluded) {
  mExcludedRows->setFalse(row);
  for (; noExcluded > 0; --noExcluded) mExcludedRows->setFalse(mExcludedStack[--mNoExcluded]);
  for (std::uint32_t i = mRowFirst[row] + mRowCount[row]; i-- > mRowFirst[row];) {
    const std::uint32_t column = mRowTable[i];
    const std::uint32_t other = otherRow(column, row);
    if (!mColumns[column].isActive()) removePenalty(column, other);
    else if (isPrimary(column)) heapInsert(column);
    markColumnsOf(other);
  }
  refreshMarkedKeys(row);
}

// root must be the range last given to bakeSystem, since the search reads its row table. If no
// assignment is found, mBestCost stays kUnsolvable and mBestAssignment all false.
void qz2SATSolverV2::solve(const tSystemRoot& root) {
  mHeap.clear();
  for (std::uint32_t k = root.mFirstColumn; k < root.mFirstColumn + root.mNoColumns; ++k)
    if (isPrimary(k) && mColumns[k].mRows[0] != kNoRow) {
      mKeys[k] = computeColumnCost(k);
      mHeapPosition[k] = std::uint32_t(mHeap.size());
      mHeap.push_back(k);
    }
  // Entries from size / 2 on have no children, so sifting the others from last to first puts the
  // whole heap in order.
  for (std::uint32_t i = std::uint32_t(mHeap.size() / 2); i-- > 0;) siftDown(i);
  mNoExcluded = 0;
  mBestCost = qz2sat::kUnsolvable;
  mBestAssignment->clear(false);
  mCurrentAssignment->clear(false);
  tSystemState state{&root, 0, 0, 0};
  iterateSolve(state, 0);
  // By now the search has put back the columns it removed. Their positions are reset so that a
  // later solve of another range does not take them for members of its heap.
  for (std::uint32_t column : mHeap) mHeapPosition[column] = kNotInHeap;
  mHeap.clear();
}

// state is changed on the way down and set back after the recursion, so both rows start from the
// same counts and cost. The result passes through mBestCost and mBestAssignment, not through the
// inner call's return value.
std::uint64_t qz2SATSolverV2::iterateSolve(tSystemState& state, std::uint32_t depth) {
  if (mHeap.empty()) {
    const std::uint64_t total = qz2sat::completeCost(state.mCost, mSizeBits, state.mNoTrue, state.mNoFalse);
    if (total < mBestCost) {
      mBestCost = total;
      *mBestAssignment = *mCurrentAssignment;
    }
    return mBestCost;
  }
  const std::uint32_t column = selectColumn();
  // A key below kRowsUnit counts no available row: the column cannot be satisfied any more and the
  // branch ends.
  if (mKeys[column].first < kRowsUnit) return qz2sat::kUnsolvable;

  std::uint32_t rows[2] = {mColumns[column].mRows[0], mColumns[column].mRows[1]};
  std::uint64_t costs[2];
  std::uint64_t estimates[2];
  for (std::uint32_t i = 0; i < 2; ++i) {
    const bool isTrue = (rows[i] & 1u) == 0;
    costs[i] = qz2sat::combineCosts(state.mCost, mRowCosts[rows[i]]);
    estimates[i] = costs[i] + qz2sat::sizeTerm(costs[i], mSizeBits, state.mNoTrue + (isTrue ? 1 : 0),
                                               state.mNoFalse + (isTrue ? 0 : 1));
  }
  // The cheaper row goes first to lower mBestCost early. With 2 true, 1 false and no penalties, a
  // false row is estimated at min(2, 2) = 2 and a true row at min(3, 1) = 1, so true is tried
  // first.
  if (estimates[1] < estimates[0]) {
    std::swap(rows[0], rows[1]);
    std::swap(costs[0], costs[1]);
    std::swap(estimates[0], estimates[1]);
  }
  for (std::uint32_t i = 0; i < 2; ++i) {
    const std::uint32_t row = rows[i];
    // Excluded rows were sorted along with the others and drop out here. Penalties and counts only
    // grow deeper down, so an estimate that reaches mBestCost cannot lead to a better result.
    if (mExcludedRows->getVar(row) || estimates[i] >= mBestCost) continue;
    const bool isTrue = (row & 1u) == 0;
    if (isTrue) mCurrentAssignment->setTrue(row >> 1);
    // The recursion pops what it stacked, so the difference from this count is what maskRow
    // stacked for this row alone.
    const std::uint32_t excludedBefore = mNoExcluded;
    maskRow(row);
    const std::uint64_t cost = state.mCost;
    (isTrue ? state.mNoTrue : state.mNoFalse) += 1;
    state.mCost = costs[i];
    iterateSolve(state, depth + 1);
    (isTrue ? state.mNoTrue : state.mNoFalse) -= 1;
    state.mCost = cost;
    unmaskRow(row, mNoExcluded - excludedBefore);
    if (isTrue) mCurrentAssignment->setFalse(row >> 1);
  }
  return mBestCost;
}

// Columns whose two variables differ go to the front, then those with both false, then those with
// both true. They are copied out first because the range is overwritten in place. Tracking the
// even id is enough, as a constraint's second column keeps following its first.
void qz2SATSolverV2::splitSystem(const tSystemRoot& root, const qz2SATState& assignment,
                                 tSystemRoot& falseRoot, tSystemRoot& trueRoot) {
  std::vector<qzDLXColumn> sides[3];
  for (std::uint32_t k = root.mFirstColumn; k < root.mFirstColumn + root.mNoColumns; ++k) {
    const qzDLXColumn& column = mColumns[k];
    // A constraint never created has no rows: it stays with the false side.
    const bool written = column.mRows[0] != kNoRow;
    const std::uint32_t a = written ? assignment.getVar(column.mRows[0] >> 1) : 0;
    const std::uint32_t b = written ? assignment.getVar(column.mRows[1] >> 1) : 0;
    sides[a != b ? 0 : 1 + a].push_back(column);
  }
  std::uint32_t position = root.mFirstColumn;
  for (const auto& side : sides)
    for (const qzDLXColumn& column : side) {
      const std::uint32_t id = column.getConstraintId();
      if (id < 2 * mNoConstraints && (id & 1u) == 0) mConstraintColumns[id >> 1] = position;
      mColumns[position++] = column;
    }
  // With 2 mixed, 3 false and 5 true columns in a range starting at 4, falseRoot is {6, 3} and
  // trueRoot {9, 5}; the mixed ones are in neither.
  falseRoot = {root.mFirstColumn + std::uint32_t(sides[0].size()), std::uint32_t(sides[1].size())};
  trueRoot = {falseRoot.mFirstColumn + falseRoot.mNoColumns, std::uint32_t(sides[2].size())};
}
