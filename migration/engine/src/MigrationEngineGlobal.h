#pragma once

#include <memory>

namespace kv::migration {
class ModuleLoader;
}

namespace kv::migration::impl {

/// The process-wide loader, null outside initialise/terminate.
std::shared_ptr<ModuleLoader> GetProcessModuleLoader();

} // namespace kv::migration::impl
