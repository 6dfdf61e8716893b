#pragma once

#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>

namespace kv::client {

class Filter;

/// What the backend derives to compute one filter. The filter owns it; it
/// works on the GUI thread and reports through `notifyImplementationDone`.
class TASKCORE_EXPORT FilterImplementation
    : public ImplementableObject<FilterImplementation>::ImplementationInterface {
public:
  explicit FilterImplementation(ImplementableObject<FilterImplementation>* owner);
  ~FilterImplementation() override;

  /// Moves the error text of the finished request (empty when none) into
  /// `error` and forgets it.
  virtual void getAndClearFilterResult(QString& error) = 0;

  /// The owning filter; null without owner.
  Filter* getFilter() const;
};

} // namespace kv::client
