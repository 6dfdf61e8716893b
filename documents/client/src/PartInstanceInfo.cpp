#include <TaskCore/PartInstanceInfo.h>

namespace kv::client {

PartInstanceInfo::PartInstanceInfo() {
  box.Center = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  for (Wm4::Vector3<float>& axis : box.Axis) axis = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
}

} // namespace kv::client
