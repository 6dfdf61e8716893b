#include <KevraneDBAdapter/UseCaseImplInterface.h>

#include <array>

namespace kv::kvimpl {

namespace {
constexpr std::int32_t kFirstKind = kv::client::UseCaseInterface::GetAnnotationViewTypes;
constexpr std::int32_t kLastKind = kv::client::UseCaseInterface::GetFilterContent;

std::array<UseCaseImplInterface::tFactory, kLastKind + 1>& kindTable() {
  static std::array<UseCaseImplInterface::tFactory, kLastKind + 1> table{};
  return table;
}
} // namespace

UseCaseImplInterface::~UseCaseImplInterface() = default;

void UseCaseImplInterface::RegisterKind(std::int32_t kind, tFactory factory) {
  if (kind >= kFirstKind && kind <= kLastKind) kindTable()[std::size_t(kind)] = factory;
}

UseCaseImplInterface* UseCaseImplInterface::Create(std::int32_t kind) {
  if (kind < kFirstKind || kind > kLastKind) return nullptr;
  const tFactory factory = kindTable()[std::size_t(kind)];
  return factory ? factory() : nullptr;
}

} // namespace kv::kvimpl
