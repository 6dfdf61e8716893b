#pragma once

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <TaskCore/UseCaseInterface.h>
#include <TaskCore/UseCaseSolverImplementationInterface.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace kv::kvimpl {

namespace filtermgrprivate {
class TaskUseCaseSolver;
}

/// The database side of a use-case solver: picks the implementation of the
/// input's kind, lets it read the question, and hands the query to the
/// filter manager, which runs it after the pending work of the question's
/// contexts and solvers.
///
/// The dependencies are turned into their adapter implementations while the
/// input is alive (inside `startSolving`); from then on only those are
/// used, each tested against the manager's live set.
///
/// Owned by its solver; registered with the filter manager (which must
/// exist) from construction to destruction. GUI thread only.
class KEVRANEDBADAPTER_EXPORT UseCaseSolverImplementationKevrane
    : public kv::client::UseCaseSolverImplementationInterface,
      public FilterManager::ReferencedObjectInterface {
public:
  /// The adapter implementations of a use case's dependencies, as they
  /// were at `startSolving`: one destroyed since is not mistaken for a
  /// later object at its address.
  struct DependencyObjects {
    std::vector<Handle> solvers;
    Handle confContext;
    Handle visibilityContext;
  };

  explicit UseCaseSolverImplementationKevrane(
      kv::client::ImplementableObject<kv::client::UseCaseSolverImplementationInterface>* owner);
  ~UseCaseSolverImplementationKevrane() override;
  UseCaseSolverImplementationKevrane(const UseCaseSolverImplementationKevrane&) = delete;

  std::string getImplementationDebugString() const override;
  void appendResultInUseCase(kv::client::UseCaseInterface* target, QString& error) override;
  void appendReferencedObjects(tReferencedObjectCstVector& out, const tLiveSet& live) const override;

  /// The dependencies of the last input, as its adapter implementations.
  const DependencyObjects& getDependencyObjects() const { return mDependencyObjects; }

protected:
  void onStartImpl() override;
  void onCancelImpl() override;

private:
  friend class filtermgrprivate::TaskUseCaseSolver;
  /// Takes `result` (may be null) and the error over and reports the request
  /// done.
  void setUseCaseResult(kv::client::UseCaseInterface* result, const QString& error);

  /// The copy of the input's dependencies; its pointers are read only while
  /// the input is alive.
  kv::client::UseCaseInterface::Dependenties mDependencies;
  DependencyObjects mDependencyObjects;
  std::unique_ptr<kv::client::UseCaseInterface> mResult;
  QString mError;
};

} // namespace kv::kvimpl
