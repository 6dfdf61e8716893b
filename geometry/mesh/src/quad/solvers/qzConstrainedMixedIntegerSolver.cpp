/*
 * Solves a symmetric linear system A x = b under equality constraints M x = c, then drives a list
 * of linear forms to integer values one by one. prepare factorizes A and the Schur complement S =
 * M A^-1 M^T, and solveConstrained gets the multipliers from S and the solution from A. Each
 * rounded form becomes a further constraint, for which addConstraint extends the factors by one
 * row instead of rebuilding them. A second factorization, of M M^T, serves to detect dependent
 * rows and to pull the solution back onto the constraints.
 */
#include <qzMeshLib/qzConstrainedMixedIntegerSolver.h>

#include <qzSystem/qzTimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>

namespace {

using tListRow = qzConstrainedMixedIntegerSolver::tListRow;
using tListMatrix = qzConstrainedMixedIntegerSolver::tListMatrix;
using tFullRow = qzMatrixVectors<float>::tFullVector;

/// The dot product of two rows in ascending column order.
float dot(const tListRow& a, const tListRow& b) {
  // A merge over both rows, which is why the columns must ascend. {1: 2, 4: 3} and {4: 5, 6: 1}
  // share only column 4 and give 15.
  float sum = 0.0f;
  auto x = a.begin(), y = b.begin();
  while (x != a.end() && y != b.end()) {
    if (x->index < y->index)
      ++x;
    else if (y->index < x->index)
      ++y;
    else
      sum += (x++)->value * (y++)->value;
  }
  return sum;
}

float dot(const tListRow& row, const std::vector<float>& x) {
  float sum = 0.0f;
  for (const auto& entry : row) sum += entry.value * x[entry.index];
  return sum;
}

/// r[i] = (r[i] - sum over row i's other entries of g r[j]) / its entry at
/// column i (1 without one), for the rows in the given order.
template <typename Order> void substitute(const tListMatrix& factor, std::vector<float>& r, Order order) {
  // The order must visit a row after all rows its other entries refer to: ascending for a lower
  // factor, descending for its transpose. With row 1 = {0: 2, 1: 4}, r[0] already solved as 3 and
  // r[1] = 14, r[1] becomes (14 - 6) / 4 = 2.
  for (const std::uint32_t i : order) {
    float sum = 0.0f, pivot = 1.0f;
    for (const auto& entry : factor.row(i)) {
      if (entry.index == i)
        pivot = entry.value;
      else
        sum += entry.value * r[entry.index];
    }
    r[i] = (r[i] - sum) / pivot;
  }
}

std::vector<std::uint32_t> ascending(std::uint32_t count) {
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
  return order;
}

/// Forward substitution with R^T (rows of full values, shorter rows
/// zero-filled): r[i] = (r[i] - sum_{j<i} R^T[i][j] r[j]) / R^T[i][i].
void forwardWithTransposed(const qzConstrainedCholesky::tFullMatrix& transposed, std::vector<float>& r,
                           std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const tFullRow& row = transposed.row(i);
    float sum = 0.0f;
    for (std::uint32_t j = 0; j < i && j < row.size(); ++j) sum += row[j] * r[j];
    // Entries left of the diagonal may be missing, but the diagonal itself must be present and
    // nonzero.
    r[i] = (r[i] - sum) / row[i];
  }
}

/// Whether a row whose squared norm is s, of which t lies in the span of
/// the rows before it, adds nothing new (an empty row included).
bool dependent(float s, float t) { return !(s > 0.0f) || (s - t) / s < 0.0001f; }

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

qzConstrainedMixedIntegerSolver::qzConstrainedMixedIntegerSolver(std::uint32_t n) : qzLinearSystemSolver(n) {}

qzConstrainedMixedIntegerSolver::~qzConstrainedMixedIntegerSolver() = default;

// Greedy rounding: each round fixes the form that is nearest to an integer, then solves again, so
// later choices see the effect of earlier ones. integerForms is used up, and applied receives the
// forms that became constraints. When false is returned, neither list has been touched.
bool qzConstrainedMixedIntegerSolver::solve(std::list<tForm>& integerForms, std::list<tForm>& applied) {
  if (!matrix.isSymmetric()) return false;
  std::cout << "init" << std::endl;
  if (!prepare()) return false;
  std::cout << "solve" << std::endl;
  solveConstrained();
  qz::qzTimer timer(true);
  resetProgressValue();
  const std::size_t total = integerForms.size();
  while (!integerForms.empty()) {
    setProgressValue(float(total - integerForms.size()) / float(total));
    // Starting from the first form keeps chosen valid for the erase below even if no distance
    // compares as smaller, as with NaN values.
    auto chosen = integerForms.begin();
    float rounded = 0.0f, distance = std::numeric_limits<float>::infinity();
    for (auto form = integerForms.begin(); form != integerForms.end(); ++form) {
      float t = 0.0f;
      for (const auto& entry : *form) t += entry.value * solution[entry.index];
      // Rounds halves upwards: 2.5 gives 3 and -2.5 gives -2. Among values 2.1 and 3.4 the first
      // wins with distance 0.1 and is fixed to 2.
      const float r = std::floor(t + 0.5f);
      if (std::abs(t - r) < distance) chosen = form, rounded = r, distance = std::abs(t - r);
    }
    const tListRow g(chosen->begin(), chosen->end());
    // A refused form adds nothing new to the constraints, so the solution stands and no new solve
    // is needed.
    if (addConstraint(g, rounded)) {
      applied.push_back(*chosen);
      solveConstrained();
    }
    // Erased whether accepted or not, so every round shortens the list and the loop ends. This
    // must follow the copy into applied, since chosen is invalid afterwards.
    integerForms.erase(chosen);
  }
  std::cout << "done in " << timer.getElapsedMs() << std::endl;
  return true;
}

// Builds everything solveConstrained and addConstraint rely on, so it has to succeed before either
// runs.
bool qzConstrainedMixedIntegerSolver::prepare() {
  if (!matrix.isSymmetric()) return false;
  const std::uint32_t n = matrix.rowCount();
  factor = std::make_unique<qzConstrainedCholesky>(n);
  qz::qzTimer timer(true);
  // Must be set before removeDependentConstraints, which starts from this count and lowers it.
  factor->constraintCount = constraints.rowCount();
  // Dependent rows would make S singular and its Cholesky factorization fail. Rows may also change
  // places here, so the copies below are taken only afterwards.
  removeDependentConstraints();
  std::cout << timer.getElapsedMs(true) << " -> consistency check" << std::endl;
  factor->constraints = constraints;
  factor->constraintValues = constraintValues;
  if (!factor->factorize(matrix, nullptr)) return false;
  std::cout << timer.getElapsedMs(true) << " -> Cholesky of A" << std::endl;

  const std::uint32_t m = factor->constraintCount;
  // Becomes c - M A^-1 b, the right-hand side for the multipliers. solution serves here as scratch
  // space for A^-1 b.
  factor->reducedValues = constraintValues;
  solution = rightHandSide;
  factor->solve(solution);
  for (std::uint32_t i = 0; i < m; ++i) factor->reducedValues[i] -= dot(constraints.row(i), solution);

  // S, 32 constraints at a time: the block's columns of A^-1 M^T by one
  // block solve, then their products with the rows of M up to the block.
  constexpr std::uint32_t kWidth = 32;
  auto schur = std::make_unique<qzConstrainedCholesky::tFullMatrix>(m, m);
  for (auto& row : schur->rows()) row.assign(m, 0.0f);
  // The entries from n onwards map an unknown to its place in the factor's ordering. solveBlock
  // works in that ordering, whereas solve is given vectors in the plain one.
  const std::vector<std::uint32_t>& position = factor->permutation;
  // The 32 right-hand sides are interleaved, one row per unknown: place 5 of the block's fourth
  // constraint is at 5 * 32 + 3 = 163.
  std::vector<float> block(std::size_t(n) * kWidth);
  double solveTime = 0.0, productTime = 0.0;
  for (std::uint32_t first = 0; first < m; first += kWidth) {
    const std::uint32_t last = std::min(m, first + kWidth);
    // The previous block's solutions are still in here. In a short last block the unused columns
    // simply stay zero right-hand sides.
    std::fill(block.begin(), block.end(), 0.0f);
    for (std::uint32_t k = first; k < last; ++k)
      for (const auto& entry : constraints.row(k))
        block[std::size_t(position[n + entry.index]) * kWidth + (k - first)] = entry.value;
    auto start = std::chrono::steady_clock::now();
    factor->solveBlock(block.data(), kWidth);
    solveTime += millisecondsSince(start);
    start = std::chrono::steady_clock::now();
    // S is symmetric, so only k <= i is computed and mirrored. Row k may belong to an earlier
    // block, because only column i of the solved block is needed.
    for (std::uint32_t i = first; i < last; ++i)
      for (std::uint32_t k = 0; k <= i; ++k) {
        float sum = 0.0f;
        for (const auto& entry : constraints.row(k))
          sum += entry.value * block[std::size_t(position[n + entry.index]) * kWidth + (i - first)];
        schur->row(k)[i] = schur->row(i)[k] = sum;
      }
    productTime += millisecondsSince(start);
  }
  std::cout << timer.getElapsedMs(true) << " -> Computation of  M. A^-1. M^t " << solveTime << "; " << productTime
            << std::endl;
  // From here on the upper triangle holds R with S = R^T R.
  if (!schur->choleskyInPlace()) return false;
  std::cout << timer.getElapsedMs(true) << " -> Cholesky of  M. A^-1. M^t" << std::endl;
  auto transposed = std::make_unique<qzConstrainedCholesky::tFullMatrix>(m, m);
  for (auto& row : transposed->rows()) row.assign(m, 0.0f);
  // Storing R^T separately lets the forward substitution run along rows.
  for (std::uint32_t i = 0; i < m; ++i)
    for (std::uint32_t j = i; j < m; ++j) transposed->row(j)[i] = schur->row(i)[j];
  factor->schurFactor = std::move(schur);
  factor->schurFactorTransposed = std::move(transposed);
  return true;
}

// Builds the lower factor L of M M^T row by row and drops each constraint that lies, within
// tolerance, in the span of those kept before it. constraints, constraintValues and
// constraintCount shrink together.
void qzConstrainedMixedIntegerSolver::removeDependentConstraints() {
  std::uint32_t m = factor->constraintCount;
  auto gram = std::make_unique<tListMatrix>(m, m);
  std::vector<float> r(m, 0.0f);
  for (std::uint32_t i = 0; i < m;) {
    const tListRow& row = constraints.row(i);
    const float s = dot(row, row);
    for (std::uint32_t j = 0; j < i; ++j) r[j] = dot(row, constraints.row(j));
    // Solves L r = (products with the earlier rows). Rows 0 to i - 1 of gram are final by now, so
    // r is the new off-diagonal part of L.
    substitute(*gram, r, ascending(i));
    float t = 0.0f;
    for (std::uint32_t j = 0; j < i; ++j) t += r[j] * r[j];
    // s is the row's squared length and t the part explained by earlier rows. For s = 4 and t =
    // 3.9999 the remainder is 0.000025 of s, below the limit, so the row goes.
    if (dependent(s, t)) {
      factor->constraintCount = --m;
      constraints.row(i).clear();
      // The last row takes the freed place and i is not advanced, so the moved row is tested next.
      constraints.row(i).swap(constraints.row(m));
      constraints.resize(m, matrix.rowCount());
      constraintValues[i] = constraintValues[m];
      constraintValues.resize(m);
      continue;
    }
    // The row's distance from the span of the earlier ones. Rows (1, 0) and (1, 1) give s = 2,
    // r[0] = 1, t = 1 and a pivot of 1.
    const float l = std::sqrt(s - t);
    for (std::uint32_t j = 0; j < i; ++j)
      if (std::abs(r[j]) > l * 0.000001f) gram->row(i).push_back({j, r[j]});
    // Pushed last, so the columns of the row stay ascending.
    gram->row(i).push_back({i, l});
    ++i;
  }
  gram->resize(m, m);
  auto transposed = std::make_unique<tListMatrix>();
  gram->transposeTo(*transposed);
  factor->gramFactor = std::move(gram);
  factor->gramFactorTransposed = std::move(transposed);
}

// Solves S lambda = reducedValues with R^T and then R, and afterwards A x = b + M^T lambda. It
// starts from the right-hand side each time, so the previous solution has no influence.
void qzConstrainedMixedIntegerSolver::solveConstrained() {
  const std::uint32_t m = factor->constraintCount;
  std::vector<float> lambda = factor->reducedValues;
  forwardWithTransposed(*factor->schurFactorTransposed, lambda, m);
  // Backward substitution with R; the loop form counts an unsigned index down to 0 and does
  // nothing for m = 0. Rows can be shorter than m after addConstraint, and their missing entries
  // count as zero.
  for (std::uint32_t k = m; k-- > 0;) {
    const tFullRow& row = factor->schurFactor->row(k);
    float sum = 0.0f;
    for (std::size_t j = k + 1; j < row.size(); ++j) sum += row[j] * lambda[j];
    lambda[k] = (lambda[k] - sum) / row[k];
  }
  solution = rightHandSide;
  for (std::uint32_t i = 0; i < m; ++i)
    for (const auto& entry : factor->constraints.row(i)) solution[entry.index] += entry.value * lambda[i];
  factor->solve(solution);
  // The float solves leave a small residual in the constraints, which this step reduces.
  projectOntoConstraints(solution);
}

// Adds M^T (M M^T)^-1 (c - M x), the smallest change to x that meets the constraints.
void qzConstrainedMixedIntegerSolver::projectOntoConstraints(std::vector<float>& x) {
  const tListMatrix& M = factor->constraints;
  const std::uint32_t m = M.rowCount();
  std::vector<float> r(m);
  for (std::uint32_t i = 0; i < m; ++i) r[i] = factor->constraintValues[i] - dot(M.row(i), x);
  std::vector<std::uint32_t> order = ascending(m);
  substitute(*factor->gramFactor, r, order);
  // Each row of the transposed factor refers to later rows, so it is solved from the last row
  // upwards.
  std::reverse(order.begin(), order.end());
  substitute(*factor->gramFactorTransposed, r, order);
  for (std::uint32_t i = 0; i < m; ++i)
    for (const auto& entry : M.row(i)) x[entry.index] += r[i] * entry.value;
}

// Appends the constraint g x = value by growing both factorizations by one row and column. It
// returns false if g is numerically dependent on the rows already present. The caller has to run
// solveConstrained to bring the solution up to date.
bool qzConstrainedMixedIntegerSolver::addConstraint(const tListRow& g, float value) {
  tListMatrix& gram = *factor->gramFactor;
  tListMatrix& gramTransposed = *factor->gramFactorTransposed;
  const std::uint32_t m = gramTransposed.rowCount();
  const std::uint32_t n = std::uint32_t(rightHandSide.size());

  // Everything is measured before anything changes, so that a refused row
  // leaves the factors and the solution as they were.
  std::vector<float> r(m, 0.0f);
  // Looks columns up by search, so this product doesn't depend on the order of entries in g.
  for (std::uint32_t i = 0; i < m; ++i)
    for (const auto& entry : g) {
      const tListRow& row = factor->constraints.row(i);
      const auto at = std::find_if(row.begin(), row.end(), [&](const auto& e) { return e.index == entry.index; });
      if (at != row.end()) r[i] += entry.value * at->value;
    }
  float s = 0.0f;
  for (const auto& entry : g) s += entry.value * entry.value;
  substitute(gram, r, ascending(m));
  float t = 0.0f;
  for (const float x : r) t += x * x;
  if (dependent(s, t)) return false;

  const std::uint32_t a = factor->constraintCount;
  std::vector<float> y(n, 0.0f);
  for (const auto& entry : g) y[entry.index] += entry.value;
  // y becomes A^-1 g, which gives the new diagonal entry sigma of S and, through M y, its new
  // column.
  factor->solve(y);
  float sigma = 0.0f;
  for (const auto& entry : g) sigma += entry.value * y[entry.index];
  std::vector<float> q(a);
  for (std::uint32_t i = 0; i < a; ++i) q[i] = dot(constraints.row(i), y);
  // Solving with R^T turns the new column of S into the new column q of R.
  forwardWithTransposed(*factor->schurFactorTransposed, q, a);
  float tau = 0.0f;
  for (const float x : q) tau += x * x;
  // A row that adds (numerically) nothing to S has no pivot: its square
  // root would be of a negative number or zero.
  if (!(sigma - tau > 0.0001f * sigma)) return false;
  // The new diagonal of R: with sigma = 5 and tau = 1 it is 2, and q squared plus rho squared
  // gives sigma again.
  const float rho = std::sqrt(sigma - tau);
  // value - g A^-1 b, computed as y times b. That works because A is symmetric, and it saves
  // another solve.
  float reduced = value;
  for (std::uint32_t j = 0; j < n; ++j) reduced -= y[j] * rightHandSide[j];

  const float l = std::sqrt(s - t);
  // The first change to shared state; both tests that can refuse the row lie above.
  gram.resize(m + 1, m + 1);
  gramTransposed.resize(m + 1, m + 1);
  for (std::uint32_t i = 0; i < m; ++i)
    if (std::abs(r[i]) > l * 0.000001f) {
      gram.row(m).push_back({i, r[i]});
      gramTransposed.row(i).push_back({m, r[i]});
    }
  gram.row(m).push_back({m, l});
  gramTransposed.row(m).push_back({m, l});

  constraints.resize(constraints.rowCount() + 1, n);
  // The row goes into the solver's own matrix and the factor's copy alike, because prepare and
  // addConstraint read the former and solveConstrained the latter.
  constraints.row(constraints.rowCount() - 1) = g;
  factor->constraints.resize(factor->constraints.rowCount() + 1, n);
  factor->constraints.row(factor->constraints.rowCount() - 1) = g;
  constraintValues.push_back(value);
  factor->constraintValues.push_back(value);
  factor->reducedValues.resize(a + 1);
  factor->reducedValues[a] = reduced;

  auto& R = *factor->schurFactor;
  auto& Rt = *factor->schurFactorTransposed;
  R.resize(a + 1, a + 1);
  Rt.resize(a + 1, a + 1);
  R.row(a).assign(a + 1, 0.0f);
  Rt.row(a).assign(a + 1, 0.0f);
  for (std::uint32_t i = 0; i < a; ++i)
    if (std::abs(q[i]) > rho * 0.000001f) {
      // An older row of R is widened only when it gets an entry worth storing; otherwise it stays
      // short and its tail counts as zero.
      if (R.row(i).size() < a + 1) R.row(i).resize(a + 1, 0.0f);
      R.row(i)[a] = q[i];
      Rt.row(a)[i] = q[i];
    }
  R.row(a)[a] = Rt.row(a)[a] = rho;
  // Raised last, once all factors and values have their entry for the new row.
  factor->constraintCount = a + 1;
  return true;
}
