#include "MigrationTestSupport.h"

#include <cstdint>

namespace {

#include "Step_2_1_to_2_2Resources.inc"

} // namespace

namespace steptest {

ModuleScripts::ModuleScripts() {
  qz::rc::impl::RegisterResources(kResourceCount, kResourceBlock, kResourceNames, kResourceSizes,
                                  kResourceOffsets);
}

ModuleScripts::~ModuleScripts() {
  qz::rc::impl::UnRegisterResources(kResourceCount, kResourceBlock, kResourceNames, kResourceSizes,
                                    kResourceOffsets);
}

} // namespace steptest
