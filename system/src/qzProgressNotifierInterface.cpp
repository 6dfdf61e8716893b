/*
 * Reduces a group of equal steps to the weighted form, so implementations handle only weights.
 */
#include <qzSystem/qzProgressNotifierInterface.h>

namespace qz {

qzProgressNotifierInterface::~qzProgressNotifierInterface() = default;

void qzProgressNotifierInterface::beginStepGroup(int stepCount, double firstStepMaximum,
                                                 qzProgressNotifierGroupCloser* closer) {
  std::vector<double> weights;
  // A negative count must not reach the cast, where it would become a huge size.
  if (stepCount > 0) weights.assign(static_cast<std::size_t>(stepCount), 1.0);
  beginStepGroupWeights(weights, firstStepMaximum, closer);
}

} // namespace qz
