#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <cstdint>
#include <vector>

namespace kv::client {

class ConfContext;
class FilterSolver;
class VisibilityContext;

/// One self-contained question to the database backend, answered
/// asynchronously through a `UseCaseSolver`. A concrete use case carries
/// the question in its input fields and, in a second instance of the same
/// class (the solver's result container), the answer in its result fields.
///
/// Inputs are pointers to the caller's objects, which need to live only
/// until `UseCaseSolver::startSolving` returns. Not copyable; GUI thread.
class TASKCORE_EXPORT UseCaseInterface {
public:
  /// The kinds; the backend chooses its implementation by these fixed
  /// values. 0 is never given to a use case.
  enum Type : std::int32_t {
    GetAnnotationViewTypes = 1,
    SearchParts = 2,
    GetGeometryInstances = 3,
    GetPartInstances = 4,
    GetPartInstanceInfo = 5,
    GetPartInfo = 6,
    GetAnnotation = 7,
    GetHierarchy = 8,
    GetFilterContent = 9,
  };

  /// The query objects whose current state the question is asked against;
  /// none is owned. A moved-from record keeps its pointers and loses its
  /// solvers.
  struct TASKCORE_EXPORT Dependenties {
    std::vector<const FilterSolver*> filterSolvers;
    VisibilityContext* visibilityContext = nullptr;
    ConfContext* confContext = nullptr;
  };

  UseCaseInterface(const UseCaseInterface&) = delete;
  UseCaseInterface& operator=(const UseCaseInterface&) = delete;
  virtual ~UseCaseInterface();

  /// A new instance of the same class (owned by the caller) holding no
  /// results: the container into which the backend's answers are merged.
  virtual UseCaseInterface* cloneUseCase() const = 0;
  /// Takes `other`'s results over by the rule of the use case when it is
  /// of the same kind (`other` may be left emptied); otherwise nothing.
  /// Inputs are never merged.
  virtual void mergeWith(UseCaseInterface* other) = 0;

  Type getType() const { return mType; }
  const Dependenties& getDependencies() const { return mDependencies; }

protected:
  explicit UseCaseInterface(Type type) : mType(type) {}
  void setDependencies(const Dependenties& dependencies) { mDependencies = dependencies; }
  /// The `other` of a `mergeWith` as this use case's class, or null when it
  /// is of another kind.
  template <class T> static T* SameKind(const T& self, UseCaseInterface* other) {
    return other && other->getType() == self.getType() ? static_cast<T*>(other) : nullptr;
  }

private:
  Dependenties mDependencies;
  Type mType;
};

} // namespace kv::client
