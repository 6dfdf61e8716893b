#include <qzSceneGraph/qzLagrangePolynome.h>

#include <algorithm>
#include <cmath>

namespace qz {

int qzLagrangePolynome::addPoint(const tPoint& point) {
  mControlPoints.push_back(point);
  // A plain a < b is no ordering once an x is not a number (it would be
  // "equal" to every x and leave the rest unsorted): those go last.
  std::sort(mControlPoints.begin(), mControlPoints.end(), [](const tPoint& a, const tPoint& b) {
    return !std::isnan(a[0]) && (std::isnan(b[0]) || a[0] < b[0]);
  });
  computeSubdivision();
  for (int i = 0; i < int(mControlPoints.size()); ++i)
    if (mControlPoints[std::size_t(i)][0] == point[0] && mControlPoints[std::size_t(i)][1] == point[1]) return i;
  return -1;
}

void qzLagrangePolynome::movePoint(int index, const tPoint& point) {
  const int count = int(mControlPoints.size());
  if (index >= 0 && index < count) {
    const bool afterPrevious = index == 0 || point[0] > mControlPoints[std::size_t(index - 1)][0];
    const bool beforeNext = index == count - 1 || point[0] < mControlPoints[std::size_t(index + 1)][0];
    if (afterPrevious && beforeNext) mControlPoints[std::size_t(index)] = point;
  }
  computeSubdivision();
}

void qzLagrangePolynome::removePoint(int index) {
  const int count = int(mControlPoints.size());
  if (count >= 3) {
    if (index >= 0 && index <= count - 2)
      mControlPoints.erase(mControlPoints.begin() + index);
    else
      mControlPoints.pop_back();
  }
  computeSubdivision();
}

void qzLagrangePolynome::initializePolynome(const std::vector<tPoint>& points) {
  mControlPoints = points;
  computeSubdivision();
}

qzLagrangePolynome::tPoint qzLagrangePolynome::getControlPoint(int index) const {
  if (index < 0 || index >= int(mControlPoints.size())) return tPoint(-1.0, -1.0);
  return mControlPoints[std::size_t(index)];
}

void qzLagrangePolynome::computeSubdivisionRecurse(const std::vector<tPoint>& input, std::vector<tPoint>& output) {
  const std::size_t n = input.size();
  output.clear();
  output.reserve(2 * n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const tPoint& a = i == 0 ? input[i] : input[i - 1];
    const tPoint& d = i + 2 == n ? input[i + 1] : input[i + 2];
    output.push_back(input[i]);
    output.push_back(-1.0 / 16.0 * a + 9.0 / 16.0 * input[i] + 9.0 / 16.0 * input[i + 1] - 1.0 / 16.0 * d);
  }
  output.push_back(input[n - 1]);
}

void qzLagrangePolynome::computeSubdivision() {
  if (mControlPoints.size() < 2) return;
  std::vector<tPoint> current = mControlPoints;
  std::vector<tPoint> next;
  for (int pass = 0; pass < 10; ++pass) {
    computeSubdivisionRecurse(current, next);
    current.swap(next);
  }
  mSubdivided.swap(current);
}

// A scan from the front rather than a binary search: the interpolation may
// overshoot between close control points, so the subdivided x are not
// always increasing, and the first step that holds x is the answer.
double qzLagrangePolynome::getValue(double x, bool) const {
  if (mSubdivided.empty()) return 0.0;
  const std::size_t m = mSubdivided.size();
  for (std::size_t i = 0; i + 1 < m; ++i)
    if (mSubdivided[i][0] <= x && x < mSubdivided[i + 1][0]) return mSubdivided[i][1];
  if (x >= mSubdivided[m - 1][0]) return mSubdivided[m - 1][1];
  return mSubdivided[0][1];
}

} // namespace qz
