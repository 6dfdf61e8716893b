// Local fits around a location, every point weighted by the compact kernel
// (1 - d^2/h^2)^4 of its distance d within the support h.
//
// The plane is the weighted principal-component plane (the eigenvector of
// the least spread of the weighted covariance), optionally reweighted by
// its residuals. The sphere is the algebraic sphere
// u0 |p|^2 + u1 x + u2 y + u3 z + u4 under Pratt's normalisation
// u1^2 + u2^2 + u3^2 - 4 u0 u4 = 1 (V. Pratt, "Direct least-squares fitting
// of algebraic surfaces", SIGGRAPH 1987): the generalised eigenproblem
// A u = lambda C u of the moment matrix A and the Pratt matrix C, solved
// through a shifted Cholesky factor A + sC = U^T U as the ordinary symmetric
// problem of M = U^-T C U^-1, in coordinates centred on the weighted
// centroid and scaled by the inverse spread.
//
// The eigen solvers, the robust samples and the Cholesky factor are
// process-wide storage, so that the per-point calls of the normal estimation
// allocate nothing: calls must not overlap.

#include "qzMiniBVHImpl.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzStandardMesh.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Eigen.h>

#include <algorithm>
#include <cmath>

using qz::meshlib::tMiniBVHImpl;

namespace {

constexpr unsigned kRobustSamples = 1024;

struct PlaneStorage {
  Wm4::Eigen<double> eigen{3};
  struct Sample {
    unsigned index;
    double weight;
    float position[3];
  } samples[kRobustSamples];
};

struct SphereStorage {
  Wm4::Eigen<double> eigen{5};
  double cholesky[25];
};

PlaneStorage& planeStorage() {
  static PlaneStorage storage;
  return storage;
}
SphereStorage& sphereStorage() {
  static SphereStorage storage;
  return storage;
}

/// Calls visit(position, weight) for every point of the leaves whose boxes
/// meet the support ball, in tree order, the weight 0 beyond h.
template <class Visit> void gather(const tMiniBVHImpl& bvh, const float* location, double h, Visit&& visit) {
  const Wm4::Vector3<float> centre(location[0], location[1], location[2]);
  const double h2 = h * h;
  const float h2f = float(h2);
  qz::meshlib::walkMiniBVH(
      bvh, [&](const qzBBox& box) { return box.overlapsSphere(centre, h2f); },
      [&](unsigned first, unsigned count) {
        for (unsigned i = first; i < first + count; ++i) {
          const float* p = bvh.point(i);
          const double dx = double(p[0]) - location[0], dy = double(p[1]) - location[1],
                       dz = double(p[2]) - location[2];
          visit(i, p, qz::meshlib::kernelWeight(dx * dx + dy * dy + dz * dz, h2));
        }
      });
}

/// Weighted moments of positions: total, first and second order.
struct Moments {
  double w = 0.0;
  double p[3] = {0.0, 0.0, 0.0};
  double pp[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};

  void add(const float* q, double weight) {
    w += weight;
    for (int r = 0; r < 3; ++r) {
      p[r] += weight * q[r];
      for (int c = r; c < 3; ++c) pp[r][c] += weight * double(q[r]) * double(q[c]);
    }
  }
};

/// From the moments: the centroid, and the normal of the least spread (the
/// eigenvector of the smallest absolute eigenvalue of the covariance, the
/// first of equal ones), unit length as the solver gives it. False without
/// weight.
bool principalPlane(const Moments& m, Wm4::Eigen<double>& eigen, double* centroid, double* normal) {
  if (!(m.w > 0.0)) return false;
  for (int r = 0; r < 3; ++r) centroid[r] = m.p[r] / m.w;
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c) eigen(r, c) = eigen(c, r) = m.pp[r][c] / m.w - centroid[r] * centroid[c];
  eigen.EigenStuff3();
  int smallest = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(eigen.GetEigenvalue(i)) < std::fabs(eigen.GetEigenvalue(smallest))) smallest = i;
  for (int r = 0; r < 3; ++r) normal[r] = eigen.GetEigenvector(r, smallest);
  return true;
}

void noPlane(const float* location, double* plane, double* centroid) {
  std::fill(plane, plane + 4, 0.0);
  for (int r = 0; r < 3; ++r) centroid[r] = location[r];
}

/// Divides the five coefficients by the root of their Pratt norm; false,
/// leaving them, when its square is not above 0 (no real sphere or plane).
bool prattNormalise(double* u) {
  const double norm2 = u[1] * u[1] + u[2] * u[2] + u[3] * u[3] - 4.0 * u[0] * u[4];
  if (!(norm2 > 0.0)) return false;
  const double norm = std::sqrt(norm2);
  for (int k = 0; k < 5; ++k) u[k] /= norm;
  return true;
}

} // namespace

bool qzPointSetProcessing::FitPlane(const float* location, unsigned, const float*, unsigned, const float*, unsigned,
                                    const qzMiniBVH& bvh, double h, double* plane, double* centroid, bool robust) {
  PlaneStorage& storage = planeStorage();
  const tMiniBVHImpl& b = bvh.impl();
  if (!robust) {
    Moments m;
    gather(b, location, h, [&](unsigned, const float* p, double w) { m.add(p, w); });
    double normal[3];
    if (!principalPlane(m, storage.eigen, centroid, normal)) {
      noPlane(location, plane, centroid);
      return true;
    }
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (int r = 0; r < 3; ++r) plane[r] = normal[r] / length;
    plane[3] = 0.0;
    return true;
  }

  unsigned samples = 0;
  gather(b, location, h, [&](unsigned i, const float* p, double w) {
    if (samples == kRobustSamples) return;
    PlaneStorage::Sample& s = storage.samples[samples++];
    s.index = i;
    s.weight = w;
    std::copy(p, p + 3, s.position);
  });
  std::fill(plane, plane + 4, 0.0);
  for (int iteration = 0; iteration < 3; ++iteration) {
    Moments m;
    for (unsigned k = 0; k < samples; ++k) {
      const PlaneStorage::Sample& s = storage.samples[k];
      double g = 1.0;
      if (iteration > 0) {
        const double t = (plane[0] * s.position[0] + plane[1] * s.position[1] + plane[2] * s.position[2] + plane[3]) / h;
        g = std::max(0.0, 1.0 - t * t);
      }
      m.add(s.position, s.weight * g);
    }
    double normal[3];
    if (!principalPlane(m, storage.eigen, centroid, normal)) {
      noPlane(location, plane, centroid);
      return true;
    }
    std::copy(normal, normal + 3, plane);
    plane[3] = -(normal[0] * centroid[0] + normal[1] * centroid[1] + normal[2] * centroid[2]);
  }
  return true;
}

bool qzPointSetProcessing::FitSphere(const float* location, unsigned, const float*, unsigned, const float*, unsigned,
                                     const qzMiniBVH& bvh, double h, double* sphere, double* extra, double& energy) {
  SphereStorage& storage = sphereStorage();
  const tMiniBVHImpl& b = bvh.impl();
  std::fill(sphere, sphere + 5, 0.0);
  std::fill(extra, extra + 3, 0.0);
  energy = 0.0;

  double sw = 0.0, sp[3] = {0.0, 0.0, 0.0}, spp = 0.0;
  gather(b, location, h, [&](unsigned, const float* p, double w) {
    sw += w;
    for (int r = 0; r < 3; ++r) sp[r] += w * p[r];
    spp += w * (double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
  });
  if (!(sw > 0.0)) return false;
  const double c[3] = {sp[0] / sw, sp[1] / sw, sp[2] / sw};
  const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  // Points without spread (one point, coincident points) fix no sphere.
  const double spread = spp / sw - cc;
  if (!(spread > 0.0)) return false;
  const double D = 1.0 / std::sqrt(spread);

  double A[25] = {};
  gather(b, location, h, [&](unsigned, const float* p, double w) {
    if (w == 0.0) return;
    const double v[3] = {D * (p[0] - c[0]), D * (p[1] - c[1]), D * (p[2] - c[2])};
    const double basis[5] = {v[0] * v[0] + v[1] * v[1] + v[2] * v[2], v[0], v[1], v[2], 1.0};
    for (int r = 0; r < 5; ++r)
      for (int k = r; k < 5; ++k) A[r * 5 + k] += w * basis[r] * basis[k];
  });
  const double total = A[24];
  for (int r = 0; r < 5; ++r)
    for (int k = r; k < 5; ++k) A[k * 5 + r] = A[r * 5 + k] /= total;

  // A NaN moment reaches a pivot under every shift: no need to try them all.
  if (std::any_of(A, A + 25, [](double a) { return std::isnan(a); })) return false;
  double* U = storage.cholesky;
  double M[25];
  double shift = 0.1;
  while (!CholeskyMat5(A, U, M, shift)) {
    shift *= 0.5;
    if (shift == 0.0) return false;
  }
  Wm4::Eigen<double>& eigen = storage.eigen;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 5; ++k) eigen(r, k) = M[r * 5 + k];
  eigen.EigenStuffN();
  int chosen = 0;
  double best = std::fabs(1.0 / (eigen.GetEigenvalue(0) - shift));
  for (int i = 1; i < 5; ++i) {
    const double value = std::fabs(1.0 / (eigen.GetEigenvalue(i) - shift));
    if (value < best) {
      best = value;
      chosen = i;
    }
  }
  if (std::isnan(best)) return false;

  double u[5];
  for (int r = 4; r >= 0; --r) {
    double s = eigen.GetEigenvector(r, chosen);
    for (int k = r + 1; k < 5; ++k) s -= U[r * 5 + k] * u[k];
    u[r] = s / U[r * 5 + r];
  }
  // An eigenvector of negative Pratt norm (few, flat or collinear points)
  // would give NaN coefficients.
  if (!prattNormalise(u)) return false;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 5; ++k) energy += u[r] * A[r * 5 + k] * u[k];

  double world[5];
  world[0] = u[0] * D * D;
  for (int a = 0; a < 3; ++a) world[1 + a] = D * (u[1 + a] - 2.0 * u[0] * D * c[a]);
  world[4] = (u[0] * D * cc - (u[1] * c[0] + u[2] * c[1] + u[3] * c[2])) * D + u[4];
  if (!prattNormalise(world)) {
    energy = 0.0;
    return false;
  }
  std::copy(world, world + 5, sphere);
  return true;
}

bool qzPointSetProcessing::CholeskyMat5(const double* A, double* U, double* M, double shift) {
  double B[5][5];
  for (int r = 0; r < 5; ++r)
    for (int k = r; k < 5; ++k) B[r][k] = A[r * 5 + k];
  B[0][4] -= 2.0 * shift;
  for (int i = 1; i < 4; ++i) B[i][i] += shift;

  // B = L D L^T by elimination on the upper triangle; U = D^1/2 L^T.
  double pivots[5];
  for (int r = 0; r < 5; ++r) {
    const double pivot = B[r][r];
    if (!(pivot > 0.0)) return false;
    pivots[r] = pivot;
    for (int k = r + 1; k < 5; ++k) B[r][k] /= pivot;
    for (int i = r + 1; i < 5; ++i)
      for (int k = i; k < 5; ++k) B[i][k] -= B[r][i] * pivot * B[r][k];
  }
  for (int r = 0; r < 5; ++r) {
    const double root = std::sqrt(pivots[r]);
    for (int k = 0; k < 5; ++k) U[r * 5 + k] = 0.0;
    U[r * 5 + r] = root;
    for (int k = r + 1; k < 5; ++k) U[r * 5 + k] = B[r][k] * root;
  }
  for (int r = 0; r < 5; ++r)
    for (int k = r + 1; k < 5; ++k) U[k * 5 + r] = U[r * 5 + k];

  // X = U^-T C column by column, then M = X U^-1 row by row (U^T M^T = X^T).
  double C[5][5] = {};
  C[0][4] = C[4][0] = -2.0;
  C[1][1] = C[2][2] = C[3][3] = 1.0;
  double inverseDiagonal[5];
  for (int r = 0; r < 5; ++r) inverseDiagonal[r] = 1.0 / U[r * 5 + r];
  double X[5][5];
  for (int col = 0; col < 5; ++col)
    for (int r = 0; r < 5; ++r) {
      double s = C[r][col];
      for (int k = 0; k < r; ++k) s -= U[k * 5 + r] * X[k][col];
      X[r][col] = s * inverseDiagonal[r];
    }
  std::fill(M, M + 25, 0.0);
  for (int row = 0; row < 5; ++row)
    for (int r = 0; r < 5; ++r) {
      double s = X[row][r];
      for (int k = 0; k < r; ++k) s -= U[k * 5 + r] * M[row * 5 + k];
      M[row * 5 + r] = s * inverseDiagonal[r];
    }
  return true;
}

qz::qzPointer<qz::qzTriMesh> qzPointSetProcessing::MeshSphere(const double* sphere) {
  const float u0 = float(sphere[0]), u4 = float(sphere[4]);
  const Wm4::Vector3<float> centre = (-0.5f / u4) * Wm4::Vector3<float>(float(sphere[1]), float(sphere[2]), float(sphere[3]));
  const float radius = std::sqrt(centre.SquaredLength() - u0 / u4);
  qz::qzAttributes positions;
  positions.SetPositionChannels(3);
  const qz::qzStandardMesh maker(positions, false, nullptr);
  qz::qzPointer<qz::qzTriMesh> mesh(maker.Sphere(10, 10, radius));
  qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
  for (int i = 0; i < vertices->GetVertexQuantity(); ++i) vertices->Position3(i) += centre;
  // The sphere's bound moves with it.
  mesh->editModelBound().setCenter(centre);
  return mesh;
}
