/*
 * Chooses the targets nearest to the camera and gives each a call-out position on the screen.
 * place() ranks the targets by distance in IPP buffers that are kept between calls, projects the
 * first kMaxCallouts and moves those that fall in the given area, or cannot be projected, to the
 * area's nearest edge. Its result is empty without targets or when the buffers cannot be had.
 */
#include <LumerisPlugin/CalloutPlacement.h>

#include <LumerisPlugin/CalloutArea.h>

#include <QzIppLib/QzIppLibVector.h>
#include <qzGlView/qzQtAnnotationRenderer.h>

#include <algorithm>

namespace kv::client {

CalloutPlacement::~CalloutPlacement() { release(); }

void CalloutPlacement::release() {
  for (int axis = 0; axis < 3; ++axis) {
    ippsFree(mPosition[axis]);
    ippsFree(mDifference[axis]);
    mPosition[axis] = mDifference[axis] = nullptr;
  }
  ippsFree(mOrder);
  ippsFree(mSortBuffer);
  mOrder = nullptr;
  mSortBuffer = nullptr;
  mCapacity = 0;
}

bool CalloutPlacement::reserve(int count) {
  if (count <= mCapacity) return true;
  // The old contents are not carried over, as place() refills the buffers. The capacity is set
  // only once all allocations succeeded, so a failure leaves the object empty.
  release();
  int sortSize = 0;
  if (ippsSortRadixIndexGetBufferSize_32f(count, &sortSize) != ippStsNoErr) return false;
  bool complete = true;
  for (int axis = 0; axis < 3; ++axis) {
    mPosition[axis] = ippsMalloc_32f(count);
    mDifference[axis] = ippsMalloc_32f(count);
    complete = complete && mPosition[axis] && mDifference[axis];
  }
  mOrder = ippsMalloc_32s(count);
  mSortBuffer = ippsMalloc_8u(sortSize);
  if (!complete || !mOrder || !mSortBuffer) {
    release();
    return false;
  }
  mCapacity = count;
  return true;
}

std::vector<CalloutPlacement::Callout> CalloutPlacement::place(
    const std::vector<Wm4::Vector3<float>>& targets, const Wm4::Vector3<float>& camera,
    const Wm4::Matrix4<float>& viewProjection, int width, int height, const CalloutArea& area) {
  const int count = int(std::min<std::size_t>(targets.size(), std::size_t(1) << 30));
  if (count == 0) {
    release();
    return {};
  }
  if (!reserve(count)) return {};
  for (int i = 0; i < count; ++i)
    for (int axis = 0; axis < 3; ++axis) mPosition[axis][i] = targets[std::size_t(i)][axis];
  for (int axis = 0; axis < 3; ++axis) {
    // Squared distances rank like distances and need no root. With the camera at the origin, (3,
    // 4, 0) gives 25 and (1, 2, 2) gives 9, so mOrder becomes 1, 0.
    ippsSubC_32f(mPosition[axis], camera[axis], mDifference[axis], count);
    ippsMul_32f_I(mDifference[axis], mDifference[axis], count);
  }
  ippsAdd_32f_I(mDifference[1], mDifference[0], count);
  ippsAdd_32f_I(mDifference[2], mDifference[0], count);
  ippsSortRadixIndexAscend_32f(mDifference[0], int(sizeof(Ipp32f)), mOrder, count, mSortBuffer);

  const int shown = std::min(count, kMaxCallouts);
  std::vector<Callout> callouts;
  callouts.reserve(std::size_t(shown));
  for (int rank = 0; rank < shown; ++rank) {
    const int target = mOrder[rank];
    Wm4::Vector3<float> screen;
    const auto result = qz::qzQtAnnotationRenderer::ProjectPointToScreen(
        targets[std::size_t(target)], viewProjection, width, height,
        qz::qzQtAnnotationRenderer::CLAMP_ALL, screen);
    QPointF at(screen[0], screen[1]);
    // A point the projection could not place (on the camera plane) is
    // treated as off the screen.
    const bool outOfArea =
        result != qz::qzQtAnnotationRenderer::PROJECTION_DONE || area.contains(at);
    if (outOfArea) at = area.nearestEdgePoint(at);
    // The first member indexes the caller's targets, not the ranking. The last falls from 1 for
    // the nearest by 1 / kMaxCallouts per rank and stays above 0.
    callouts.push_back({target, float(at.x()), float(at.y()), outOfArea,
                        float(kMaxCallouts - rank) / float(kMaxCallouts)});
  }
  return callouts;
}

} // namespace kv::client
