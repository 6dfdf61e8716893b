#include <qzClashComputationLib/SharedBVH.h>

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzMutexLocker.h>

namespace clash {

SharedBVH::SharedBVH(const qz::qzVertexBuffer* source, const qz::qzGenericTransformation<float>& placement)
    : mSource(source), mPlacement(placement), mState(kPending) {
  mSource->IncrementReferences();
}

SharedBVH::~SharedBVH() {
  if (mSource != nullptr) mSource->DecrementReferences();
}

bool SharedBVH::place(qz::qzVertexBuffer* placed, const qz::qzIndexBuffer* indices) {
  int state = mState.load(std::memory_order_acquire);
  if (state == kPending) {
    qz::qzMutexLocker lock(mPlaceMutex);
    state = mState.load(std::memory_order_relaxed);
    if (state == kPending) {
      const int count = mSource->GetVertexQuantity();
      for (int i = 0; i < count; ++i) placed->Position3(i) = mPlacement.ApplyForward(mSource->Position3(i), true);
      qzLinearGenericBVHBuilder builder;
      builder.setPrimitives(qzBVHTriangleContainer(placed, indices));
      state = builder.build(mBVH, nullptr, 10) ? kPlaced : kFailed;
      mState.store(state, std::memory_order_release);
    }
  }
  return state == kPlaced;
}

} // namespace clash
