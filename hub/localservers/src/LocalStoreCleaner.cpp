#include "LocalStoreCleaner.h"

#include "VerdanceJob.h"

namespace kv {

bool LocalStoreCleaner::Run(VerdanceJob&, bool) { return true; }

} // namespace kv
