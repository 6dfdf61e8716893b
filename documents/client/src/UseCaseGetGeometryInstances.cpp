#include <TaskCore/UseCaseGetGeometryInstances.h>

namespace kv::client {

UseCaseGetGeometryInstances::UseCaseGetGeometryInstances() : UseCaseInterface(GetGeometryInstances) {}
UseCaseGetGeometryInstances::~UseCaseGetGeometryInstances() = default;

UseCaseInterface* UseCaseGetGeometryInstances::cloneUseCase() const { return new UseCaseGetGeometryInstances; }

void UseCaseGetGeometryInstances::mergeWith(UseCaseInterface* other) {
  auto* same = SameKind(*this, other);
  if (same && same != this) mGiidResult.insertOptimized(same->mGiidResult);
}

} // namespace kv::client
