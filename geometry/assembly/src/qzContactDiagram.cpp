#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzContactDiagramFunctor.h>
#include <qzInverseKinematicsLib/qzContactFaces.h>
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>
#include <qzInverseKinematicsLib/qzMiniThreadPool.h>
#include <qzInverseKinematicsLib/qzMotionDetect.h>

#include "qzContactDiagramJobs.h"

#include <qzCommonAddOns/qzBBox.h>
#include <qzMeshLib/qzMeshProcessing.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierThreadSafeProxy.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

/// Subdivision of the direction samples: 906,015 directions.
constexpr unsigned int kDirectionSubdivision = 300;
/// Normals are smoothed across edges whose faces differ by at most 47
/// degrees (in radians).
constexpr float kSmoothingAngle = 0.8203048f;

/// The meshes placed in world coordinates and scaled into the cube from -1
/// to 1 along the assembly's largest side, with the matrix back.
struct NormalisedMeshes {
  std::vector<qz::qzPointer<qz::qzTriMesh>> copies;
  double toWorld[4][4];
};

/// A copy of mesh with its vertices (all channels) and indices, positions
/// in world coordinates. The copy has a normal channel even when the mesh
/// has none: the contact samples read vertex normals, which the smoothing
/// then writes.
qz::qzPointer<qz::qzTriMesh> worldCopy(const qz::qzTriMesh& mesh, qzBBox& box) {
  const qz::qzVertexBuffer& source = *mesh.getVertexBuffer();
  const qz::qzIndexBuffer& sourceIndices = *mesh.getIndexBuffer();
  qz::qzAttributes attributes(source.GetAttributes());
  if (!attributes.HasNormal()) attributes.SetNormalChannels(3);
  auto* vertices = new qz::qzVertexBuffer(attributes, source.GetVertexQuantity());
  const qz::qzGenericTransformation<float>& world = mesh.getWorldTransform();
  for (int i = 0; i < source.GetVertexQuantity(); ++i) {
    qz::qzMeshUtils::CopyVertexData(&source, vertices, i, i);
    vertices->Position3(i) = world.ApplyForward(source.Position3(i), true);
    box.selfExpand(vertices->Position3(i));
  }
  const int count = sourceIndices.GetIndexQuantity();
  auto* indices = new qz::qzIndexBuffer(count, qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < count; ++i)
    (*indices)[i] = sourceIndices.GetIndexType() == qz::qzIndexBuffer::IBT_16
                        ? std::int32_t(sourceIndices.GetShortData()[i])
                        : sourceIndices[i];
  return new qz::qzTriMesh(vertices, indices);
}

// The box is taken over the placed positions: over the stored ones, placed
// parts would not land in the cube, and far from their own origin would lose
// single-precision detail in every later test.
NormalisedMeshes normalise(const std::vector<qz::qzTriMesh*>& meshes) {
  NormalisedMeshes out;
  qzBBox box;
  for (const qz::qzTriMesh* mesh : meshes) out.copies.push_back(worldCopy(*mesh, box));
  const Wm4::Vector3<float> centre = (box.getMinPoint() + box.getMaxPoint()) * 0.5f;
  qzBBox::tAxis axis;
  const float scale = box.getMaxExtent(axis) * 0.5f;
  const float inverse = 1.0f / scale;
  for (const qz::qzPointer<qz::qzTriMesh>& copy : out.copies) {
    qz::qzVertexBuffer& vertices = *copy->getVertexBuffer();
    for (int i = 0; i < vertices.GetVertexQuantity(); ++i)
      vertices.Position3(i) = (vertices.Position3(i) - centre) * inverse;
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.toWorld[r][c] = r == c ? (r < 3 ? double(scale) : 1.0) : 0.0;
  for (int r = 0; r < 3; ++r) out.toWorld[r][3] = double(centre[r]);
  return out;
}

} // namespace

qzContactDiagram::qzContactDiagram(const qzMeshGroups& groups, std::uint32_t noThreads,
                                   qz::qzProgressNotifierInterface* notifier)
    : mGroups(&groups) {
  const std::uint32_t threads = std::max<std::uint32_t>(1, noThreads);
  std::vector<qzMotionDetect> detectors(threads);
  detectors[0].generateDirectionSamples(kDirectionSubdivision);
  for (std::uint32_t t = 1; t < threads; ++t) detectors[t].copyDirectionSamples(detectors[0]);

  NormalisedMeshes normalised = normalise(groups.getMeshes());
  std::vector<qz::qzTriMesh*> copies;
  for (const qz::qzPointer<qz::qzTriMesh>& copy : normalised.copies) {
    qzMeshProcessing::WeldSimilarVertices(*copy, 0.0f, true);
    qzMeshProcessing::SmoothenNormals(*copy, kSmoothingAngle);
    copies.push_back(copy.get());
  }
  std::vector<qzMeshAndBVH> meshes;
  qzContactFaces::InitializeBVHList(copies, meshes);
  std::vector<qzContactFaces::tContactFacesData> pairs;
  const float tolerance = qzContactFaces::ProcessParts(meshes, pairs);

  std::vector<qzContactDiagramPairResult> results(pairs.size());
  if (!pairs.empty()) {
    const qz::qzPointer<qz::qzVertexBuffer> emptySide = new qz::qzVertexBuffer();
    qzContactDiagramJobs jobs{&meshes, &pairs,    &detectors,     &results,
                              {},      tolerance, emptySide.get()};
    std::copy(&normalised.toWorld[0][0], &normalised.toWorld[0][0] + 16, &jobs.mMatrix[0][0]);
    // The workers advance the notifier concurrently.
    std::optional<qz::qzProgressNotifierThreadSafeProxy> proxy;
    if (notifier) proxy.emplace(notifier);
    qzMiniThreadPool<qzContactDiagramFunctor> pool(qzContactDiagramFunctor(), threads,
                                                   proxy ? &*proxy : nullptr);
    pool.setJobsData(std::uint32_t(pairs.size()), &jobs);
    pool.start();
  }

  std::erase_if(results,
                [](const qzContactDiagramPairResult& r) { return r.mFirstMeshId == 0xFFFFFFFFu; });
  mDirections.reserve(results.size());
  mDirectionIds.reserve(results.size());
  mEdges.reserve(results.size());
  mContactPoints.reserve(results.size());
  for (const qzContactDiagramPairResult& r : results)
    pushContactEdge(r.mFirstMeshId, r.mSecondMeshId, r.mDirections.data(),
                    std::uint32_t(r.mDirections.size()), r.mContactPoint);
}

qzContactDiagram::qzContactDiagram(std::uint32_t, std::uint32_t capacity,
                                   const qzMeshGroups& groups)
    : mGroups(&groups) {
  mDirections.reserve(capacity);
  mDirectionIds.reserve(capacity);
  mEdges.reserve(capacity);
  mContactPoints.reserve(capacity);
}

qzContactDiagram::~qzContactDiagram() = default;

void qzContactDiagram::pushContactEdge(std::uint32_t firstMeshId, std::uint32_t secondMeshId,
                                       const Wm4::Vector3<double>* directions,
                                       std::uint32_t noDirections,
                                       const Wm4::Vector3<float>& contactPoint) {
  const std::uint32_t firstGroup = mGroups->getGroupIdFromMeshId(firstMeshId);
  const std::uint32_t secondGroup = mGroups->getGroupIdFromMeshId(secondMeshId);
  if (firstGroup == secondGroup) return;
  mEdges.push_back({firstMeshId, secondMeshId, firstGroup, secondGroup});
  mDirections.emplace_back(directions, directions + noDirections);
  mDirectionIds.emplace_back(noDirections, 0u);
  mContactPoints.push_back(contactPoint);
}

// Greedy clustering of the directions, each taken with either sense: the
// first unassigned direction seeds a member, two rounds move the member to
// the normalised mean of the directions within the tolerance (those pointing
// the other way counted reversed), and every direction within the tolerance
// of the result joins it and leaves the working list.
void qzContactDiagram::computeDirectionSet(float angleTolerance) {
  mAngleTolerance = angleTolerance;
  const double a = std::cos(double(angleTolerance) * 3.141592653589793 / 180.0);

  std::vector<Wm4::Vector3<double>> w;
  for (const std::vector<Wm4::Vector3<double>>& list : mDirections)
    w.insert(w.end(), list.begin(), list.end());
  const std::size_t n = w.size();
  std::vector<std::size_t> position(n);
  for (std::size_t k = 0; k < n; ++k) position[k] = k;
  std::vector<std::uint32_t> ids(n, 0);

  std::size_t m = n;
  for (std::size_t i = 0; i < m; ++i) {
    Wm4::Vector3<double> s = w[i];
    for (int round = 0; round < 2; ++round) {
      Wm4::Vector3<double> sum(0.0, 0.0, 0.0);
      double count = 0.0;
      for (std::size_t j = i; j < m; ++j) {
        const double d = s.Dot(w[j]);
        if (d > 0.0 && d >= a) {
          sum += w[j];
          count += 1.0;
        } else if (d <= 0.0 && -d >= a) {
          sum -= w[j];
          count += 1.0;
        }
      }
      // At a tolerance of (nearly) 0 even the seed may miss itself by a
      // rounding error; it then stays as it is.
      if (count > 0.0) {
        s = sum / count;
        s.Normalize();
      }
    }
    w[i] = s;
    // The seed always joins its own member, so that every step assigns at
    // least one direction and the working list shrinks.
    std::size_t k = i;
    for (std::size_t j = i; j < m; ++j) {
      const double along = w[j].Dot(s);
      if (j != i && std::abs(along) < a) {
        ++k;
        w[k] = w[j];
        position[k] = position[j];
      } else {
        ids[position[j]] = std::uint32_t(2 * i + (along > 0.0 ? 0 : 1));
      }
    }
    m = k + 1;
  }
  mDirectionSet.assign(w.begin(), w.begin() + std::ptrdiff_t(m));

  std::size_t flat = 0;
  for (std::vector<std::uint32_t>& list : mDirectionIds)
    for (std::uint32_t& id : list) id = ids[flat++];
}
