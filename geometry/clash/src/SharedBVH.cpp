/*
 * Moves a source mesh's vertices to their placed positions and builds the triangle hierarchy over
 * them, once, however many threads ask. The state starts at Busy and changes once, under the
 * mutex, to Placed or Failed.
 */
#include <qzClashComputationLib/SharedBVH.h>

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

namespace clash {

SharedBVH::SharedBVH(const qz::qzVertexBuffer* source, const qz::qzGenericTransformation<float>& placement)
    : mSource(source), mPlacement(placement), mState(Placement::Busy) {
  mSource->IncrementReferences();
}

SharedBVH::~SharedBVH() {
  if (mSource != nullptr) mSource->DecrementReferences();
}

SharedBVH::Placement SharedBVH::place(qz::qzVertexBuffer* placed, const qz::qzIndexBuffer* indices, bool wait) {
  Placement state = mState.load(std::memory_order_acquire);
  if (state != Placement::Busy) return state;
  if (wait)
    mPlaceMutex.lock();
  else if (!mPlaceMutex.tryLock())
    return Placement::Busy;
  // Another thread may have finished between the first load and the lock; the mutex already orders
  // this read.
  state = mState.load(std::memory_order_relaxed);
  if (state == Placement::Busy) {
    const int count = mSource->GetVertexQuantity();
    if (count > 0) placed->resizeVertexBuffer(count);
    if (placed->GetVertexQuantity() != count) {
      state = Placement::Failed;
    } else {
      for (int i = 0; i < count; ++i) placed->Position3(i) = mPlacement.ApplyForward(mSource->Position3(i), true);
      qzLinearGenericBVHBuilder builder;
      builder.setPrimitives(qzBVHTriangleContainer(placed, indices));
      state = builder.build(mBVH, nullptr, 10) ? Placement::Placed : Placement::Failed;
    }
    // Pairs with the acquire load above: a thread that sees Placed also sees the positions and the
    // hierarchy.
    mState.store(state, std::memory_order_release);
  }
  mPlaceMutex.unlock();
  return state;
}

} // namespace clash
