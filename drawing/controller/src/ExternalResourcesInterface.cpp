#include <Drawing/ExternalResourcesInterface.h>

namespace kv::drawing::controller {

// Defined here so that the class's type information and virtual table have
// one home, in this library, for every implementation in other libraries.
ExternalResourcesInterface::ExternalResourcesInterface() = default;
ExternalResourcesInterface::ExternalResourcesInterface(const ExternalResourcesInterface&) = default;
ExternalResourcesInterface::ExternalResourcesInterface(ExternalResourcesInterface&&) noexcept = default;
ExternalResourcesInterface&
ExternalResourcesInterface::operator=(const ExternalResourcesInterface&) = default;
ExternalResourcesInterface&
ExternalResourcesInterface::operator=(ExternalResourcesInterface&&) noexcept = default;
ExternalResourcesInterface::~ExternalResourcesInterface() = default;

} // namespace kv::drawing::controller
