/*
 * Destroys a shared table of numbers once its last reference is dropped.
 */
#include <LumerisPlugin/UIntVectorWrapper.h>

namespace kv {

UIntVectorWrapper::~UIntVectorWrapper() = default;

void UIntVectorWrapper::decrementReferences() {
  if (--mReferences == 0) delete this;
}

} // namespace kv
