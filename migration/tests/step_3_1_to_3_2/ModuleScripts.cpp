// The scripts of the 3.0 to 3.1 and 3.1 to 3.2 modules, registered as the
// modules register them: the tests run a directory through both.

#include "Step31TestSupport.h"

#include <cstdint>

namespace {

namespace to31 {
#include "Step_3_0_to_3_1Resources.inc"
}
namespace to32 {
#include "Step_3_1_to_3_2Resources.inc"
}

} // namespace

namespace steptest {

ModuleScripts::ModuleScripts() {
  qz::rc::impl::RegisterResources(to31::kResourceCount, to31::kResourceBlock,
                                  to31::kResourceNames, to31::kResourceSizes,
                                  to31::kResourceOffsets);
  qz::rc::impl::RegisterResources(to32::kResourceCount, to32::kResourceBlock,
                                  to32::kResourceNames, to32::kResourceSizes,
                                  to32::kResourceOffsets);
}

ModuleScripts::~ModuleScripts() {
  qz::rc::impl::UnRegisterResources(to32::kResourceCount, to32::kResourceBlock,
                                    to32::kResourceNames, to32::kResourceSizes,
                                    to32::kResourceOffsets);
  qz::rc::impl::UnRegisterResources(to31::kResourceCount, to31::kResourceBlock,
                                    to31::kResourceNames, to31::kResourceSizes,
                                    to31::kResourceOffsets);
}

} // namespace steptest
