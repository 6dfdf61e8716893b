#include <TaskCore/RegisterMetaTypes.h>

#include <TaskCore/Filter.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/TypedId.h>

#include <QMetaType>

namespace kv {

void RegisterMetaTypes() {
  qRegisterMetaType<tPartId>("tPartId");
  qRegisterMetaType<tPartInstanceId>("tPartInstanceId");
  qRegisterMetaType<tPIIDVector>("tPIIDVector");
  qRegisterMetaType<tGeometryInstanceId>("tGeometryInstanceId");
  qRegisterMetaType<tGIIDVector>("tGIIDVector");
  qRegisterMetaType<client::Filter::FilterId>("Filter::FilterId");
}

} // namespace kv
