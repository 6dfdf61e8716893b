/*
 * Solves a sparse linear system in which chosen unknowns must be whole numbers, by rounding them
 * one at a time. A Cholesky factorization first gives a real-valued solution; then the candidate
 * whose rounding disturbs the equations least is fixed, and the free unknowns are repaired by
 * local Gauss-Seidel steps or, when these run out of budget, by conjugate gradients. The steps
 * share matrix, rightHandSide, solution and the fixed flags, and the repairs leave fixed values
 * alone. The workspace lives from the start of solve to its return, so the helpers that read it
 * work only in between.
 */
#include <qzMeshLib/qzMixedIntegerSolver.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>
#include <limits>

namespace {

/// The value stored at column k of a factor row (its diagonal).
float valueAt(const qzReducedCholesky::tCSRMatrix& factor, std::uint32_t k) {
  for (const auto& entry : factor.row(k))
    if (entry.index == k) return entry.value;
  return 0.0f;
}

} // namespace

qzMixedIntegerSolver::qzMixedIntegerSolver(std::uint32_t n) : qzLinearSystemSolver(n), fixed(n, false) {}

qzMixedIntegerSolver::~qzMixedIntegerSolver() = default;

// The list is consumed: picked indices are erased, and so are those found already fixed. False
// means that the factorization failed.
bool qzMixedIntegerSolver::solve(std::list<std::uint32_t>& integerVariables) {
  const std::uint32_t n = std::uint32_t(rightHandSide.size());
  // Values at fixed indices are inputs and must survive; the free ones stay zero if the
  // factorization fails.
  for (std::uint32_t i = 0; i < n; ++i)
    if (!fixed[i]) solution[i] = 0.0f;
  workspace = std::make_unique<qzReducedCholesky>(n, matrix);
  if (!solveFreeVariables()) {
    workspace.reset();
    return false;
  }
  resetProgressValue();
  const std::size_t total = integerVariables.size();
  while (!integerVariables.empty()) {
    // With four candidates the steps report 0.25, 0.5, 0.75 and 1; erasing already fixed ones
    // makes it jump ahead.
    setProgressValue(float(total - integerVariables.size() + 1) / float(total));
    float value = 0.0f;
    const std::uint32_t index = pickIntegerVariable(integerVariables, value);
    if (index == kNone) break;
    fixed[index] = true;
    solution[index] = value;
    if (!relaxAround(index)) {
      std::cout << "gauss seidel failed: trying conjugate gradient" << std::endl;
      solveConjugateGradient();
    }
  }
  workspace.reset();
  return true;
}

bool qzMixedIntegerSolver::solveFreeVariables() {
  if (!workspace->factorize(matrix, fixed, mProgressNotifier)) return false;
  const std::uint32_t n = std::uint32_t(rightHandSide.size());
  const std::vector<std::uint32_t>& ordering = workspace->ordering;
  std::vector<float> y(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    float value = solution[i];
    if (!fixed[i]) {
      value = rightHandSide[i];
      // Fixed columns are left out of the factored matrix, so their share moves to the right-hand
      // side: 4x - y = 10 with y fixed at 2 becomes 4x = 12.
      for (const auto& entry : matrix.row(i))
        if (fixed[entry.index]) value -= entry.value * solution[entry.index];
    }
    // The second half of ordering maps a variable to its elimination position, the first half maps
    // back; y is indexed by position, as the factors are.
    y[ordering[n + i]] = value;
  }
  // Solves row k for y[k] in place. The other entries it reads must be solved already, hence
  // ascending k for the lower factor and descending k for the upper one.
  const auto eliminate = [&](const qzReducedCholesky::tCSRMatrix& factor, std::uint32_t k) {
    float sum = 0.0f;
    for (const auto& entry : factor.row(k))
      if (entry.index != k) sum += entry.value * y[entry.index];
    y[k] = (y[k] - sum) / valueAt(factor, k);
  };
  for (std::uint32_t k = 0; k < n; ++k) eliminate(*workspace->lower, k);
  for (std::uint32_t k = n; k-- > 0;) {
    eliminate(*workspace->upper, k);
    if (!fixed[ordering[k]]) solution[ordering[k]] = y[k];
  }
  return true;
}

std::uint32_t qzMixedIntegerSolver::pickIntegerVariable(std::list<std::uint32_t>& integerVariables, float& value) {
  float bestCost = std::numeric_limits<float>::infinity();
  auto best = integerVariables.end();
  value = 0.0f;
  for (auto it = integerVariables.begin(); it != integerVariables.end();) {
    const std::uint32_t i = *it;
    if (fixed[i]) {
      it = integerVariables.erase(it);
      continue;
    }
    const float c = solution[i], down = std::floor(c), up = std::ceil(c);
    float downCost = 0.0f, upCost = 0.0f;
    for (const auto& entry : matrix.row(i)) {
      const float d = entry.value * (down - c), u = entry.value * (up - c);
      downCost += d * d;
      upCost += u * u;
    }
    // The strict comparison lets the earlier candidate win a tie, and down win over up at exactly
    // one half.
    if (downCost < bestCost) bestCost = downCost, best = it, value = down;
    if (upCost < bestCost) bestCost = upCost, best = it, value = up;
    ++it;
  }
  if (best == integerVariables.end()) {
    value = 0.0f;
    return kNone;
  }
  const std::uint32_t index = *best;
  integerVariables.erase(best);
  return index;
}

// Spreads the change at index outwards: a popped variable has its free neighbours checked, and
// those that move are queued in turn. Using row k to find the affected equations relies on a
// symmetric pattern. True needs the queue to be seen empty within n - 1 pops.
bool qzMixedIntegerSolver::relaxAround(std::uint32_t index) {
  const std::uint32_t n = std::uint32_t(rightHandSide.size());
  std::deque<std::uint32_t> queue{index};
  for (std::uint32_t budget = n > 0 ? n - 1 : 0; budget > 0; --budget) {
    if (queue.empty()) return true;
    const std::uint32_t k = queue.front();
    queue.pop_front();
    for (const auto& neighbour : matrix.row(k)) {
      const std::uint32_t j = neighbour.index;
      if (fixed[j]) continue;
      float r = rightHandSide[j];
      for (const auto& entry : matrix.row(j)) r -= entry.value * solution[entry.index];
      const float d = workspace->matrixDiagonal[j];
      if (std::abs(r) > d * 0.0001f) {
        // Equals x + r / d, which zeroes this row's residual: r = 0.5, d = 4, x = 1 gives 1.125.
        solution[j] = (r + d * solution[j]) / d;
        queue.push_back(j);
      }
    }
  }
  return false;
}

std::uint32_t qzMixedIntegerSolver::iterationLimit(std::uint32_t n) {
  // n = 100 allows 160 iterations; the lower bound of 16 matters only for n = 0.
  return std::max(16u, 16u * std::uint32_t(std::ceil(std::sqrt(double(n)))));
}

// Starts from the current solution, so it returns at once if the relaxation had already converged.
// The tolerance matches the one in relaxAround: residual over diagonal, 0.0001.
bool qzMixedIntegerSolver::solveConjugateGradient() {
  const std::uint32_t n = std::uint32_t(rightHandSide.size());
  const std::vector<float>& diagonal = workspace->matrixDiagonal;
  std::vector<float> r(n), p(n), q(n, 0.0f);
  for (std::uint32_t i = 0; i < n; ++i) {
    r[i] = rightHandSide[i];
    for (const auto& entry : matrix.row(i)) r[i] -= entry.value * solution[entry.index];
  }
  p = r;
  const auto scaledResidual = [&] {
    // A residual that is no number must not pass as converged, so it is
    // kept rather than skipped as std::max would skip it.
    float largest = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i)
      if (!fixed[i]) {
        const float scaled = std::abs(r[i]) / diagonal[i];
        if (std::isnan(scaled) || scaled > largest) largest = scaled;
      }
    return largest;
  };
  float d = scaledResidual();
  if (d < 0.0001f) return true;
  for (std::uint32_t iteration = 0, limit = iterationLimit(n); iteration < limit; ++iteration) {
    float pq = 0.0f, rr = 0.0f, e = 0.0f;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (fixed[k]) continue;
      float sum = 0.0f;
      // Fixed unknowns do not move, so their columns add nothing to the change of the residual.
      for (const auto& entry : matrix.row(k))
        if (!fixed[entry.index]) sum += entry.value * p[entry.index];
      q[k] = sum;
      pq += p[k] * sum;
      rr += r[k] * r[k];
      e = std::max(e, std::abs(p[k]));
    }
    const float alpha = rr / pq;
    // A direction of no positive curvature (or a step that is no number)
    // would write infinities into x: that counts as stagnation.
    if (!(pq > 0.0f) || !std::isfinite(alpha) || std::abs(alpha) * e < 1e-10f) break;
    float rrNext = 0.0f;
    for (std::uint32_t l = 0; l < n; ++l) {
      if (fixed[l]) continue;
      solution[l] += alpha * p[l];
      r[l] -= alpha * q[l];
      rrNext += r[l] * r[l];
    }
    d = scaledResidual();
    if (d < 0.0001f) return true;
    for (std::uint32_t l = 0; l < n; ++l)
      if (!fixed[l]) p[l] = (rrNext / rr) * p[l] + r[l];
  }
  std::cout << "max residual: " << d << std::endl;
  return false;
}
