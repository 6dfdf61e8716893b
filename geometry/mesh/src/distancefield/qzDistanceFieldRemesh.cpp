// Remeshing through the dual octree and the projection back onto the mesh.
// The octree meshes the zero level of distance - offset; components facing
// inwards are erased; each pass then moves every vertex to the mean of the
// nearest mesh points of its triangles' centroids and, around each of those
// points, samples the field on a small sphere of 252 directions: the
// tangent planes of the samples whose gradient agrees with their nearest
// triangle's normal are averaged per triangle into a quadric, and each
// vertex solves its summed quadric on the well-conditioned eigen directions
// only, so that it slides along a crease or a flat face but lands on it.

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <qzMeshLib/qzMeshProcessing.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzTimer.h>

#include <Wm4/Eigen.h>
#include <Wm4/Matrix3.h>

#include "core/qzFloatFlagBit.h"
#include "distancefield/qzTruncatedEigenSolve.h"
#include "distancefield/tPotentialFromDF.h"
#include "distancefield/tProjectionStencil.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

namespace {

using tVector3f = Wm4::Vector3<float>;
using tMatrix3f = Wm4::Matrix3<float>;
using tSOA = qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

tVector3f centroid(const tVector3f& p0, const tVector3f& p1, const tVector3f& p2) {
  const float third = 0.33333334f;
  return tVector3f((p0[0] + p1[0] + p2[0]) * third, (p0[1] + p1[1] + p2[1]) * third,
                   (p0[2] + p1[2] + p2[2]) * third);
}

} // namespace

namespace qz::meshlib {

// Solves m x = b for a symmetric m by writing b in m's eigenvectors and dividing each coordinate
// by its eigenvalue. Directions whose eigenvalue is at most a tenth of the largest are dropped:
// with 1, 0.5 and 0.05 the third is left out. A zero matrix drops all three and gives the zero
// vector, with no division by zero.
tVector3f solveTruncatedEigenSystem(const tMatrix3f& m, const tVector3f& b) {
  Wm4::Eigen<float> eigen(m);
  eigen.EigenStuff3();
  const Wm4::GMatrix<float> vectors = eigen.GetEigenvectors();
  tMatrix3f e;
  float largest = 0.0f;
  for (int k = 0; k < 3; ++k) {
    largest = std::max(largest, std::fabs(eigen.GetEigenvalue(k)));
    for (int r = 0; r < 3; ++r) e(r, k) = vectors(r, k);
  }
  const tVector3f y = e.Inverse() * b;
  tVector3f x(0.0f, 0.0f, 0.0f);
  for (int k = 0; k < 3; ++k) {
    const float lambda = eigen.GetEigenvalue(k);
    if (std::fabs(lambda) > 0.1f * largest)
      x += tVector3f(e(0, k), e(1, k), e(2, k)) * (y[k] / lambda);
  }
  return x;
}

} // namespace qz::meshlib

// Lowers each sample's potential to its distance, in line parameter, from the nearest entry or
// exit of a padded triangle. The caller fills potentials beforehand, since a value only gives way
// to a strictly smaller one, and passes the parameters in ascending order, since the first and
// last are taken as the ends. low and high are references, so what one subtree narrows also prunes
// those visited after it.
void qzSurfacicDistanceField::sampleLineInPaddedTriangles(
    std::uint32_t node, const tVector3f& origin, const tVector3f& direction, std::uint32_t count,
    const float* parameters, float& low, float& high, float* potentials, tSOA& gradients) const {
  const qzGNode& n = mBVH.getNode(node);
  float entry = -kInfinity, exit = kInfinity;
  if (!n.getBBox().grow(mSurfaceOffset).intersectRay(origin, direction, entry, exit)) return;
  // Written as negations so that a NaN bound is turned away too.
  if (!(exit > low) || !(entry < high)) return;
  if (!n.isLeaf()) {
    sampleLineInPaddedTriangles(n.getRightChildIdx(), origin, direction, count, parameters, low,
                                high, potentials, gradients);
    sampleLineInPaddedTriangles(n.getLeftChildIdx(), origin, direction, count, parameters, low,
                                high, potentials, gradients);
    return;
  }
  const std::uint32_t start = n.getPrimStartIdx();
  for (std::uint32_t p = 0; p < n.getNoPrimitives(); ++p) {
    // Starts as an inverted interval: if the intersection leaves both values alone, the test below
    // fails and the triangle is passed over.
    float tEnter = kInfinity, tExit = -kInfinity;
    intersectPaddedTriangle(mBVH.getPrimitive(start + p), origin, direction, tEnter, tExit);
    if (!(low < tExit && tEnter < high)) continue;
    for (std::uint32_t i = 0; i < count; ++i) {
      // The flag sits in the float's own bits; a flagged sample keeps its potential and gradient
      // and narrows nothing.
      if (qz::meshlib::hasFlagBit(parameters[i])) continue;
      const float dEnter = std::fabs(parameters[i] - tEnter),
                  dExit = std::fabs(parameters[i] - tExit);
      const bool exitNearer = dExit < dEnter;
      const float dist = exitNearer ? dExit : dEnter;
      const float boundary = exitNearer ? tExit : tEnter;
      // With parameters from 0 to 1 and a boundary 0.2 away from some sample, the interval shrinks
      // to at most -0.2 to 1.2.
      low = std::max(low, parameters[0] - dist);
      high = std::min(high, parameters[count - 1] + dist);
      if (dist < potentials[i]) {
        potentials[i] = dist;
        // The gradient points from the boundary towards the sample, the way the distance grows; a
        // sample right on the boundary gets -direction.
        gradients.set(i, parameters[i] > boundary ? direction : -direction);
      }
    }
  }
}

// The first stage gathers for each vertex the mean of its triangles' nearest points; the second,
// run only with refine, corrects that mean by the planes sampled nearby. The unnamed arguments are
// not read: the nearest points come from this object, not from the field passed in.
void qzSurfacicDistanceField::projectToSurface(qz::qzTriMesh& mesh,
                                               const qzSurfacicDistanceField& /*field*/,
                                               std::uint32_t, bool refine, const std::vector<bool>*,
                                               std::uint32_t) const {
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  const std::uint32_t noVertices = std::uint32_t(std::max(vertices.GetVertexQuantity(), 0));
  const std::uint32_t noTriangles = std::uint32_t(std::max(indices.GetIndexQuantity(), 0)) / 3;
  const auto corner = [&](std::uint32_t t, int k) {
    return std::uint32_t(indices[int(3 * t) + k]);
  };

  std::vector<std::uint32_t> counts(noVertices, 0);
  // Kept apart from the vertex buffer, which must hold the old positions until the second stage
  // has taken its centroids from them.
  std::vector<tVector3f> averaged(noVertices, tVector3f(0.0f, 0.0f, 0.0f));
  for (std::uint32_t t = 0; t < noTriangles; ++t) {
    const tVector3f c =
        centroid(vertices.Position3(int(corner(t, 0))), vertices.Position3(int(corner(t, 1))),
                 vertices.Position3(int(corner(t, 2))));
    const tVector3f p = nearestPointWithinReach(c);
    for (int k = 0; k < 3; ++k) {
      ++counts[corner(t, k)];
      averaged[corner(t, k)] += p;
    }
  }
  // A vertex that no triangle uses stays where it is.
  for (std::uint32_t v = 0; v < noVertices; ++v)
    averaged[v] = counts[v] ? averaged[v] * (1.0f / float(counts[v])) : vertices.Position3(int(v));
  if (!refine) {
    for (std::uint32_t v = 0; v < noVertices; ++v) vertices.Position3(int(v)) = averaged[v];
    return;
  }

  qzBBox::tAxis axis;
  // The sphere's radius follows the size of the whole mesh: a largest extent of 50 gives 0.005.
  const float g = 0.0001f * mBVH.getNode(0).getBBox().getMaxExtent(axis);
  const float r = mSurfaceOffset;
  const qz::meshlib::tProjectionStencil& stencil = qz::meshlib::tProjectionStencil::get();
  constexpr std::uint32_t kSamples = qz::meshlib::tProjectionStencil::kDirections;
  std::vector<std::uint32_t> nearestTriangles(kSamples);
  const tPotentialFromDF potential(this, -r, nearestTriangles.data());
  tSOA samples(kSamples), gradients(kSamples);
  std::vector<float> potentials(kSamples);
  // true asks Wm4 for a zero matrix, the start of each sum.
  std::vector<tMatrix3f> quadrics(noVertices, tMatrix3f(true));
  std::vector<tVector3f> rhs(noVertices, tVector3f(0.0f, 0.0f, 0.0f));

  // At least 1, so that a single triangle does not divide by zero; five triangles report 0, 0.25
  // and so on up to 1.
  const float steps = float(std::max(noTriangles, 2u) - 1u);
  for (std::uint32_t t = 0; t < noTriangles; ++t) {
    // The field's notifier, from a const operation.
    if (mProgressNotifier) mProgressNotifier->setCurrentStepProgress(double(float(t) / steps));
    const tVector3f c =
        centroid(vertices.Position3(int(corner(t, 0))), vertices.Position3(int(corner(t, 1))),
                 vertices.Position3(int(corner(t, 2))));
    const tVector3f p = nearestPointWithinReach(c);
    for (std::uint32_t k = 0; k < kSamples; ++k)
      samples.set(
          k, tVector3f(p[0] + g * stencil.x[k], p[1] + g * stencil.y[k], p[2] + g * stencil.z[k]));
    const qzBBox box = qzBBox::Make(p - tVector3f(g, g, g), p + tVector3f(g, g, g));
    // Reset for each triangle, so that a sample without a nearest triangle does not keep an index
    // from the previous round; the marker is tested before mUVMatrices is indexed.
    std::fill(nearestTriangles.begin(), nearestTriangles.end(), 0xFFFFFFFFu);
    potential.multisamplePotentialAndGradient(samples, kSamples, box, potentials.data(), gradients);

    tMatrix3f planes(true);
    tVector3f offsets(0.0f, 0.0f, 0.0f);
    std::uint32_t accepted = 0;
    for (std::uint32_t k = 0; k < kSamples; ++k) {
      const std::uint32_t nearest = nearestTriangles[k];
      if (nearest == 0xFFFFFFFFu) continue;
      const tVector3f n = gradients.get(k);
      // Only samples whose nearest point lies inside a face carry its plane.
      if (!(std::fabs(n.Dot(mUVMatrices[nearest].normal())) >= 0.99f)) continue;
      // r + potential undoes the shift by -r and gives the plain distance, so the bracket is the
      // sample's foot on the mesh and w the plane's offset along n. With r = 0.5, potential -0.49,
      // n = (0, 0, 1) and a sample at z = 2.01, w is 2.
      const float w = n.Dot(samples.get(k) - n * (r + potentials[k]));
      planes += tMatrix3f(n[0] * n[0], n[0] * n[1], n[0] * n[2], n[1] * n[0], n[1] * n[1],
                          n[1] * n[2], n[2] * n[0], n[2] * n[1], n[2] * n[2]);
      offsets += n * w;
      ++accepted;
    }
    // No plane around this triangle: it adds nothing.
    if (accepted == 0) continue;
    // Averaging gives each triangle the same weight in its corners' sums, however many samples
    // were accepted.
    const float mean = 1.0f / float(accepted);
    planes = planes * mean;
    offsets = offsets * mean;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = corner(t, k);
      quadrics[v] += planes;
      // Taken relative to the averaged position, so the solve yields a displacement, and a dropped
      // direction leaves the vertex at its mean instead of pulling it to the origin. For the plane
      // z = 2 and a mean at z = 1.5 the residual is 0.5, and the vertex lands on z = 2.
      rhs[v] += offsets - planes * averaged[v];
    }
  }
  for (std::uint32_t v = 0; v < noVertices; ++v)
    vertices.Position3(int(v)) =
        averaged[v] + qz::meshlib::solveTruncatedEigenSystem(quadrics[v], rhs[v]);
}

qz::qzPointer<qz::qzTriMesh>
qzSurfacicDistanceField::remeshV2(std::uint32_t passes, float precision, std::uint32_t maxLevel,
                                  std::uint32_t samplesPerVoxelEdge) const {
  const float r = mSurfaceOffset;
  qzBBox box = getFiniteVertexBox();
  const bool normals =
      mMesh && mMesh->getVertexBuffer() && mMesh->getVertexBuffer()->GetAttributes().HasNormal();
  // The level to be meshed lies r away from the mesh, so the box needs a margin wider than r
  // before the cube is taken from it.
  box.selfGrow(1.5f * r);
  qzBBox::tAxis axis;
  const float half = box.getMaxExtent(axis) * 0.5f;
  const tVector3f centre = box.getCenter();
  const qzBBox cube =
      qzBBox::Make(centre - tVector3f(half, half, half), centre + tVector3f(half, half, half));

  qzDualOctree octree(10);
  octree.setMaxLevel(maxLevel);
  octree.setPrecision(precision);
  octree.setNoSamplesPerVoxelEdge(samplesPerVoxelEdge);
  std::cout << "init octree" << std::endl;
  qz::qzTimer timer(true);
  octree.setProgressNotifier(mProgressNotifier);
  const tPotentialFromDF potential(this, -r, nullptr);
  octree.init(potential, cube, 4);
  std::cout << "no evals: " << 0 << " in " << float(double(timer.getElapsedMs()) * 0.001) << "s"
            << std::endl;

  const qz::qzPointer<qz::qzTriMesh> mesh = octree.mesh(potential, normals);
  // An empty octree mesh has nothing to erase or project.
  if (mesh->getIndexBuffer() && mesh->getIndexBuffer()->GetIndexQuantity() > 0) {
    // Done ahead of the passes, so that none of them samples around triangles that are dropped
    // anyway.
    qzMeshProcessing::EraseComponentsWithInvertedNormals(*mesh);
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
      if (pass == 0) std::cout << "\rprojection" << std::endl;
      projectToSurface(*mesh, *this, 0, true, nullptr, 0);
    }
  }
  std::cout << "done" << std::endl;
  return mesh;
}
