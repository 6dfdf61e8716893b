#pragma once

#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qz2SATSystemRoot.h>
#include <qzInverseKinematicsLib/qzDLXColumn.h>
#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

/// The problem of qz2SATSolver with the same cost model, row estimates and
/// sub-problem ranges, on another representation: column records, a
/// row-to-column table instead of links, excluded rows in a bit set and the
/// next branching column from an indexed binary min-heap. No cluster
/// columns and no removal of redundant columns.
///
/// Calling order: createConstraint for every constraint, bakeSystem for the
/// sub-problem, then rounds of setConstraintParameters and solve. One
/// thread at a time; nothing is checked or reported.
class QZINVERSEKINEMATICSLIB_EXPORT qz2SATSolverV2 {
public:
  using tSystemRoot = qz2SATSystemRoot;
  /// One search: the root solved, the cost so far and the variables set
  /// true and false.
  struct tSystemState {
    const tSystemRoot* mRoot;
    std::uint64_t mCost;
    std::uint32_t mNoTrue;
    std::uint32_t mNoFalse;
  };

  qz2SATSolverV2(std::uint32_t noVars, std::uint32_t noConstraints);
  qz2SATSolverV2(const qz2SATSolverV2&) = delete;
  qz2SATSolverV2& operator=(const qz2SATSolverV2& other);
  qz2SATSolverV2& operator=(qz2SATSolverV2&& other);
  ~qz2SATSolverV2();

  /// Both columns of c between x and y as an equality; the bool has no
  /// effect.
  void createConstraint(std::uint32_t c, std::uint32_t x, std::uint32_t y, bool unused);
  /// The rules of qz2SATSolver::desactivateConstraint.
  void setConstraintParameters(std::uint32_t c, bool releaseFirst, bool releaseSecond,
                               std::uint32_t firstPenalty, std::uint32_t secondPenalty, bool soft);
  void bakeSystem(const tSystemRoot& root);
  void solve(const tSystemRoot& root);
  void splitSystem(const tSystemRoot& root, const qz2SATState& assignment, tSystemRoot& falseRoot,
                   tSystemRoot& trueRoot);
  tSystemRoot getGlobalSystemRoot() const { return {0, mNoVars + 2 * mNoConstraints}; }

  std::uint64_t getBestCost() const { return mBestCost; }
  const qz2SATState& getBestAssignment() const { return *mBestAssignment; }
  const qzDLXColumn& getColumn(std::uint32_t column) const { return mColumns[column]; }

private:
  using tKey = std::pair<std::uint64_t, std::uint64_t>;
  static constexpr std::uint32_t kNotInHeap = 0xFFFFFFFFu;

  tKey computeColumnCost(std::uint32_t column) const;
  void maskRow(std::uint32_t row);
  void unmaskRow(std::uint32_t row, std::uint32_t noExcluded);
  std::uint32_t selectColumn() const { return mHeap.front(); }
  std::uint64_t iterateSolve(tSystemState& state, std::uint32_t depth);

  bool isPrimary(std::uint32_t column) const {
    return mColumns[column].isActive() && mColumns[column].isSelectable();
  }
  std::uint32_t otherRow(std::uint32_t column, std::uint32_t row) const {
    return mColumns[column].mRows[0] == row ? mColumns[column].mRows[1] : mColumns[column].mRows[0];
  }
  void applyPenalty(std::uint32_t column, std::uint32_t row);
  void removePenalty(std::uint32_t column, std::uint32_t row);
  void markColumnsOf(std::uint32_t row);
  void refreshMarkedKeys(std::uint32_t row);
  void heapInsert(std::uint32_t column);
  void heapRemove(std::uint32_t column);
  void siftUp(std::uint32_t position);
  void siftDown(std::uint32_t position);
  bool heapLess(std::uint32_t a, std::uint32_t b) const { return mKeys[a] < mKeys[b]; }
  void heapPlace(std::uint32_t position, std::uint32_t column);

  std::uint32_t mNoVars;
  std::uint32_t mNoConstraints;
  std::uint32_t mSizeBits;
  std::vector<qzDLXColumn> mColumns;
  std::vector<std::uint32_t> mConstraintColumns;
  std::vector<std::uint64_t> mRowCosts;
  std::vector<std::uint32_t> mRowFirst;
  std::vector<std::uint32_t> mRowCount;
  std::vector<std::uint32_t> mRowTable;
  std::unique_ptr<qz2SATState> mBestAssignment;
  std::unique_ptr<qz2SATState> mSubProblemVars;
  std::unique_ptr<qz2SATState> mCurrentAssignment;
  std::unique_ptr<qz2SATState> mExcludedRows;
  std::unique_ptr<qz2SATState> mRecompute;
  std::vector<std::uint32_t> mExcludedStack;
  std::uint32_t mNoExcluded = 0;
  std::vector<std::uint32_t> mSoftStack;
  /// Primary columns by heap position; their positions and keys.
  std::vector<std::uint32_t> mHeap;
  std::vector<std::uint32_t> mHeapPosition;
  std::vector<tKey> mKeys;
  std::uint64_t mBestCost = 0xFFFFFFFFFFFFFFFFull;
};
