#pragma once

#include <TaskCore/TaskCoreExport.h>

namespace kv::client {

class ConfContext;
class VisibilityContext;

/// One configuration context and one visibility context that follows it,
/// created and destroyed together; the plug-in derives its visual contexts
/// from it. Owns both. GUI thread only.
class TASKCORE_EXPORT VisualContextInterface {
public:
  VisualContextInterface();
  VisualContextInterface(const VisualContextInterface&) = delete;
  VisualContextInterface& operator=(const VisualContextInterface&) = delete;
  virtual ~VisualContextInterface();

  const ConfContext* getConfContext() const { return mConfContext; }
  ConfContext* editConfContext() { return mConfContext; }
  const VisibilityContext* getVisibilityContext() const { return mVisibilityContext; }
  VisibilityContext* editVisibilityContext() { return mVisibilityContext; }

private:
  ConfContext* mConfContext;
  VisibilityContext* mVisibilityContext;
};

} // namespace kv::client
