/*
 * Handles one pair of parts per call: it samples their contact points, derives the removal
 * directions from them and picks one contact point in world coordinates. Calls for different jobs
 * on different threads need no lock, since each writes only to its own job's result slot and its
 * own thread's detector.
 */
#include <qzInverseKinematicsLib/qzContactDiagramFunctor.h>
#include <qzInverseKinematicsLib/qzContactPoints.h>

#include "qzContactDiagramJobs.h"

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

template class qzMiniThreadPoolThread<qzContactDiagramFunctor>;
template class qzMiniThreadPool<qzContactDiagramFunctor>;

namespace {

/// A circle-based centre replaces the mean above this score.
constexpr float kCircleScore = 0.7f;

int vertexCount(const qz::qzVertexBuffer* buffer) {
  return buffer ? buffer->GetVertexQuantity() : 0;
}

} // namespace

void qzContactDiagramFunctor::operator()(std::uint32_t job, std::uint32_t thread,
                                         void* jobsData) const {
  const qzContactDiagramJobs& jobs = *static_cast<const qzContactDiagramJobs*>(jobsData);
  const qzContactFaces::tContactFacesData& pair = (*jobs.mPairs)[job];
  const std::vector<qzMeshAndBVH>& meshes = *jobs.mMeshes;

  qz::qzPointer<qz::qzVertexBuffer> first, second;
  qzContactPoints(meshes[pair.mFirstId], meshes[pair.mSecondId], jobs.mTolerance)
      .getContactPoints(pair.mFirstFaces, pair.mSecondFaces, first, second);
  const int n = vertexCount(first.get()) + vertexCount(second.get());
  // The slot keeps its 0xFFFFFFFF ids, by which the qzContactDiagram constructor drops it. Past
  // this line n is a valid divisor for the mean.
  if (n == 0) return;

  // The analysis numbers the buffers in push order and reads the normals of
  // buffer 1 reversed: the first side always goes first, empty or not.
  qzMotionDetect& detect = (*jobs.mDetectors)[thread];
  // The detector is reused by later jobs of the same thread, so the previous pair's systems must
  // go first.
  detect.clearSystems();
  detect.pushContactPoints(first ? first.get() : jobs.mEmptySide);
  detect.pushContactPoints(second ? second.get() : jobs.mEmptySide);
  detect.centerSystems();
  Wm4::Vector3<double> found[3];
  bool bothSenses[3];
  const unsigned int count = detect.computeRemovalDirection(found, bothSenses);

  qzContactDiagramPairResult& result = (*jobs.mResults)[job];
  result.mFirstMeshId = pair.mFirstId;
  result.mSecondMeshId = pair.mSecondId;
  for (unsigned int i = 0; i < count; ++i) {
    result.mDirections.push_back(found[i]);
    // A direction free in both senses becomes two opposite entries.
    if (bothSenses[i]) result.mDirections.push_back(-found[i]);
  }

  Wm4::Vector3<float> point(0.0f, 0.0f, 0.0f);
  for (const qz::qzVertexBuffer* side : {first.get(), second.get()})
    for (int i = 0; i < vertexCount(side); ++i) point += side->Position3(i);
  point *= 1.0f / float(n);

  float bestScore = 0.0f;
  Wm4::Vector3<float> bestCentre;
  for (const Wm4::Vector3<double>& direction : result.mDirections) {
    float score = 0.0f;
    const Wm4::Vector3<float> centre = qzMotionDetect::ComputeCircleBasedCentroid(
        Wm4::Vector3<float>(float(direction[0]), float(direction[1]), float(direction[2])),
        {first.get(), second.get()}, score);
    // bestCentre is set only here, and the test against kCircleScore reads it only after a score
    // above 0.7 was found. On equal scores the earlier direction's centre stays.
    if (score > bestScore) {
      bestScore = score;
      bestCentre = centre;
    }
  }
  if (bestScore > kCircleScore) point = bestCentre;

  // Undoes the normalisation: with scale 50 and centre 10 on an axis, 0.5 becomes 50 * 0.5 + 10 =
  // 35.
  const double(&m)[4][4] = jobs.mMatrix;
  for (int r = 0; r < 3; ++r)
    result.mContactPoint[r] = float(m[r][0] * double(point[0]) + m[r][1] * double(point[1]) +
                                    m[r][2] * double(point[2]) + m[r][3]);
}
