#pragma once

#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>

namespace kv {
class tGIIDVector;
}

namespace kv::client {

class ConfContext;

/// What the backend derives to compute a configuration context's visible
/// geometry instances. The context owns it; it works on the GUI thread and
/// reports through `notifyImplementationDone`.
class TASKCORE_EXPORT ConfContextImplementation
    : public ImplementableObject<ConfContextImplementation>::ImplementationInterface {
public:
  explicit ConfContextImplementation(ImplementableObject<ConfContextImplementation>* owner);
  ~ConfContextImplementation() override;

  /// Hands the finished request's ids over (storage exchanged) and its error
  /// text, and leaves the implementation's result empty.
  virtual void getAndClearResult(tGIIDVector& geometryInstances, QString& error) = 0;

  /// The owning context; null without owner.
  ConfContext* getConfContext() const;
};

} // namespace kv::client
