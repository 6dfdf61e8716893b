#include "dualoctree/tFaceSegmenter.h"

#include "dualoctree/tMinimalEdge.h"

tFaceSegmenter::tFaceSegmenter(const tMeta& cell) {
  for (unsigned a = 0; a < 3; ++a)
    for (unsigned side = 0; side < 2; ++side) {
      const std::uint32_t code =
          tMetaNodeCommon::positionCode(cell.key.coordinate(a) + side, cell.key.level);
      mFaceCodes[2 * a + side] = std::int32_t(code);
      mFacePositions[2 * a + side] = tMetaNodeCommon::codePosition(code);
    }
}

bool tFaceSegmenter::isOnCellFace(const tMetaNodeCommon::tVertexKey& key) const {
  float p[3];
  for (unsigned a = 0; a < 3; ++a) p[a] = tMetaNodeCommon::codePosition(key.code(a));
  const auto inside = [&](unsigned a) {
    return mFacePositions[2 * a] < p[a] && p[a] < mFacePositions[2 * a + 1];
  };
  for (unsigned a = 0; a < 3; ++a) {
    const std::int32_t code = std::int32_t(key.code(a));
    if ((code == mFaceCodes[2 * a] || code == mFaceCodes[2 * a + 1]) && inside(firstOtherAxis(a)) &&
        inside(secondOtherAxis(a)))
      return true;
  }
  return false;
}

bool tFaceSegmenter::segment(unsigned axis, const tMeta& q0, const tMeta& q1, const tMeta& q2,
                             const tMeta& q3) {
  tMinimalEdge edge;
  if (!edge.find(axis, {&q0, &q1, &q2, &q3})) return true;
  mSegments.emplace_back(edge.lower, edge.middle);
  mSegments.emplace_back(edge.middle, edge.upper);

  // The four faces meeting at the edge, each taken on the deeper cell of
  // its pair (the second on equal levels): (q0, q1) and (q2, q3) across the
  // first other axis, (q0, q2) and (q1, q3) across the second.
  const unsigned a1 = firstOtherAxis(axis), a2 = secondOtherAxis(axis);
  struct tPair {
    const tMeta* first;
    const tMeta* second;
    unsigned across;
  };
  const tPair pairs[4] = {{&q0, &q1, a1}, {&q2, &q3, a1}, {&q0, &q2, a2}, {&q1, &q3, a2}};
  // Which end each face's second segment runs to, per edge axis.
  static constexpr bool kToUpper[3][4] = {
      {true, false, true, false}, {true, false, false, true}, {false, true, false, true}};
  for (unsigned f = 0; f < 4; ++f) {
    const tPair& pair = pairs[f];
    const tMetaNodeCommon::tVertexKey centre =
        tMinimalEdge::faceCentre(pair.first->key, pair.second->key, pair.across);
    if (!isOnCellFace(centre) || pair.first->node == pair.second->node) continue;
    mSegments.emplace_back(centre, kToUpper[axis][f] ? edge.upper : edge.lower);
    mSegments.emplace_back(centre, edge.middle);
  }
  return false;
}
