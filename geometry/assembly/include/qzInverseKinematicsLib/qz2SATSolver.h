#pragma once

#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qz2SATSystemRoot.h>
#include <qzInverseKinematicsLib/qzDLXNode.h>
#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <cstdint>
#include <memory>
#include <vector>

class qzGroupsClustering;

/// The cheapest split of a set of boolean variables (groups) into a true
/// and a false side under pairwise constraints, searched depth first with
/// dancing links on an exact-cover matrix.
///
/// Rows: 2v (v true) and 2v + 1 (v false). Columns: one per variable, two
/// per constraint c between x and y (the first, rows 2x and 2y + 1, guards
/// x true / y false; the second, rows 2x + 1 and 2y, guards x false /
/// y true), and up to V - 1 cluster columns made by bakeSystem. A column is
/// primary (active, selectable: exactly one row), secondary (active: at
/// most one), released (inactive: both rows allowed at the summed penalty)
/// or soft (inactive, selectable: both allowed, penalties combined by
/// maximum).
///
/// The cost of an assignment is a 64-bit number: the largest soft penalty
/// in the high word, the released penalties' sum shifted left by the size
/// bits (the bit width of V) and the size term, min(T, F) while nothing
/// released is paid, max(T, F) otherwise; a one-sided assignment costs
/// kOneSided and no assignment kUnsolvable.
///
/// Calling order: addNewConstraint for every constraint, bakeSystem for the
/// sub-problem (again after reorderColumns or splitSystem), then rounds of
/// desactivateConstraint and solve. One thread at a time; nothing is
/// checked or reported, except that the constructor throws
/// std::length_error for more than 2^19 variables and constraints together
/// (or 2^19 - 1 constraints), which the 20-bit fields of the nodes cannot
/// address.
class QZINVERSEKINEMATICSLIB_EXPORT qz2SATSolver {
public:
  static constexpr std::uint64_t kUnsolvable = 0xFFFFFFFFFFFFFFFFull;
  static constexpr std::uint64_t kOneSided = 0xFFFFFFFFFFFFFFFEull;

  qz2SATSolver(std::uint32_t noVars, std::uint32_t noConstraints);
  qz2SATSolver(const qz2SATSolver&) = delete;
  qz2SATSolver& operator=(const qz2SATSolver& other);
  qz2SATSolver& operator=(qz2SATSolver&& other);
  ~qz2SATSolver();

  /// Writes both columns of constraint c between x and y: an equality when
  /// active, switched off otherwise.
  void addNewConstraint(std::uint32_t c, std::uint32_t x, std::uint32_t y, bool active);
  /// A column not released becomes active, selectable when the other is
  /// not released either; a released one inactive, soft when soft and its
  /// penalty is not 0, with its penalty. (false, false, 0, 0, false) is an
  /// equality, (true, true, 0, 0, false) switches the constraint off.
  void desactivateConstraint(std::uint32_t c, bool releaseFirst, bool releaseSecond,
                             std::uint32_t firstPenalty, std::uint32_t secondPenalty, bool soft);
  /// Links the range, plus one equality column per consecutive pair of
  /// every cluster that clustering enumerates for its variables.
  void bakeSystem(const qz2SATSystemRoot& root, qzGroupsClustering* clustering,
                  bool includeSmaller);
  /// Variable columns first, in their order, then the others by
  /// constraint id, penalties with them.
  void reorderColumns(const qz2SATSystemRoot& root);
  /// Searches the baked sub-problem; leaves the best cost and assignment.
  void solve();
  /// Rewrites the range as crossing, false-side and true-side columns of
  /// assignment, and gives the two sides' ranges.
  void splitSystem(const qz2SATSystemRoot& root, const qz2SATState& assignment,
                   qz2SATSystemRoot& falseRoot, qz2SATSystemRoot& trueRoot);
  qz2SATSystemRoot getGlobalSystemRoot() const { return {0, mNoVars + 2 * mNoConstraints}; }

  std::uint64_t getBestCost() const { return mBestCost; }
  const qz2SATState& getBestAssignment() const { return *mBestAssignment; }
  std::uint32_t getNoVars() const { return mNoVars; }
  std::uint32_t getNoConstraints() const { return mNoConstraints; }
  const qzDLXNode& getColumnHeader(std::uint32_t column) const {
    return mNodes[getNodeIdFromColumnId(column)];
  }
  std::uint32_t getPenalty(std::uint32_t column) const { return mPenalties[column]; }
  /// The column that now holds the first column of constraint c.
  std::uint32_t getConstraintFirstColumn(std::uint32_t c) const { return mConstraintColumns[c]; }

private:
  static constexpr std::uint32_t kRoot = 0;
  static constexpr std::uint32_t kDeadEnd = 0xFFFFFFFFu;
  static constexpr std::uint32_t kComplete = 0x7FFFFFFFu;

  std::uint32_t getNodeIdFromColumnId(std::uint32_t column) const { return column + 1; }
  std::uint32_t getColumnIdFromNodeId(std::uint32_t node) const { return node - 1; }
  /// The body nodes of a column's first and second row.
  std::uint32_t getChildNodesIdFromColumnId(std::uint32_t column, std::uint32_t which) const {
    return (which + 1) * mNoColumns + 1 + column;
  }

  std::uint32_t selectColumn(std::uint32_t root) const;
  void coverColumn(std::uint32_t column);
  void uncoverColumn(std::uint32_t column);
  std::uint64_t iterateSolve(std::uint32_t root, std::uint32_t depth, std::uint64_t cost,
                             std::uint32_t& noTrue, std::uint32_t& noFalse);
  void removeRedundantConstraints(std::uint32_t root);
  void pushBackRedundantConstraints(std::uint32_t root);
  void linkColumn(std::uint32_t column);
  void unlinkFromRow(std::uint32_t node);
  void relinkIntoRow(std::uint32_t node);
  void writeColumnOrder(const qz2SATSystemRoot& root, const std::vector<std::uint32_t>& order);

  std::uint32_t mNoVars;
  std::uint32_t mNoConstraints;
  std::uint32_t mNoColumns;
  std::uint32_t mSizeBits;
  std::vector<qzDLXNode> mNodes;
  std::vector<std::uint32_t> mPenalties;
  std::vector<std::uint64_t> mRowCosts;
  /// One body node per row, kNoLink for a row without one.
  std::vector<std::uint32_t> mRowNodes;
  std::vector<std::uint32_t> mSoftStack;
  std::vector<std::uint32_t> mConstraintColumns;
  std::vector<std::uint32_t> mRedundant;
  std::uint64_t mBestCost = kUnsolvable;
  std::unique_ptr<qz2SATState> mBestAssignment;
  /// Also the scratch set of bakeSystem.
  std::unique_ptr<qz2SATState> mCurrentAssignment;
  std::unique_ptr<qz2SATState> mSubProblemVars;
  qz2SATSystemRoot mBakedRoot;
};
