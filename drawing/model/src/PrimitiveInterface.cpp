/*
 * Keeps what primitives have in common: the stacking position, and an empty resource id as the
 * base answer. setZ emits no modified(); the model does so after renumbering.
 */
#include <Drawing/PrimitiveInterface.h>

namespace kv::drawing::model {

struct PrimitiveInterface::Private {
  qreal z = 0.0;
};

PrimitiveInterface::PrimitiveInterface(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

PrimitiveInterface::~PrimitiveInterface() = default;

qreal PrimitiveInterface::z() const { return d->z; }

QByteArray PrimitiveInterface::resourceId() const { return {}; }

void PrimitiveInterface::setZ(qreal z) {
  // Renumbering also visits primitives whose position stays the same; they emit nothing.
  if (d->z == z) return;
  d->z = z;
  emit zChanged();
}

} // namespace kv::drawing::model
