#include <TaskCore/OrderedListModel.h>

#include "QueryLog.h"

#include <qzGlView/qzQtUtils.h>

namespace kv::client::impl {

void LogOrderedListWarning(const char* text) { LogQueryWarning(text); }

bool IsNewerOrderedListVersion(const QVariant& stored, int current) {
  return qz::qzQtUtils::StoredVersion(stored) > current;
}

} // namespace kv::client::impl
