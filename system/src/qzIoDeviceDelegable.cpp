#include <qzSystem/qzIoDeviceDelegable.h>

namespace qz {

qzIoDeviceDelegable::qzIoDeviceDelegable(DelegableFlag flags, DelegableType type)
    : mType(type), mFlags(flags) {}

qzIoDeviceDelegable::~qzIoDeviceDelegable() = default;

} // namespace qz
