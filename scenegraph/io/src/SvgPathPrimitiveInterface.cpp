/*
 * Chains loose path primitives into a contour greedily: each step appends the remaining primitive
 * with an end nearest to the chain's end, marked reversed when its far end is the nearer.
 */
#include <qzSceneGraph/SvgPathPrimitiveInterface.h>
#include <qzSceneGraph/SvgPathEllipse.h>
#include <qzSceneGraph/SvgPathLine.h>
#include <qzSceneGraph/SvgPathTesselatedCurve.h>

#include <cfloat>
#include <cmath>

namespace qz::svg {

SvgPathPrimitiveInterface::~SvgPathPrimitiveInterface() = default;

void ReorderContourPath(tSvgPath& path) {
  if (path.empty()) return;
  tSvgPath work;
  work.splice(work.begin(), path);
  // The first primitive stays first and its direction is left untouched.
  path.splice(path.end(), work, work.begin());
  while (!work.empty()) {
    const Wm4::Vector2<float> end = path.back()->getEndPoint();
    auto chosen = work.end();
    float best = FLT_MAX;
    bool reverse = false;
    for (auto at = work.begin(); at != work.end(); ++at) {
      const float ds = ((*at)->getStartPoint() - end).SquaredLength();
      const float de = ((*at)->getEndPoint() - end).SquaredLength();
      const float d = ds > de ? de : ds;
      if (d < best) {
        best = d;
        chosen = at;
        // On a tie the primitive is not reversed.
        reverse = ds > de;
      }
    }
    // NaN or overflowing distances choose nothing; taking the front one lets the loop still
    // finish.
    if (chosen == work.end()) {
      chosen = work.begin();
      reverse = false;
    }
    (*chosen)->mReversed = reverse;
    path.splice(path.end(), work, chosen);
  }
}

} // namespace qz::svg
