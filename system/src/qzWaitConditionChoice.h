#pragma once

#include <qzSystem/qzWaitCondition.h>

namespace qz::impl {

// Replaces the implementation that new wait conditions get (see
// GetWaitConditionImplementation), so that tests can run both in one process.
void SetWaitConditionImplementation(WaitConditionImplementation implementation);

} // namespace qz::impl
