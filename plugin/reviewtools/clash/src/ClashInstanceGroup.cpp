/*
 * Fills and copies the bit set of an instance group, keeping the variable count in step with it,
 * because a set is reallocated when that count differs from the one needed.
 */
#include <LumerisPlugin/ClashInstanceGroup.h>

#include <QDataStream>

namespace kv::client {

void ClashInstanceGroup::resetInstances(std::uint32_t count) {
  if (!instances || variables != count) instances = std::make_unique<qz2SATState>(count);
  variables = count;
  instances->clear(false);
}

bool ClashInstanceGroup::setFromSelection3d(const QByteArray& bytes, std::uint32_t idCount) {
  resetInstances(idCount);
  kind = InstanceSet;
  QDataStream stream(bytes);
  quint32 count = 0;
  stream >> count;
  // A stream too short for the count fails the status test first, so the subtraction sees at least
  // 4 bytes. With 20 bytes, at most (20 - 4) / 4 = 4 ids are accepted.
  if (stream.status() != QDataStream::Ok || count > quint32((bytes.size() - 4) / 4)) return false;
  for (quint32 k = 0; k < count; ++k) {
    quint32 id = 0;
    stream >> id;
    // The top two bits mark ids of other kinds.
    if (id < 0x40000000u && id < idCount) instances->setTrue(id);
  }
  return true;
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
