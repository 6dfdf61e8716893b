/*
 * Fits one position and potential to a block of grid samples by least squares. fitBlockVertex
 * gathers the contributing samples' linear models into a four-dimensional quadric and has
 * solveBoxedQEF minimise it inside the block's box, which calls solveMaskedQEF once for each set
 * of fixed coordinates. blockVertexError then walks the same samples again, and its result decides
 * whether a second pass with a free potential follows. Positions in the quadric are relative to
 * the block centre; the vertex handed out is absolute.
 */
#include "dualoctree/qzBlockVertexFit.h"

#include <Wm4/Eigen.h>
#include <Wm4/GMatrix.h>
#include <Wm4/Matrix4.h>

#include <cmath>
#include <limits>

namespace {

using tVector = Wm4::Vector3<float>;

/// The smallest normal float: dividing by count + this keeps an empty
/// quadric zero.
constexpr float kSmallestNormal = 1.1754944e-38f;

// For finite a and b this form gives exactly a at s = 0 and exactly b at s = 1.
float lerp(float a, float b, float s) { return (1.0f - s) * a + s * b; }

tVector gridPoint(const tBlockSamples& samples, const std::uint32_t index[3]) {
  // n must be at least 2, or this divides by zero. With n = 5 the step is 0.25, and index 3 lies
  // three quarters along the cell.
  const float t = 1.0f / float(samples.n - 1);
  tVector p;
  for (int a = 0; a < 3; ++a)
    p[a] = lerp(samples.cellMin[a], samples.cellMax[a], float(index[a]) * t);
  return p;
}

/// The block's centre and its box around the origin.
struct tBlockFrame {
  tVector centre;
  qzBBox box;

  tBlockFrame(const tBlockRange& block, const tBlockSamples& samples) {
    const tVector lo = gridPoint(samples, block.lo), hi = gridPoint(samples, block.hi);
    centre = (lo + hi) * 0.5f;
    // On a flat axis lo equals hi, so the box has zero thickness there and the centre is the
    // sample plane itself.
    box = qzBBox::Make(lo - centre, hi - centre);
  }
};

/// Calls visit(gradient, normalised potential, position relative to the
/// centre, absolute position) for each sample of the block that was sampled
/// and whose linear model's zero plane meets the block box; z outermost.
template <typename Visit>
void forContributingSamples(const tBlockRange& block, const tBlockSamples& samples,
                            const tBlockFrame& frame, Visit&& visit) {
  const std::uint32_t n = samples.n;
  std::uint32_t i[3];
  for (i[2] = block.lo[2]; i[2] <= block.hi[2]; ++i[2])
    for (i[1] = block.lo[1]; i[1] <= block.hi[1]; ++i[1])
      for (i[0] = block.lo[0]; i[0] <= block.hi[0]; ++i[0]) {
        // x runs fastest: with n = 4 the sample (1, 2, 3) is at (3 * 4 + 2) * 4 + 1 = 57.
        const std::size_t index = (std::size_t(i[2]) * n + i[1]) * n + i[0];
        const float P = samples.potentials[index] / samples.halfExtent;
        // Written as a negated comparison, this skips NaN potentials as well as the +infinity of
        // unsampled points.
        if (!(P < std::numeric_limits<float>::infinity())) continue;
        const tVector g = samples.gradients->get(std::uint32_t(index));
        const tVector absolute = gridPoint(samples, i);
        const tVector p = absolute - frame.centre;
        // At a centred position q the model is g . q + (P - g . p). With g = (1, 0, 0), P = 0.5
        // and p = (0.25, 0, 0) its zero plane is x = -0.25.
        if (!frame.box.overlapsPlane(g, P - g.Dot(p))) continue;
        visit(g, P, p, absolute);
      }
}

template <typename Real> Wm4::Vector4<Real> toReal(const Wm4::Vector4<float>& v) {
  return Wm4::Vector4<Real>(Real(v[0]), Real(v[1]), Real(v[2]), Real(v[3]));
}

template <typename Real> Wm4::Vector4<float> toFloat(const Wm4::Vector4<Real>& v) {
  return Wm4::Vector4<float>(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
}

/// Fixes the free axes of x that lie on box's bounds; true when any did.
template <typename Real>
bool fixClampedAxes(const Wm4::Vector4<float>& x, const qzBBox& box, Wm4::Vector4<Real>& mask,
                    Wm4::Vector4<Real>& fixed, bool clamped[3]) {
  bool any = false;
  for (int a = 0; a < 3; ++a) {
    if (mask[a] != Real(0)) continue;
    // Exact equality is enough because x comes from a projection onto a box; a coordinate strictly
    // inside stays free.
    if (x[a] == box.getMinPoint()[a] || x[a] == box.getMaxPoint()[a]) {
      mask[a] = Real(1);
      // The caller puts the clamped value into its shift s, so in the shifted problem the
      // coordinate is held at 0.
      fixed[a] = Real(0);
      clamped[a] = true;
      any = true;
    }
  }
  return any;
}

// Only the upper triangle is stored, so an entry below the diagonal is read from its mirror: (2,
// 1) comes from A[6].
template <typename Real> Real symmetricEntry(const Real A[16], int i, int j) {
  return i <= j ? A[4 * i + j] : A[4 * j + i];
}

} // namespace

template <typename Real>
double blockVertexError(const tBlockRange& block, const tBlockSamples& samples,
                        const Wm4::Vector3<float>& vertex, float w) {
  const tBlockFrame frame(block, samples);
  double largest = 0.0;
  forContributingSamples(block, samples, frame,
                         [&](const tVector& g, float P, const tVector&, const tVector& at) {
                           // With g = (1, 0, 0), a vertex 0.5 further along x than the sample, P =
                           // 0.25 and w = 0, the residual is 0.75 and its square 0.5625.
                           const float r = g.Dot(vertex - at) + (P - w);
                           const double square = double(r) * double(r);
                           if (square > largest) largest = square;
                         });
  return largest;
}

template <typename Real>
double fitBlockVertex(const tBlockRange& block, const tBlockSamples& samples,
                      Wm4::Vector3<float>& vertex, float& w) {
  const tBlockFrame frame(block, samples);
  tQuadric<Real> q;
  std::uint32_t count = 0;
  forContributingSamples(block, samples, frame,
                         [&](const tVector& g, float P, const tVector& p, const tVector&) {
                           // The residual g . (x - p) + P - w equals row . (x, w) - d with row =
                           // (g, -1) and d = g . p - P. Its square therefore adds row times its
                           // transpose to A, d * row to b and d * d to c.
                           const Real row[4] = {Real(g[0]), Real(g[1]), Real(g[2]), Real(-1)};
                           const Real d = Real(g[0]) * Real(p[0]) + Real(g[1]) * Real(p[1]) +
                                          Real(g[2]) * Real(p[2]) - Real(P);
                           for (int r = 0; r < 4; ++r) {
                             for (int c = r; c < 4; ++c) q.A[4 * r + c] += row[r] * row[c];
                             q.b[r] += d * row[r];
                           }
                           q.c += d * d;
                           ++count;
                         });
  // Dividing by the count turns the sums into averages, which leaves the minimiser where it is.
  const Real scale = Real(count) + Real(kSmallestNormal);
  for (Real& entry : q.A) entry /= scale;
  q.b = q.b * (Real(1) / scale);
  q.c /= scale;

  // A face block flat in z gives the mask (0, 0, 1, 1): z stays at 0, the block centre, and w at
  // the target.
  Wm4::Vector4<Real> mask(Real(block.lo[0] == block.hi[0]), Real(block.lo[1] == block.hi[1]),
                          Real(block.lo[2] == block.hi[2]), Real(1));
  Wm4::Vector4<Real> fixed(0, 0, 0, Real(samples.normalisedTarget));
  double error = 0.0;
  // The second pass is the last: its vertex and error are returned even if the error is still
  // above the precision.
  for (int pass = 0; pass < 2; ++pass) {
    const Wm4::Vector4<Real> y = solveBoxedQEF(q, mask, fixed, frame.box, 0.01f);
    vertex = frame.centre + tVector(float(y[0]), float(y[1]), float(y[2]));
    w = float(y[3]);
    error = blockVertexError<Real>(block, samples, vertex, w);
    // Pinned to the iso value the samples disagree: free the potential.
    if (!(error > double(samples.precision))) break;
    mask[3] = Real(0);
    // The value has to be cleared along with the mask, because the solver adds fixed to the
    // right-hand side of free coordinates too.
    fixed[3] = Real(0);
  }
  return error;
}

template <typename Real>
Wm4::Vector4<Real> solveBoxedQEF(const tQuadric<Real>& q, Wm4::Vector4<Real> mask,
                                 Wm4::Vector4<Real> fixed, const qzBBox& box, float shrink) {
  const Wm4::Vector4<Real> unboxed = solveMaskedQEF(q, mask, fixed);
  Wm4::Vector4<float> x = box.projectOntoBBox(toFloat(unboxed));
  // Only the position is boxed; the potential may take any value.
  Real w = unboxed[3];
  bool clamped[3] = {false, false, false};
  if (!fixClampedAxes(x, box, mask, fixed, clamped))
    return Wm4::Vector4<Real>(Real(x[0]), Real(x[1]), Real(x[2]), w);

  const tVector k = box.getCenter();
  const tVector inner = box.getMinPoint() * (1.0f - shrink) + k * shrink;
  const tVector outer = box.getMaxPoint() * (1.0f - shrink) + k * shrink;
  const qzBBox shrunk = qzBBox::Make(inner, outer);
  const Wm4::Matrix4<Real> A(q.A, true);
  // Each repetition needs a newly fixed axis and there are three at most, so the loop ends.
  do {
    // Shift the problem to the clamped point: s on the clamped axes.
    Wm4::Vector4<Real> s(0, 0, 0, 0);
    for (int a = 0; a < 3; ++a)
      if (clamped[a]) s[a] = Real(x[a]) - Real(k[a]);
    const Wm4::Vector4<Real> As = A * s;
    tQuadric<Real> shifted = q;
    shifted.b = q.b - As;
    shifted.c = q.c - Real(2) * q.b.Dot(s) + s.Dot(As);
    const Wm4::Vector4<Real> y = s + solveMaskedQEF(shifted, mask, fixed);
    // A clamped axis ends on the shrunk bound, not on the box itself: for a box from -1 to 1 and a
    // shrink of 0.01, a coordinate clamped to 1 comes out as 0.99.
    x = shrunk.projectOntoBBox(toFloat(y));
    w = y[3];
  } while (fixClampedAxes(x, box, mask, fixed, clamped));
  return Wm4::Vector4<Real>(Real(x[0]), Real(x[1]), Real(x[2]), w);
}

template <typename Real>
Wm4::Vector4<Real> solveMaskedQEF(const tQuadric<Real>& q, const Wm4::Vector4<Real>& mask,
                                  const Wm4::Vector4<Real>& fixed) {
  const Wm4::Vector4<Real> Af = Wm4::Matrix4<Real>(q.A, true) * fixed;
  Wm4::Vector4<Real> rhs;
  for (int i = 0; i < 4; ++i) rhs[i] = (q.b[i] - Af[i]) * (Real(1) - mask[i]) + fixed[i];

  // Masked rows and columns are replaced by those of the identity, so a masked coordinate is
  // decoupled from the free ones and adds an eigenvalue of 1.
  Wm4::Eigen<Real> eigen(4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      eigen(i, j) = (Real(1) - mask[i]) * (Real(1) - mask[j]) * symmetricEntry(q.A, i, j) +
                    (i == j ? mask[i] : Real(0));
  eigen.EigenStuffN();
  Real largest = 0;
  for (int k = 0; k < 4; ++k) largest = std::max(largest, std::fabs(eigen.GetEigenvalue(k)));
  // The cut is relative. With a masked coordinate the largest eigenvalue is at least 1, so a free
  // direction then needs more than 0.001 to be used.
  const Real threshold = Real(0.001) * largest;

  const Wm4::GMatrix<Real> vectors = eigen.GetEigenvectors();
  Wm4::Matrix4<Real> V;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) V(r, c) = vectors(r, c);
  // The eigenvectors are the columns of V, so alpha holds the right-hand side's coordinates in
  // their basis.
  const Wm4::Vector4<Real> alpha = V.Inverse() * rhs;

  std::vector<Wm4::Vector4<Real>> nullSpace;
  for (int k = 0; k < 4; ++k)
    if (std::fabs(eigen.GetEigenvalue(k)) < threshold)
      nullSpace.emplace_back(vectors(0, k), vectors(1, k), vectors(2, k), vectors(3, k));
  Wm4::Vector4<Real> x(0, 0, 0, 0);
  for (int k = 0; k < 4; ++k) {
    const Real lambda = eigen.GetEigenvalue(k);
    // Both this test and the null-space test are strict. For an all-zero matrix the threshold is
    // 0, no direction passes either one, and the result is the zero vector.
    if (!(std::fabs(lambda) > threshold)) continue;
    const Wm4::Vector4<Real> column(vectors(0, k), vectors(1, k), vectors(2, k), vectors(3, k));
    // Sliding along the left-out directions hardly changes the quadric, so each term is stripped
    // of them to keep the position near the origin, which is the block centre.
    x += removeNullSpaceComponents(column, nullSpace) * (alpha[k] / lambda);
  }
  return x;
}

template <typename Real>
Wm4::Vector4<Real> removeNullSpaceComponents(const Wm4::Vector4<Real>& v,
                                             const std::vector<Wm4::Vector4<Real>>& nullSpace) {
  // Lengths are measured in x, y and z only, while the subtractions below act on all four
  // components. The potential thus moves along with the position: v = (0.8, 0, 0, -0.6) less its
  // match along u = (0.6, 0, 0, 0.8) becomes about (0, 0, 0, -1.67).
  const auto dot3 = [](const Wm4::Vector4<Real>& a, const Wm4::Vector4<Real>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const int k = int(nullSpace.size());
  if (k == 0) return v;
  if (k == 1) {
    const Wm4::Vector4<Real>& u = nullSpace[0];
    const Real s = dot3(u, u);
    // A direction that is almost purely potential, such as (0, 0, 0, 1), cannot shorten the
    // position, and dividing by its tiny s would blow up the correction.
    if (!(s > Real(0.01))) return v;
    return v - u * (dot3(v, u) / s);
  }
  // With several directions the coefficients beta solve the normal equations: the matrix holds the
  // directions' mutual products, h their products with v.
  Wm4::Eigen<Real> eigen(k);
  std::vector<Real> h(std::size_t(k), Real(0));
  for (int j = 0; j < k; ++j) {
    h[std::size_t(j)] = dot3(nullSpace[std::size_t(j)], v);
    for (int l = 0; l < k; ++l)
      eigen(j, l) = dot3(nullSpace[std::size_t(j)], nullSpace[std::size_t(l)]);
  }
  eigen.EigenStuff();
  Real largest = 0;
  for (int o = 0; o < k; ++o) largest = std::max(largest, std::fabs(eigen.GetEigenvalue(o)));
  const Wm4::GMatrix<Real> W = eigen.GetEigenvectors();
  const Wm4::GMatrix<Real> inverse = W.Inverse();
  std::vector<Real> beta(std::size_t(k), Real(0));
  for (int o = 0; o < k; ++o) {
    const Real mu = eigen.GetEigenvalue(o);
    // Combinations whose position parts nearly cancel have a small mu and are dropped rather than
    // divided by it. If all products are 0, nothing passes and v comes back unchanged.
    if (!(std::fabs(mu) > Real(0.01) * largest)) continue;
    Real e = 0;
    for (int j = 0; j < k; ++j) e += inverse(o, j) * h[std::size_t(j)];
    for (int j = 0; j < k; ++j) beta[std::size_t(j)] += (e / mu) * W(j, o);
  }
  Wm4::Vector4<Real> result = v;
  for (int j = 0; j < k; ++j) result -= nullSpace[std::size_t(j)] * beta[std::size_t(j)];
  return result;
}

// The template bodies live in this source file only, so a further Real type needs its own
// instantiation line here.
#define QZ_INSTANTIATE_BLOCK_FIT(Real)                                                             \
  template double fitBlockVertex<Real>(const tBlockRange&, const tBlockSamples&,                   \
                                       Wm4::Vector3<float>&, float&);                              \
  template double blockVertexError<Real>(const tBlockRange&, const tBlockSamples&,                 \
                                         const Wm4::Vector3<float>&, float);                       \
  template Wm4::Vector4<Real> solveBoxedQEF<Real>(const tQuadric<Real>&, Wm4::Vector4<Real>,       \
                                                  Wm4::Vector4<Real>, const qzBBox&, float);       \
  template Wm4::Vector4<Real> solveMaskedQEF<Real>(                                                \
      const tQuadric<Real>&, const Wm4::Vector4<Real>&, const Wm4::Vector4<Real>&);                \
  template Wm4::Vector4<Real> removeNullSpaceComponents<Real>(                                     \
      const Wm4::Vector4<Real>&, const std::vector<Wm4::Vector4<Real>>&);

QZ_INSTANTIATE_BLOCK_FIT(float)
QZ_INSTANTIATE_BLOCK_FIT(double)
