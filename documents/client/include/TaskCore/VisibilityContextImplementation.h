#pragma once

#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>

namespace kv::client {

class VisibilityContext;

/// What the backend derives to recompute a visibility context. The context
/// keeps no result on the client: completion alone is reported, on the GUI
/// thread, through `notifyImplementationDone`.
class TASKCORE_EXPORT VisibilityContextImplementation
    : public ImplementableObject<VisibilityContextImplementation>::ImplementationInterface {
public:
  explicit VisibilityContextImplementation(
      ImplementableObject<VisibilityContextImplementation>* owner);
  ~VisibilityContextImplementation() override;

  /// The owning context; null without owner.
  VisibilityContext* getVisibilityContext() const;
};

} // namespace kv::client
