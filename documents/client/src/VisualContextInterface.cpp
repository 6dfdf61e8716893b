#include <TaskCore/VisualContextInterface.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/VisibilityContext.h>

namespace kv::client {

VisualContextInterface::VisualContextInterface()
    : mConfContext(new ConfContext), mVisibilityContext(new VisibilityContext) {
  mVisibilityContext->setConfContext(mConfContext);
}

VisualContextInterface::~VisualContextInterface() {
  // The visibility context hears of the first destruction and lets its
  // pointer go.
  delete mConfContext;
  delete mVisibilityContext;
}

} // namespace kv::client
