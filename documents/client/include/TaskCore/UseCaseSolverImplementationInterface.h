#pragma once

#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>

namespace kv::client {

class UseCaseInterface;
class UseCaseSolver;

/// What the backend derives to answer a use-case solver's questions. The
/// solver owns it; it works on the GUI thread. `onStartImpl` reads the
/// solver's input use case during the call (it is gone afterwards) and ends,
/// at once or later, with `notifyImplementationDone`.
class TASKCORE_EXPORT UseCaseSolverImplementationInterface
    : public ImplementableObject<UseCaseSolverImplementationInterface>::ImplementationInterface {
public:
  explicit UseCaseSolverImplementationInterface(ImplementableObject<UseCaseSolverImplementationInterface>* owner);
  ~UseCaseSolverImplementationInterface() override;

  /// Moves this implementation's error text of the request into `error`
  /// (empty when none) and, when it produced an answer, merges it into
  /// `target` and deletes it.
  virtual void appendResultInUseCase(UseCaseInterface* target, QString& error) = 0;

  /// The owning solver; null without owner.
  UseCaseSolver* getUseCaseSolver() const;
};

} // namespace kv::client
