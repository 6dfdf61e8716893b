#include "TaskCoreMetaTypes.h"

#include <TaskCore/ApplicableConf.h>

#include <qzSystem/qzTypes.h>

#include <QMetaType>

namespace kv::asset {

void RegisterTaskCoreMetaTypes() {
  // Registered under the names the classes declare their properties with.
  static const bool registered = [] {
    qRegisterMetaType<qzUInt32>("qzUInt32");
    qRegisterMetaType<kv::client::ApplicableConf::tApplicableConf>("tApplicableConf");
    return true;
  }();
  (void)registered;
}

} // namespace kv::asset
