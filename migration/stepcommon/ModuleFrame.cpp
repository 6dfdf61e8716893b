// The four entry points the migration framework binds by name. The counter
// is plain: the framework calls them from its loading thread, one at a time.

#include "ModuleFrame.h"

#include <MigrationEngine/MigrationModuleInterface.h>
#include <qzSystem/qzResourceRegistry.h>

#include <cstdint>
#include <new>

#define QZ_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// Identical in every module of this interface generation; the framework
// compares length and bytes.
constexpr char kModuleInterfaceId[] = "{7AD18595-9EE6-4945-BC45-D3262499CDDC}";

std::uint32_t gInitCounter = 0;

} // namespace

QZ_MODULE_ENTRY const char* GetModuleVersion() { return kModuleInterfaceId; }

QZ_MODULE_ENTRY bool InitializeMigrationModule() {
  if (gInitCounter++ == 0) {
    const auto& table = kv::migration::steps::GetModuleResourceTable();
    qz::rc::impl::RegisterResources(table.mCount, table.mBlock, table.mNames, table.mSizes,
                                    table.mOffsets);
  }
  return true;
}

QZ_MODULE_ENTRY void FinalizeMigrationModule() {
  // An unpaired call must not wrap the counter and unregister another time.
  if (gInitCounter == 0) return;
  if (--gInitCounter == 0) {
    const auto& table = kv::migration::steps::GetModuleResourceTable();
    qz::rc::impl::UnRegisterResources(table.mCount, table.mBlock, table.mNames, table.mSizes,
                                      table.mOffsets);
  }
}

QZ_MODULE_ENTRY kv::migration::MigrationModuleInterface* InstanciateMigrationModule() {
  try {
    return kv::migration::steps::NewModuleStep();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
