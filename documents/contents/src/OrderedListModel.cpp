#include <TaskCore/OrderedListModel.h>

#include "QueryLog.h"

namespace kv::client::impl {

void LogOrderedListWarning(const char* text) { LogQueryWarning(text); }

} // namespace kv::client::impl
