#include <qzInverseKinematicsLib/qz2SATSolver.h>
#include <qzInverseKinematicsLib/qzGroupsClustering.h>

#include "TwoSatReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using namespace twosat;

void enter(qz2SATSolver& solver, const std::vector<Constraint>& constraints) {
  for (std::uint32_t c = 0; c < constraints.size(); ++c) {
    const Constraint& k = constraints[c];
    solver.addNewConstraint(c, k.x, k.y, k.active);
    if (k.active && (k.releaseFirst || k.releaseSecond))
      solver.desactivateConstraint(c, k.releaseFirst, k.releaseSecond, k.firstPenalty,
                                   k.secondPenalty, k.soft);
  }
}

std::uint64_t solveGlobal(qz2SATSolver& solver, qzGroupsClustering* clustering = nullptr,
                          bool includeSmaller = false) {
  solver.bakeSystem(solver.getGlobalSystemRoot(), clustering, includeSmaller);
  solver.solve();
  return solver.getBestCost();
}

TEST(qz2SATSolver, SmallProblemsCostAsTheModelSays) {
  struct Case {
    const char* name;
    std::vector<Constraint> constraints;
    std::uint64_t cost;
  };
  const std::uint64_t released2 = (2ull << 2) + 1; // two variables: 2 size bits
  const Case cases[] = {
      {"free variables", {}, 1},
      {"equality", {{0, 1}}, kOneSided},
      {"switched off", {{0, 1, false}}, 1},
      {"first released with 2", {{0, 1, true, true, false, 2, 0, false}}, released2},
      {"soft 5 in the high word", {{0, 1, true, true, false, 5, 0, true}}, (5ull << 32) + 1},
      {"secondary forbids one mix", {{0, 1, true, false, true, 0, 0, false}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qz2SATSolver solver(2, std::uint32_t(c.constraints.size()));
    enter(solver, c.constraints);
    EXPECT_EQ(solveGlobal(solver), c.cost);
    EXPECT_EQ(bruteForce(2, c.constraints, {}), c.cost);
  }
}

TEST(qz2SATSolver, AssignmentsOfTheSmallProblems) {
  qz2SATSolver free(2, 0);
  solveGlobal(free);
  // The true row is tried first: the first variable ends true.
  EXPECT_EQ(free.getBestAssignment().getData()[0], 1u);

  // The second column released alone: the first, now secondary, forbids
  // x true / y false, so only x false / y true is left.
  qz2SATSolver secondary(2, 1);
  enter(secondary, {{0, 1, true, false, true, 0, 0, false}});
  EXPECT_EQ(solveGlobal(secondary), 1u);
  EXPECT_EQ(secondary.getBestAssignment().getData()[0], 2u);
  // Solving again gives the same.
  secondary.solve();
  EXPECT_EQ(secondary.getBestCost(), 1u);
  EXPECT_EQ(secondary.getBestAssignment().getData()[0], 2u);
}

TEST(qz2SATSolver, SoftPenaltyOutweighsReleasedSums) {
  // A soft 1 on one side of the split, released 100s elsewhere: the
  // cheapest split pays the released penalties rather than the soft one.
  std::vector<Constraint> constraints = {{0, 1, true, true, true, 1, 1, true},
                                         {1, 2, true, true, true, 100, 100, false},
                                         {2, 3, true, true, true, 100, 100, false}};
  qz2SATSolver solver(4, 3);
  enter(solver, constraints);
  const std::uint64_t cost = solveGlobal(solver);
  EXPECT_EQ(cost >> 32, 0u);
  EXPECT_EQ(cost, bruteForce(4, constraints, {}));
}

TEST(qz2SATSolver, BranchesThatEmptyAPrimaryColumnEnd) {
  // A chain of equalities: every mixed branch empties a constraint column.
  std::vector<Constraint> chain = {{0, 1}, {1, 2}};
  qz2SATSolver joined(3, 2);
  enter(joined, chain);
  EXPECT_EQ(solveGlobal(joined), kOneSided);
  // A fourth, free variable is the only thing that can go.
  qz2SATSolver withFree(4, 2);
  enter(withFree, chain);
  EXPECT_EQ(solveGlobal(withFree), 1u);
  EXPECT_EQ(withFree.getBestAssignment().getData()[0], 0b0111u);
}

TEST(qz2SATSolver, SplitAndReorderColumns) {
  // Four variables, constraints 0: (0, 1), 1: (1, 2), 2: (2, 3).
  qz2SATSolver solver(4, 3);
  enter(solver, {{0, 1}, {1, 2}, {2, 3}});
  solver.desactivateConstraint(2, true, false, 7, 0, false);
  qz2SATState assignment(4);
  assignment.setTrue(2);
  assignment.setTrue(3);
  qz2SATSystemRoot falseRoot, trueRoot;
  solver.splitSystem(solver.getGlobalSystemRoot(), assignment, falseRoot, trueRoot);
  // Constraint 1 joins a false and a true variable: its two columns first.
  EXPECT_EQ(solver.getColumnHeader(0).getConstraintId(), 2u);
  EXPECT_EQ(solver.getColumnHeader(1).getConstraintId(), 3u);
  EXPECT_EQ(solver.getConstraintFirstColumn(1), 0u);
  EXPECT_EQ(falseRoot.mFirstColumn, 2u);
  EXPECT_EQ(falseRoot.mNoColumns, 4u); // variables 0, 1 and constraint 0
  EXPECT_EQ(trueRoot.mFirstColumn, 6u);
  EXPECT_EQ(trueRoot.mNoColumns, 4u);
  // The true side alone: variables 2 and 3 with constraint 2 released.
  solver.bakeSystem(trueRoot, nullptr, false);
  solver.solve();
  EXPECT_EQ(solver.getBestCost(), (7ull << 3) + 1);

  solver.reorderColumns(solver.getGlobalSystemRoot());
  for (std::uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(solver.getColumnHeader(k).getConstraintId(), 0xFFFFFu);
    EXPECT_EQ(solver.getColumnHeader(k).getRow0(), 2 * k);
  }
  for (std::uint32_t k = 4; k < 10; ++k)
    EXPECT_EQ(solver.getColumnHeader(k).getConstraintId(), k - 4);
  EXPECT_EQ(solver.getPenalty(8), 7u);
  EXPECT_EQ(solver.getConstraintFirstColumn(2), 8u);
}

TEST(qz2SATSolver, RandomProblemsMatchTheBruteForceMinimum) {
  std::mt19937 random(220);
  for (int round = 0; round < 500; ++round) {
    const std::uint32_t n = 1 + random() % 12;
    const std::vector<Constraint> constraints = randomConstraints(random, n);
    qzGroupsClustering clustering(n);
    std::vector<std::vector<std::uint32_t>> equal;
    const bool includeSmaller = random() % 2;
    for (int k = random() % 3; k > 0; --k) {
      qz2SATState set(n);
      for (std::uint32_t v = 0; v < n; ++v)
        if (random() % 3 == 0) set.setTrue(v);
      clustering.pushCluster(set, random() % 2);
    }
    for (std::uint32_t id = 0; id < clustering.getNoClusters(); ++id) {
      const auto& cluster = clustering.getCluster(id);
      if (cluster.isDisassemblable() && !(includeSmaller && cluster.getSize() < n)) continue;
      equal.emplace_back();
      for (std::uint32_t i = 0; i < cluster.getSize(); ++i)
        equal.back().push_back(clustering.getGroupIdFromOrderedIndex(cluster.mFirstOrderedIndex + i));
    }
    qz2SATSolver solver(n, std::uint32_t(constraints.size()));
    enter(solver, constraints);
    testing::internal::CaptureStdout();
    EXPECT_EQ(solveGlobal(solver, &clustering, includeSmaller), bruteForce(n, constraints, equal))
        << "round " << round;
    testing::internal::GetCapturedStdout();
    // The best assignment costs what was reported.
    if (solver.getBestCost() < kOneSided) {
      EXPECT_EQ(costOf(std::uint32_t(solver.getBestAssignment().getData()[0]), n, constraints, equal),
                solver.getBestCost())
          << "round " << round;
    }
  }
}

TEST(qz2SATSolver, SizesBeyondTheNodeFieldsAreRefused) {
  EXPECT_THROW(qz2SATSolver(2, 524287), std::length_error);
  EXPECT_THROW(qz2SATSolver(0, 524288), std::length_error);
  // The largest problem the nodes hold: the last constraint's columns and
  // ids sit at the top of the 20-bit fields and still count.
  const std::uint32_t noConstraints = 524286;
  qz2SATSolver solver(2, noConstraints);
  for (std::uint32_t c = 0; c < noConstraints; ++c)
    solver.addNewConstraint(c, 0, 1, c == noConstraints - 1);
  solver.bakeSystem(solver.getGlobalSystemRoot(), nullptr, false);
  solver.solve();
  EXPECT_EQ(solver.getBestCost(), qz2SATSolver::kOneSided);
  solver.reorderColumns(solver.getGlobalSystemRoot());
  EXPECT_EQ(solver.getConstraintFirstColumn(noConstraints - 1), 2 + 2 * (noConstraints - 1));
}

} // namespace
