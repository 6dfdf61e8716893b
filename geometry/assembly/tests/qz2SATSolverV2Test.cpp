/*
 * Holds qz2SATSolverV2 to the results of qz2SATSolver and of a brute-force reference. Pair loads
 * one constraint list into both solvers under the same indices; a solve then bakes a root, solves
 * it and reads the best cost, in that order. The tests compare costs on small fixed problems and
 * on seeded random ones, then on the sub-problems that splitSystem cuts from the global root.
 */
#include <qzInverseKinematicsLib/qz2SATSolver.h>
#include <qzInverseKinematicsLib/qz2SATSolverV2.h>

#include "TwoSatReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace twosat;

/// Both solvers with the same constraints.
struct Pair {
  Pair(std::uint32_t n, const std::vector<Constraint>& constraints)
      : first(n, std::uint32_t(constraints.size())), second(n, std::uint32_t(constraints.size())) {
    for (std::uint32_t c = 0; c < constraints.size(); ++c) {
      const Constraint& k = constraints[c];
      first.addNewConstraint(c, k.x, k.y, k.active);
      // The bool of createConstraint has no effect: off is set explicitly.
      second.createConstraint(c, k.x, k.y, false);
      // An inactive constraint is released both ways at penalty 0, whatever release fields it
      // carries. An active one without a release flag gets no further call and stays as created.
      if (!k.active) {
        first.desactivateConstraint(c, true, true, 0, 0, false);
        second.setConstraintParameters(c, true, true, 0, 0, false);
      } else if (k.releaseFirst || k.releaseSecond) {
        first.desactivateConstraint(c, k.releaseFirst, k.releaseSecond, k.firstPenalty,
                                    k.secondPenalty, k.soft);
        second.setConstraintParameters(c, k.releaseFirst, k.releaseSecond, k.firstPenalty,
                                       k.secondPenalty, k.soft);
      }
    }
  }
  std::uint64_t solveFirst(const qz2SATSystemRoot& root) {
    first.bakeSystem(root, nullptr, false);
    first.solve();
    return first.getBestCost();
  }
  std::uint64_t solveSecond(const qz2SATSystemRoot& root) {
    second.bakeSystem(root);
    second.solve(root);
    return second.getBestCost();
  }
  qz2SATSolver first;
  qz2SATSolverV2 second;
};

TEST(qz2SATSolverV2, SmallProblemsCostAsTheFirstVersion) {
  const std::vector<std::vector<Constraint>> problems = {
      {},
      {{0, 1}},
      {{0, 1, true, true, false, 2, 0, false}},
      {{0, 1, true, true, false, 5, 0, true}},
      {{0, 1, true, false, true, 0, 0, false}},
      {{0, 1}, {1, 2}},
  };
  for (const auto& constraints : problems) {
    // Three variables even for the empty list. The last problem chains 0, 1 and 2 together, while
    // the single-constraint ones leave variable 2 free.
    Pair pair(3, constraints);
    const qz2SATSystemRoot root = pair.first.getGlobalSystemRoot();
    const std::uint64_t cost = pair.solveSecond(root);
    EXPECT_EQ(cost, bruteForce(3, constraints, {}));
    EXPECT_EQ(cost, pair.solveFirst(root));
    // Solving again gives the same.
    EXPECT_EQ(pair.solveSecond(root), cost);
  }
  // createConstraint with false still makes an equality.
  qz2SATSolverV2 solver(2, 1);
  solver.createConstraint(0, 0, 1, false);
  // Columns 0 and 1 belong to the two variables, so constraint 0 sits in column 2.
  EXPECT_TRUE(solver.getColumn(2).isActive() && solver.getColumn(2).isSelectable());
  solver.bakeSystem(solver.getGlobalSystemRoot());
  solver.solve(solver.getGlobalSystemRoot());
  EXPECT_EQ(solver.getBestCost(), kOneSided);

  // A constraint that was never created has no rows to classify: it goes
  // with the false side, the created ones by their variables.
  qz2SATSolverV2 partial(2, 2);
  partial.createConstraint(1, 0, 1, true);
  qz2SATState sides(2);
  sides.setTrue(1);
  qz2SATSystemRoot falseRoot, trueRoot;
  partial.splitSystem(partial.getGlobalSystemRoot(), sides, falseRoot, trueRoot);
  // Two variables and two constraints make four columns, shared out 3 to 1. Variable 1 is alone on
  // the true side; constraint 1 touches both sides and is counted with the false one.
  EXPECT_EQ(falseRoot.mFirstColumn, 2u);
  EXPECT_EQ(falseRoot.mNoColumns, 3u);
  EXPECT_EQ(trueRoot.mNoColumns, 1u);
}

TEST(qz2SATSolverV2, RandomProblemsAndSubProblemsMatch) {
  std::mt19937 random(2202);
  for (int round = 0; round < 500; ++round) {
    // At most 12 variables keep the brute force to 4096 assignments and let the low 32 bits of the
    // first word hold a whole assignment below.
    const std::uint32_t n = 1 + random() % 12;
    const std::vector<Constraint> constraints = randomConstraints(random, n);
    Pair pair(n, constraints);
    const qz2SATSystemRoot root = pair.first.getGlobalSystemRoot();
    const std::uint64_t cost = pair.solveSecond(root);
    ASSERT_EQ(cost, bruteForce(n, constraints, {})) << "round " << round;
    ASSERT_EQ(cost, pair.solveFirst(root)) << "round " << round;
    if (cost < kOneSided) {
      EXPECT_EQ(costOf(std::uint32_t(pair.second.getBestAssignment().getData()[0]), n, constraints, {}),
                cost);
    }

    // Split both by a random assignment: the same ranges, and each side
    // costs the same in both.
    qz2SATState sides(n);
    for (std::uint32_t v = 0; v < n; ++v)
      if (random() % 2) sides.setTrue(v);
    qz2SATSystemRoot f1, t1, f2, t2;
    pair.first.splitSystem(root, sides, f1, t1);
    pair.second.splitSystem(root, sides, f2, t2);
    // A mismatch has to stop the test here: the loop below hands the first solver's roots to the
    // second, which is only meaningful if the ranges agree.
    ASSERT_EQ(f1.mFirstColumn, f2.mFirstColumn);
    ASSERT_EQ(f1.mNoColumns, f2.mNoColumns);
    ASSERT_EQ(t1.mFirstColumn, t2.mFirstColumn);
    ASSERT_EQ(t1.mNoColumns, t2.mNoColumns);
    for (const qz2SATSystemRoot& side : {f1, t1})
      EXPECT_EQ(pair.solveSecond(side), pair.solveFirst(side)) << "round " << round;
  }
}

} // namespace
