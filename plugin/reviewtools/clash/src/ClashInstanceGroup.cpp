#include <LumerisPlugin/ClashInstanceGroup.h>

namespace kv::client {

void ClashInstanceGroup::resetInstances(std::uint32_t count) {
  if (!instances || variables != count) instances = std::make_unique<qz2SATState>(count);
  variables = count;
  instances->clear(false);
}

void ClashInstanceGroup::copyFrom(const ClashInstanceGroup& source) {
  objectGroup = source.objectGroup;
  kind = source.kind;
  allBut = source.allBut;
  if (kind != InstanceSet && kind != InstanceSet2) return;
  if (!source.instances) {
    instances.reset();
    variables = 0;
    return;
  }
  if (!instances || variables != source.variables) instances = std::make_unique<qz2SATState>(source.variables);
  variables = source.variables;
  *instances = *source.instances;
}

} // namespace kv::client
