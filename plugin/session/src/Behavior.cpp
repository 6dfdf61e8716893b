#include <LumerisPlugin/Behavior.h>

namespace kv::client {

Behavior::Behavior(kal::qzDMIApplication*, Selection* selection, QObject* parent)
    : QObject(parent), mSelection(selection) {}

Behavior::~Behavior() = default;

bool Behavior::setPickingMode(int mode) {
  if (mode < SelectionPicking || mode > MeasurePicking) return false;
  mPickingMode = mode;
  return true;
}

} // namespace kv::client
