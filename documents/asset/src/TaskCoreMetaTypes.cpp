#include "TaskCoreMetaTypes.h"

#include <qzSystem/qzTypes.h>

#include <QMetaType>

namespace kv::asset {

void RegisterTaskCoreMetaTypes() {
  static const int registered = qRegisterMetaType<qzUInt32>("qzUInt32");
  (void)registered;
}

} // namespace kv::asset
