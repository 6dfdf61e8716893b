#pragma once

// What the contact diagram's pair jobs share: read-only inputs, one
// motion-analysis object per thread and one result slot per pair.

#include <qzInverseKinematicsLib/qzContactFaces.h>
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>
#include <qzInverseKinematicsLib/qzMotionDetect.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzVertexBuffer;
} // namespace qz

/// One pair's outcome; mesh ids 0xFFFFFFFF mark a pair without contact
/// samples.
struct qzContactDiagramPairResult {
  std::uint32_t mFirstMeshId = 0xFFFFFFFFu;
  std::uint32_t mSecondMeshId = 0xFFFFFFFFu;
  std::vector<Wm4::Vector3<double>> mDirections;
  Wm4::Vector3<float> mContactPoint;
};

struct qzContactDiagramJobs {
  const std::vector<qzMeshAndBVH>* mMeshes;
  const std::vector<qzContactFaces::tContactFacesData>* mPairs;
  /// Indexed by the pool's thread index.
  std::vector<qzMotionDetect>* mDetectors;
  std::vector<qzContactDiagramPairResult>* mResults;
  /// Normalised coordinates to world coordinates, in rows.
  double mMatrix[4][4];
  float mTolerance;
  /// Pushed in place of a side without samples, so that the other side
  /// keeps its place (and with it the sense of its normals).
  const qz::qzVertexBuffer* mEmptySide;
};
