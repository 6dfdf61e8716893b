/*
 * Maps a numeric use case kind to the object that carries it out. CreateUseCaseImpl looks the kind
 * up in a table of factories that is filled on first use, and RegisterKind can replace an entry.
 * The base class owns the answer object its subclass passes in, until takeResult hands it to the
 * caller.
 */
#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <KevraneDBAdapter/UseCaseGetAnnotationImpl.h>
#include <KevraneDBAdapter/UseCaseGetAnnotationViewTypesImpl.h>
#include <KevraneDBAdapter/UseCaseGetFilterContentImpl.h>
#include <KevraneDBAdapter/UseCaseGetGeometryInstancesImpl.h>
#include <KevraneDBAdapter/UseCaseGetHierarchyImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInfoImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInstanceInfoImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInstancesImpl.h>
#include <KevraneDBAdapter/UseCaseSearchPartsImpl.h>

#include <array>

namespace kv::kvimpl {

namespace {
// These two bounds guard every table access from outside. The kind itself is the index, so a new
// kind beyond the last one also needs kLastKind moved, or it is refused.
constexpr std::int32_t kFirstKind = kv::client::UseCaseInterface::GetAnnotationViewTypes;
constexpr std::int32_t kLastKind = kv::client::UseCaseInterface::GetFilterContent;

std::array<UseCaseImplInterface::tFactory, kLastKind + 1>& kindTable() {
  // A function-local static is built on the first call, so a RegisterKind call made during static
  // initialisation already finds the built-in entries and is not overwritten by them later.
  static std::array<UseCaseImplInterface::tFactory, kLastKind + 1> table = [] {
    // The braces start every slot empty, so a kind without an entry below is recognised by
    // CreateUseCaseImpl instead of calling a garbage pointer.
    std::array<UseCaseImplInterface::tFactory, kLastKind + 1> kinds{};
    kinds[kv::client::UseCaseInterface::GetAnnotationViewTypes] = []() -> UseCaseImplInterface* {
      return new UseCaseGetAnnotationViewTypesImpl;
    };
    kinds[kv::client::UseCaseInterface::GetAnnotation] = []() -> UseCaseImplInterface* {
      return new UseCaseGetAnnotationImpl;
    };
    kinds[kv::client::UseCaseInterface::GetHierarchy] = []() -> UseCaseImplInterface* {
      return new UseCaseGetHierarchyImpl;
    };
    kinds[kv::client::UseCaseInterface::SearchParts] = []() -> UseCaseImplInterface* {
      return new UseCaseSearchPartsImpl;
    };
    kinds[kv::client::UseCaseInterface::GetGeometryInstances] = []() -> UseCaseImplInterface* {
      return new UseCaseGetGeometryInstancesImpl;
    };
    kinds[kv::client::UseCaseInterface::GetPartInstances] = []() -> UseCaseImplInterface* {
      return new UseCaseGetPartInstancesImpl;
    };
    kinds[kv::client::UseCaseInterface::GetPartInstanceInfo] = []() -> UseCaseImplInterface* {
      return new UseCaseGetPartInstanceInfoImpl;
    };
    kinds[kv::client::UseCaseInterface::GetPartInfo] = []() -> UseCaseImplInterface* {
      return new UseCaseGetPartInfoImpl;
    };
    kinds[kv::client::UseCaseInterface::GetFilterContent] = []() -> UseCaseImplInterface* {
      return new UseCaseGetFilterContentImpl;
    };
    return kinds;
  }();
  return table;
}
} // namespace

UseCaseImplInterface::UseCaseImplInterface(kv::client::UseCaseInterface* useCase) : mUseCase(useCase) {}

UseCaseImplInterface::~UseCaseImplInterface() = default;

// Ownership passes to the caller and mUseCase becomes null. Call it last: subclasses dereference
// mUseCase in prepare and readResult, and a second call returns null.
kv::client::UseCaseInterface* UseCaseImplInterface::takeResult() { return mUseCase.release(); }

// Replaces whatever factory the kind had. An empty factory switches the kind off, and a kind out
// of range is silently ignored.
void UseCaseImplInterface::RegisterKind(std::int32_t kind, tFactory factory) {
  if (kind >= kFirstKind && kind <= kLastKind) kindTable()[std::size_t(kind)] = factory;
}

UseCaseImplInterface* CreateUseCaseImpl(std::int32_t kind) {
  // The check runs on the signed value, before the cast: -1 would turn into a huge index.
  if (kind < kFirstKind || kind > kLastKind) return nullptr;
  const UseCaseImplInterface::tFactory factory = kindTable()[std::size_t(kind)];
  // The caller owns the new object and must expect null, for an unknown kind as well as for an
  // empty slot.
  return factory ? factory() : nullptr;
}

} // namespace kv::kvimpl
